#include <QResizeEvent>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/profile_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/rule_form.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/form/rule_presets.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/profiles/extend/extend_view.h"
#include "korvel_app/screens/settings/rules/added_rules_view.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

const l10n::AppLocalizations& standardTexts() { return l10n::currentAppLocalizations(); }

providers::ProfileRules& profileRulesOf(container::ProviderContainer& container, std::int64_t profileId) {
  return *container.read(providers::profileRulesProvider(profileId).notifier());
}

void updateProfileOf(container::ProviderContainer& container, std::int64_t profileId,
                     std::function<void(models::Profile&)> change) {
  container.read(providers::profilesProvider.notifier())
      ->updateProfile(profileId, [change = std::move(change)](const models::Profile& profile) {
        models::Profile next = profile;
        change(next);
        return next;
      });
}

int standardHeightOf(const QWidget* child, int width) {
  return child && !child->isHidden() ? brisel::heightForWidthOf(child, width) : 0;
}

// The names of a list, each once, in the order of first appearance.
template <class T, class NameOf>
std::vector<const T*> firstOfEachName(const List<T>& items, NameOf nameOf) {
  std::vector<const T*> out;
  for (const T& item : items) {
    auto same = std::find_if(out.begin(), out.end(), [&](const T* seen) { return nameOf(*seen) == nameOf(item); });
    // A repeated name keeps its first place and takes the later entry.
    if (same == out.end()) out.push_back(&item);
    else *same = &item;
  }
  return out;
}

}  // namespace

// ---- the standard content ----

