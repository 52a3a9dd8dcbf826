#include "korvel_app/screens/custom/rules/custom_rules_view.h"

#include <QShowEvent>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/l10n/custom_profile_helpers.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/form/rule_presets.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/custom/rules/edit_rule_view.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "platform/async/detach.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom {

using models::Rule;

namespace rules_view_detail {

constexpr double kRuleItemExtra = 14;

const l10n::AppLocalizations& rulesTexts() { return l10n::currentAppLocalizations(); }

providers::ProfileRules& profileRules(container::ProviderContainer& container, std::int64_t profileId) {
  return *container.read(providers::profileRulesProvider(profileId).notifier());
}

}  // namespace rules_view_detail

using namespace rules_view_detail;

double ruleItemHeight(const brisel::Measure& measure, const brisel::ThemeData& theme) {
  return measure.bodyLineHeight(theme) + measure.subheadlineLineHeight(theme) + kRuleItemExtra;
}

// ---- the rule text ----

std::vector<Rule> rulesOfRuleText(const QString& text, const List<Rule>& current) {
  const l10n::AppLocalizations& t = rulesTexts();
  std::vector<models::NumberedRule> parsed;
  try {
    parsed = models::parseRuleListText(text.toStdString(), current);
  } catch (const models::RuleLineException& error) {
    throw common::MessageException(t.lineIssueTip(error.lineNumber(), t.ruleTextInvalid()).toStdString());
  }
  std::vector<Rule> rules;
  rules.reserve(parsed.size());
  for (models::NumberedRule& line : parsed) {
    // Custom profiles have no sub-rules to send a rule into.
    if (line.rule.ruleAction == models::RuleAction::SUB_RULE) continue;
    if (const std::optional<QString> issue = l10n::ruleIssueText(line.rule))
      throw common::MessageException(t.lineIssueTip(line.lineNumber, *issue).toStdString());
    rules.push_back(std::move(line.rule));
  }
  return rules;
}

void saveRuleText(container::ProviderContainer& container, std::int64_t profileId, const QString& text) {
  const auto value = container.read(providers::profileRulesProvider(profileId));
  const List<Rule>* current = value.valueOrNull();
  if (!current) return;
  std::vector<Rule> rules = rulesOfRuleText(text, *current);
  profileRules(container, profileId).putAllOrdered(List<Rule>(std::move(rules)));
}

// ---- the page ----

CustomRulesView::CustomRulesView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : ListEditorPageBase(container,
                         Options{.title = rulesTexts().rule(),
                                 .onReorder = [this](int from, int to) { _handleReorder(from, to); },
                                 .onAdd = [this] { _openEditor(std::nullopt); },
                                 .onQuickEdit = [this] { async::detach(_handleQuickEdit()); },
                                 .addActions = {{.label = rulesTexts().quickActions(),
                                                 .icon = glyphs::bolt().get(),
                                                 .onTap = [this] { _handleQuickActions(); }}},
                                 .emptyText = rulesTexts().ruleEmpty(),
                                 .emptyIllustration = brisel::NullStatusIllustration::rules,
                                 .searchable = true,
                                 .withMenus = true,
                                 .itemNoun = rulesTexts().rule(),
                                 .selectionKey = providers::newSelectionKey()},
                         parent),
      _profileId(profileId) {
  build();
  // Every row is as tall as the text in force makes it: the list lays out only the rows in view.
  _extentWatcher = new brisel::ScopeWatcher(this, [this] {
    static const brisel::Measure unscaled(1);
    const brisel::Measure* measure = measureIn(*_extentWatcher);
    const double extent = ruleItemHeight(measure ? *measure : unscaled, brisel::Theme::of(*_extentWatcher));
    list()->setItemExtent(extent);
    list()->setEstimatedItemExtent(extent);
  });
  _extentWatcher->refreshNow();
}

CustomRulesView::~CustomRulesView() = default;

form::ListEditorPageBase::Loaded CustomRulesView::loadItems(container::WidgetWatcher& watcher) {
  const auto state = watcher.watch(providers::profileRulesProvider(_profileId));
  std::optional<models::CustomProfileData> data = watcher.watch(providers::customProfileDataProvider(_profileId));
  bool changed = false;
  if (data != _data) {
    // The problems of every row are computed against the new data, as rows are built.
    _data = std::move(data);
    _facts = _data ? std::make_shared<const models::CustomProfileFacts>(*_data) : nullptr;
    ++_dataRevision;
    changed = true;
  }
  const List<Rule>* rules = state.valueOrNull();
  if (!rules) {
    _rules.clear();
    _versions.clear();
    return {.count = std::nullopt, .changed = true};
  }
  if (!changed) changed = !(rules->size() == _rules.size() && std::equal(rules->begin(), rules->end(), _rules.begin()));
  if (!changed) return {.count = _rules.size(), .changed = false};
  _rules = rules->toVector();
  _versions.clear();
  _versions.reserve(_rules.size());
  for (const Rule& rule : _rules) {
    Shown shown{rule, _dataRevision};
    shown.rule.order.reset();
    _versions.push_back(_itemVersions.versionOf(std::to_string(rule.id), shown));
  }
  return {.count = _rules.size(), .changed = true};
}

QString CustomRulesView::idAt(std::size_t index) const { return QString::number(_rules[index].id); }

std::string CustomRulesView::searchTextAt(std::size_t index) {
  const Rule& rule = _rules[index];
  auto& cached = _searchCache[rule.id];
  if (cached.first == _versions[index] && cached.first != 0) return cached.second;
  cached = {_versions[index],
            form::ruleSearchText(rule)};
  return cached.second;
}