StandardContent::StandardContent(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _selectionKey(providers::newSelectionKey()) {
  _list = new brisel::SortableList(this);
  _list->setOnReorder([self = QPointer<StandardContent>(this)](int from, int to) {
    if (!self || !self->_profileId || from < 0 || to < 0 || from == to) return;
    profileRulesOf(self->_container, *self->_profileId).order(std::size_t(from), std::size_t(to));
  });
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _scope = new brisel::ScopeWatcher(this, [this] {
    const std::optional<std::int64_t> id = ProfileIdProvider::of(*_scope);
    if (id == _profileId && _matchTarget) return;
    _profileId = id;
    // The section holds the match-target row; retired after this turn, as a scope refresh in
    // progress may still hold its watchers.
    if (_globalRules) {
      _globalRules->hide();
      _globalRules->deleteLater();
    }
    _globalRules = nullptr;
    _matchTarget = nullptr;
    _globalRulesRow = nullptr;
    if (_profileId) {
      auto* matchTarget = new detail::MatchTargetItem(_container, *_profileId);
      auto* globalRules = new ListItem(standardTexts().controlGlobalAddedRules(),
                                       {.trailing = new brisel::DisclosureChevron,
                                        .onTap = [self = QPointer<StandardContent>(this)] {
                                          if (self) self->_handleToEditGlobalAddedRules();
                                        }});
      auto* section = buildListSection({matchTarget, globalRules}, {});
      // The section's untitled head is the gap above the match target.
      section->setParent(this);
      section->show();
      _matchTarget = matchTarget;
      _globalRules = section;
      _globalRulesRow = globalRules;
    }
    _watcher->refreshNow();
    relayout();
    updateGeometry();
  });
  _scope->refreshNow();
}

// The guard sits on the page, which outlives a content swapped for the other mode.
StandardContent::~StandardContent() { delete _guard.data(); }

QSet<std::int64_t> StandardContent::selection() const {
  QSet<std::int64_t> ids;
  for (const AnyValue& id : _container.read(providers::itemsProvider(_selectionKey)))
    if (id->is_number_integer()) ids.insert(id->get<std::int64_t>());
  return ids;
}

void StandardContent::setSelection(QSet<std::int64_t> ids) {
  std::vector<AnyValue> values;
  for (std::int64_t id : ids) values.emplace_back(Json(id));
  _container.read(providers::itemsProvider(_selectionKey).notifier())->setState(Set<AnyValue>(std::move(values)));
}

void StandardContent::toggle(std::int64_t id) {
  QSet<std::int64_t> ids = _shownSelection;
  if (!ids.remove(id)) ids.insert(id);
  setSelection(std::move(ids));
}

void StandardContent::refresh() {
  _watcher->watch(providers::itemsProvider(_selectionKey));
  std::vector<models::Rule> rules;
  if (_profileId) {
    const auto loaded = _watcher->watch(providers::profileRulesProvider(*_profileId));
    if (const List<models::Rule>* list = loaded.valueOrNull()) rules = list->toVector();
  }
  // The profile's groups, proxies and sub-rules are targets of its rules too; none while loading.
  std::optional<std::set<std::string>> targets;
  if (_profileId) {
    const auto config = _watcher->watch(providers::clashConfigProvider(*_profileId));
    if (const models::ClashConfig* loaded = config.hasError() ? nullptr : config.valueOrNull()) {
      targets.emplace();
      for (const models::ProxyGroup& group : loaded->proxyGroups) targets->insert(group.name);
      for (const models::Proxy& proxy : loaded->proxies) targets->insert(proxy.name);
      for (const std::string& subRule : loaded->subRules) targets->insert("sub:" + subRule);
    }
  }
  QSet<std::int64_t> selected;
  const QSet<std::int64_t> stored = selection();
  for (const models::Rule& rule : rules)
    if (stored.contains(rule.id)) selected.insert(rule.id);
  if (rules == _rules && selected == _shownSelection && targets == _targets && _headerSelecting) return;
  _rules = std::move(rules);
  _shownSelection = std::move(selected);
  _targets = std::move(targets);
  rebuildHeader();
  rebuildRows();
  relayout();
  updateGeometry();
}

void StandardContent::rebuildHeader() {
  const bool selecting = !_shownSelection.isEmpty();
  if (_headerSelecting == selecting) return;
  _headerSelecting = selecting;
  const l10n::AppLocalizations& t = standardTexts();
  const QPointer<StandardContent> self(this);
  std::vector<brisel::ListHeader::Action> actions;
  if (selecting) {
    actions = {{.glyph = glyphs::trash(),
                .onPressed = [self] { if (self) async::detach(self->_handleDelete()); },
                .tooltip = t.delete_()},
               {.glyph = glyphs::selectAll(), .onPressed = [self] { if (self) self->_handleSelectAll(); }, .tooltip = t.selectAll()}};
  } else {
    actions = {{.glyph = glyphs::bolt(), .onPressed = [self] { if (self) self->_handleQuickActions(); }, .tooltip = t.quickActions()},
               {.glyph = glyphs::plus(),
                .onPressed = [self] { if (self) async::detach(self->_handleAddOrUpdate(std::nullopt)); },
                .tooltip = t.add()}};
  }
  if (_header) {
    _header->hide();
    _header->deleteLater();
  }
  _header = new brisel::ListHeader(t.addedRules(), std::move(actions), this);
  _header->show();
}

void StandardContent::rebuildRows() {
  const bool selecting = !_shownSelection.isEmpty();
  // Built-in targets and MATCH never reach the checker's verdict.
  auto known = std::make_shared<const std::optional<std::set<std::string>>>(_targets);
  form::RuleIssueOf issueOf = [known](const models::Rule& rule) -> std::optional<QString> {
    if (!*known) return std::nullopt;
    const l10n::AppLocalizations& t = standardTexts();
    if (rule.subRule) {
      if ((*known)->contains("sub:" + *rule.subRule)) return std::nullopt;
      return t.invalidSubRule(QString::fromStdString(*rule.subRule));
    }
    const std::string target = rule.ruleTarget.value_or(std::string());
    if (target.empty() || models::ruleTargets().contains(target) || QString::fromStdString(target).toUpper() == u"MATCH" ||
        (*known)->contains(target))
      return std::nullopt;
    return t.invalidPolicy(QString::fromStdString(target));
  };
  std::vector<QWidget*> rows;
  for (const models::Rule& rule : _rules) {
    const std::int64_t id = rule.id;
    rows.push_back(new form::RuleItem({.isSelected = _shownSelection.contains(id),
                                       .isSelecting = selecting,
                                       .rule = rule,
                                       .allowMatchTarget = true,
                                       .onToggleSelected = [self = QPointer<StandardContent>(this), id] {
                                         if (self) self->toggle(id);
                                       },
                                       .onTap = [self = QPointer<StandardContent>(this)](const models::Rule& tapped) {
                                         if (self) async::detach(self->_handleAddOrUpdate(tapped));
                                       },
                                       .issueOf = issueOf}));
  }
  _list->setRows(std::move(rows));
}

QWidget* StandardContent::rowAt(std::size_t index) const {
  const std::vector<QWidget*>& rows = _list->rows();
  return index < rows.size() ? rows[index] : nullptr;
}

QCoro::Task<> StandardContent::_handleAddOrUpdate(std::optional<models::Rule> rule) {
  if (!_profileId) co_return;
  // The page may be gone when the form closes: only the store is written.
  const std::int64_t profileId = *_profileId;
  container::ProviderContainer* container = &_container;
  QCoro::Task<std::optional<models::Rule>> editing = form::showRuleForm(this, std::move(rule));
  std::optional<models::Rule> result = co_await std::move(editing);
  if (!result) co_return;
  profileRulesOf(*container, profileId).putRule(std::move(*result));
}

void StandardContent::_handleQuickActions() {
  if (!_profileId) return;
  const std::int64_t profileId = *_profileId;
  container::ProviderContainer* container = &_container;
  form::showRulePresetSheet(this, [container, profileId](std::vector<models::Rule> rules) {
    profileRulesOf(*container, profileId).putAll(List<models::Rule>(std::move(rules)));
  });
}

void StandardContent::_handleSelectAll() {
  QSet<std::int64_t> all;
  for (const models::Rule& rule : _rules) all.insert(rule.id);
  setSelection(_shownSelection == all ? QSet<std::int64_t>() : all);
}

QCoro::Task<> StandardContent::_handleDelete() {
  if (!_profileId || _shownSelection.isEmpty()) co_return;
  const QPointer<StandardContent> self(this);
  const std::int64_t profileId = *_profileId;
  container::ProviderContainer* container = &_container;
  std::vector<std::int64_t> ids(_shownSelection.begin(), _shownSelection.end());
  const l10n::AppLocalizations& t = standardTexts();
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      t.deleteMultipTip(t.rule()), {.title = t.tip(), .confirmText = t.delete_(), .destructive = true},
      Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true) co_return;
  profileRulesOf(*container, profileId).deleteRules(std::move(ids));
  if (self) self->setSelection({});
}

void StandardContent::_handleToEditGlobalAddedRules() {
  if (!_profileId) return;
  const std::int64_t profileId = *_profileId;
  container::ProviderContainer* container = &_container;
  pushSheetPage(this, [container, profileId] { return new detail::EditGlobalAddedRules(*container, profileId); });
}

bool StandardContent::handleBack() {
  if (_shownSelection.isEmpty()) return true;
  setSelection({});
  return false;
}

void StandardContent::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_guard) return;
  // While rules are selected, back clears the selection instead of leaving the page.
  if (QWidget* page = brisel::navigatorPageOf(this)) {
    _guard = new brisel::PopGuard(page, [self = QPointer<StandardContent>(this)](std::function<void(bool)> answer) {
      answer(!self || self->handleBack());
    });
  }
}

QSize StandardContent::sizeHint() const { return {360, heightForWidth(360)}; }

int StandardContent::heightForWidth(int width) const {
  return standardHeightOf(_header, width) + standardHeightOf(_list, width) + standardHeightOf(_globalRules, width);
}

void StandardContent::resizeEvent(QResizeEvent*) { relayout(); }

bool StandardContent::event(QEvent* event) {
  // A part changed its height: the parts move and the page around follows.
  if (event->type() == QEvent::LayoutRequest) {
    relayout();
    updateGeometry();
  }
  return QWidget::event(event);
}

void StandardContent::relayout() {
  const int width = this->width();
  int y = 0;
  for (QWidget* part : {static_cast<QWidget*>(_header), static_cast<QWidget*>(_list), _globalRules}) {
    if (!part) continue;
    const int height = standardHeightOf(part, width);
    part->setGeometry(0, y, width, height);
    y += height;
  }
}

namespace detail {

// ---- the match target ----

bool isUnresolvedMatchTarget(const std::optional<std::string>& target, const std::vector<std::string>* groups,
                             const std::vector<std::string>* proxies) {
  if (!target || !groups || !proxies) return false;
  if (models::ruleTargets().contains(*target)) return false;
  const auto names = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), *target) != list.end();
  };
  return !names(*groups) && !names(*proxies);
}