QWidget* CustomRulesView::buildRow(std::size_t index, const form::ListEditorRowState& state) {
  const QPointer<CustomRulesView> self(this);
  return new form::RuleItem({.isSelected = state.selected,
                             .isSelecting = state.selecting,
                             .rule = _rules[index],
                             .onToggleSelected = state.toggle,
                             .onTap =
                                 [self](const Rule& rule) {
                                   if (self) self->_openEditor(rule);
                                 },
                             // The facts of the data the row is built for.
                             .issueOf = [facts = _facts](const Rule& rule) -> std::optional<QString> {
                               if (!facts) return std::nullopt;
                               return form::describeCustomIssues(facts->ruleIssues(rule));
                             }});
}

form::RuleItem* CustomRulesView::rowAt(int shown) const {
  QWidget* host = list()->rowOf(shown);
  return host ? brisel::childOfType<form::RuleItem>(host) : nullptr;
}

std::vector<brisel::PopupMenuItem> CustomRulesView::menuItemsAt(std::size_t index) { return _menuItems(_rules[index]); }

std::vector<brisel::PopupMenuItem> CustomRulesView::_menuItems(const Rule& rule) {
  const l10n::AppLocalizations& t = rulesTexts();
  const QPointer<CustomRulesView> self(this);
  return {{.label = t.copy(),
           .icon = glyphs::copy().get(),
           .onTap =
               [self, rule] {
                 if (self) self->_copyRule(rule);
               }},
          {.label = t.delete_(),
           .icon = glyphs::trash().get(),
           .onTap =
               [self, id = rule.id] {
                 if (self) async::detach(self->_deleteRuleWithConfirm(id));
               },
           .destructive = true}};
}

void CustomRulesView::deleteIds(const std::vector<QString>& ids) {
  std::vector<std::int64_t> keys;
  keys.reserve(ids.size());
  for (const QString& id : ids) keys.push_back(id.toLongLong());
  _handleDelete(std::move(keys));
}

void CustomRulesView::_handleDelete(std::vector<std::int64_t> ids) {
  profileRules(providerContainer(), _profileId).deleteRules(std::move(ids));
}

void CustomRulesView::_handleReorder(int from, int to) {
  if (from < 0 || to < 0) return;
  profileRules(providerContainer(), _profileId).order(std::size_t(from), std::size_t(to));
  itemsMoved();
}

void CustomRulesView::_copyRule(const Rule& rule) {
  Rule copy = rule;
  copy.id = common::snowflake().nextId();
  profileRules(providerContainer(), _profileId)
      .insertAfter(Map<std::int64_t, Rule>(std::vector<std::pair<std::int64_t, Rule>>{{rule.id, std::move(copy)}}));
}

QCoro::Task<> CustomRulesView::_deleteRuleWithConfirm(std::int64_t id) {
  const QPointer<CustomRulesView> self(this);
  const l10n::AppLocalizations& t = rulesTexts();
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      t.deleteTip(t.rule()), {.confirmText = t.delete_(), .destructive = true}, Dialogs::contextOf(this));
  const std::optional<bool> confirmed = co_await std::move(asking);
  if (!self || confirmed != true) co_return;
  self->_handleDelete({id});
}

void CustomRulesView::_openEditor(std::optional<Rule> rule) {
  // The editor stores or deletes the rule itself.
  async::detach(openRuleEditor(this, providerContainer(), _profileId, std::move(rule)));
}

void CustomRulesView::_handleQuickActions() {
  form::showRulePresetSheet(this, [self = QPointer<CustomRulesView>(this)](std::vector<Rule> rules) {
    if (!self) return;
    profileRules(self->providerContainer(), self->_profileId).putAll(List<Rule>(std::move(rules)));
  });
}

QCoro::Task<> CustomRulesView::_handleQuickEdit() {
  const QPointer<CustomRulesView> self(this);
  const auto value = providerContainer().read(providers::profileRulesProvider(_profileId));
  const List<Rule>* rules = value.valueOrNull();
  if (!rules) co_return;
  const l10n::AppLocalizations& t = rulesTexts();
  const QString text = QString::fromStdString(models::ruleListText(*rules));
  QuickEditSave save = [self](QString edited) -> QCoro::Task<> {
    // A page left meanwhile writes nothing.
    if (self) saveRuleText(self->providerContainer(), self->_profileId, edited);
    co_return;
  };
  QCoro::Task<> editing = openQuickEdit(
      this, providerContainer(), std::move(save), text, t.rule(),
      {.invalidMessage = t.ruleListInvalid(), .language = Language::yaml, .schema = models::EditorSchema::rules},
      [self](EditorPage* editor) {
        if (self) self->_quickEditor = editor;
      });
  co_await std::move(editing);
}

EditorPage* CustomRulesView::quickEditor() const { return static_cast<EditorPage*>(_quickEditor.data()); }

bool CustomRulesView::handleBack() {
  if (!isSelecting()) return true;
  setSelection({});
  return false;
}

void CustomRulesView::showEvent(QShowEvent* event) {
  form::ListEditorPageBase::showEvent(event);
  if (_guard) return;
  // The guard sits on the page the navigator holds, which exists once this view is placed.
  if (QWidget* page = brisel::navigatorPageOf(this)) {
    _guard = new brisel::PopGuard(page, [self = QPointer<CustomRulesView>(this)](std::function<void(bool)> answer) {
      answer(!self || self->handleBack());
    });
  }
}

}  // namespace korvel::screens::custom