MatchTargetItem::MatchTargetItem(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _profileId(profileId),
      _value(new brisel::StyledText) {
  _value->setAppStyle(brisel::AppTextStyle::subheadline);
  _item = new ListItem(standardTexts().matchTarget(), {.trailing = _value, .onTap = [self = QPointer<MatchTargetItem>(this)] {
                         if (self) async::detach(self->handleTap());
                       }});
  _item->setParent(this);
  _theme = new brisel::ScopeWatcher(this, [this] { restyle(); });
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
  _theme->refreshNow();
}

void MatchTargetItem::refresh() {
  const std::optional<models::Profile> profile = _watcher->watch(providers::profileProvider(_profileId));
  const auto config = _watcher->watch(providers::clashConfigProvider(_profileId));
  const std::optional<std::string> target = profile ? profile->matchTarget : std::nullopt;
  std::optional<std::vector<std::string>> groups, proxies;
  // A failed configuration counts as not loaded.
  if (const models::ClashConfig* loaded = config.hasError() ? nullptr : config.valueOrNull()) {
    groups.emplace();
    proxies.emplace();
    for (const models::ProxyGroup& group : loaded->proxyGroups) groups->push_back(group.name);
    for (const models::Proxy& proxy : loaded->proxies) proxies->push_back(proxy.name);
  }
  // While loading or failed nothing counts as unresolved.
  _invalid = isUnresolvedMatchTarget(target, groups ? &*groups : nullptr, proxies ? &*proxies : nullptr);
  _value->setText(target ? QString::fromStdString(*target) : standardTexts().followProfile());
  restyle();
}

void MatchTargetItem::restyle() {
  const brisel::ColorScheme& scheme = brisel::Theme::of(*_theme).colorScheme();
  _value->setColor(_invalid ? scheme.error : scheme.tertiary);
}

QCoro::Task<> MatchTargetItem::handleTap() {
  const l10n::AppLocalizations& t = standardTexts();
  const std::int64_t profileId = _profileId;
  container::ProviderContainer* container = &_container;
  const auto config = container->read(providers::clashConfigProvider(profileId));
  const models::ClashConfig* loaded = config.hasError() ? nullptr : config.valueOrNull();

  std::vector<std::string> groupNames;
  std::map<std::string, QString> subtitles;
  form::SelectionSection<std::string> groups{.title = t.ruleTarget()};
  form::SelectionSection<std::string> proxies{.title = t.proxies()};
  if (loaded) {
    for (const models::ProxyGroup* group :
         firstOfEachName(loaded->proxyGroups, [](const models::ProxyGroup& g) { return g.name; })) {
      groups.items.push_back(group->name);
      groupNames.push_back(group->name);
      subtitles["g:" + group->name] = QString::fromStdString(std::string(records::enumName(group->type)));
    }
    for (const models::Proxy* proxy : firstOfEachName(loaded->proxies, [](const models::Proxy& p) { return p.name; })) {
      proxies.items.push_back(proxy->name);
      subtitles["p:" + proxy->name] = QString::fromStdString(proxy->type);
    }
  }
  auto shared = std::make_shared<const std::map<std::string, QString>>(std::move(subtitles));
  groups.subtitleOf = [shared](QWidget*, const std::string& name) -> std::optional<QString> {
    auto it = shared->find("g:" + name);
    return it == shared->end() ? std::nullopt : std::optional(it->second);
  };
  proxies.subtitleOf = [shared](QWidget*, const std::string& name) -> std::optional<QString> {
    auto it = shared->find("p:" + name);
    return it == shared->end() ? std::nullopt : std::optional(it->second);
  };
  form::SelectionSection<std::string> basic{.title = t.basicStrategy()};
  for (const std::string& name : models::ruleTargetNames())
    if (std::find(groupNames.begin(), groupNames.end(), name) == groupNames.end()) basic.items.push_back(name);

  auto picked = std::make_shared<std::optional<std::string>>();
  auto sheetRef = std::make_shared<QPointer<QWidget>>();
  form::SelectionSheet<std::string>::Options options{
      .title = t.matchTarget(),
      .sections = {form::SelectionSection<std::string>{.title = std::nullopt, .items = {std::string()}}, std::move(basic),
                   std::move(groups), std::move(proxies)},
      .labelOf = [](const std::string& item) {
        return item.empty() ? standardTexts().followProfile() : QString::fromStdString(item);
      },
      .currentOf = [profileId](container::WidgetWatcher& ref) -> std::optional<std::string> {
        const std::optional<models::Profile> profile = ref.watch(providers::profileProvider(profileId));
        return profile ? profile->matchTarget.value_or(std::string()) : std::string();
      },
      .onSelected = [picked, sheetRef](const std::string& item) {
        if (picked->has_value()) return;
        *picked = item;
        if (*sheetRef) form::detail::closeSelectionSheet(*sheetRef);
      }};
  auto* sheet = new form::SelectionSheet<std::string>(*container, std::move(options));
  *sheetRef = sheet;
  async::Completer<bool> done;
  brisel::showSideSheet(this, sheet, [done]() mutable { done.complete(true); });
  co_await done;
  if (!picked->has_value()) co_return;
  std::optional<std::string> chosen;
  if (!(*picked)->empty()) chosen = **picked;
  updateProfileOf(*container, profileId, [chosen](models::Profile& profile) { profile.matchTarget = chosen; });
}

QSize MatchTargetItem::sizeHint() const { return _item->sizeHint(); }
int MatchTargetItem::heightForWidth(int width) const { return _item->heightForWidth(width); }
void MatchTargetItem::resizeEvent(QResizeEvent*) { _item->setGeometry(rect()); }

// ---- the global rules of one profile ----

EditGlobalAddedRules::EditGlobalAddedRules(container::ProviderContainer& container, std::int64_t profileId,
                                           QWidget* parent)
    : QWidget(parent), _container(container), _profileId(profileId) {
  const l10n::AppLocalizations& t = standardTexts();
  _column = new ListColumn;
  _rulesRow = new ListSectionRow;
  _column->addChild(_rulesRow);
  auto* toAddedRules = new ListItem(t.goToConfigureAddedRules(),
                                    {.trailing = new brisel::DisclosureChevron,
                                     .onTap = [self = QPointer<EditGlobalAddedRules>(this)] {
                                       if (self) self->_handleToAddedRules();
                                     }});
  _toAddedRules = toAddedRules;
  _column->addChild(buildListSection({toAddedRules}, {}));
  auto* body = new ScrolledListColumn(_column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(), bottomInsetOf(watcher) + sides.bottom());
  });
  auto* emptyButton = new brisel::FilledButton(t.goToConfigureAddedRules());
  emptyButton->setOnPressed([self = QPointer<EditGlobalAddedRules>(this)] {
    if (self) self->_handleToAddedRules();
  });
  auto* empty = new brisel::NullStatus({.title = t.noRulesYet(),
                                        .action = emptyButton,
                                        .illustration = brisel::NullStatusIllustration::rules});
  _status = new brisel::NullStatusSwitcher(
      {.loading = true, .loadingView = new brisel::ActivityIndicator({}), .emptyView = empty, .content = body});
  auto search = std::make_shared<const AppBarSearchState>(AppBarSearchState{
      .onSearch = [self = QPointer<EditGlobalAddedRules>(this)](const QString& text) {
        if (self) self->_handleSearch(text);
      }});
  _scaffold = new Scaffold(_status, ScaffoldOptions{.title = t.editGlobalRules(), .searchState = search}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

void EditGlobalAddedRules::_handleSearch(const QString& text) {
  const common::SearchQuery next(text.toStdString());
  if (next == _query) return;
  _query = next;
  _built = false;
  refresh();
}

void EditGlobalAddedRules::refresh() {
  const auto rules = _watcher->watch(providers::globalRulesProvider);
  const auto disabled = _watcher->watch(providers::profileDisabledRuleIdsProvider(_profileId));
  const bool loaded = rules.valueOrNull() && disabled.valueOrNull();
  _status->setLoading(!loaded);
  _status->setFiltered(_query.isNotEmpty());
  if (!loaded) return;
  std::vector<models::Rule> shown;
  for (const models::Rule& rule : *rules.valueOrNull()) {
    if (_query.isNotEmpty() &&
        !_query.matchesPrepared(form::ruleSearchText(rule)))
      continue;
    shown.push_back(rule);
  }
  std::vector<std::int64_t> off = disabled.valueOrNull()->toVector();
  _status->setEmpty(shown.empty());
  if (_built && shown == _shown && off == _disabled) return;
  _built = true;
  _shown = std::move(shown);
  _disabled = std::move(off);
  _rows.clear();
  std::vector<QWidget*> items;
  for (const models::Rule& rule : _shown) {
    const std::int64_t id = rule.id;
    const bool enabled = std::find(_disabled.begin(), _disabled.end(), id) == _disabled.end();
    auto* row = new form::RuleStatusItem(
        {.enabled = enabled, .rule = rule, .onChanged = [container = &_container, profileId = _profileId, id](bool on) {
           providers::ProfileDisabledRuleIds& ids =
               *container->read(providers::profileDisabledRuleIdsProvider(profileId).notifier());
           if (on) ids.enable(id);
           else ids.disable(id);
         }});
    _rows.push_back(row);
    items.push_back(row);
  }
  _rulesRow->setSection(buildListSection(std::move(items), {}));
}

QWidget* EditGlobalAddedRules::rowAt(std::size_t index) const { return index < _rows.size() ? _rows[index] : nullptr; }

void EditGlobalAddedRules::_handleToAddedRules() {
  container::ProviderContainer* container = &_container;
  pushSheetPage(this, [container] { return new settings::AddedRulesView(*container); });
}

void EditGlobalAddedRules::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

}  // namespace detail

}  // namespace korvel::screens
