#include "korvel_app/screens/custom/groups/proxy_groups_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <algorithm>
#include <string>
#include <utility>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/group_monogram.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "korvel_app/screens/custom/groups/edit_proxy_group_view.h"
#include "korvel_app/screens/custom/groups/group_copies.h"
#include "korvel_app/screens/custom/groups/group_delete.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom {

using models::ProxyGroup;

namespace groups_section_detail {

struct GroupsSectionStyle {
  double iconSide = 32;
  int titleLines = 2;
};
constexpr GroupsSectionStyle kGroupsSection;

const l10n::AppLocalizations& groupsTexts() { return l10n::currentAppLocalizations(); }

// A body line over a subheadline line, 20 more, at least 56.
double groupRowExtent(brisel::ScopeWatcher& watcher) {
  static const brisel::Measure unscaled(1);
  const brisel::Measure* measure = measureIn(watcher);
  return brisel::twoLineRowHeight(measure ? *measure : unscaled, brisel::Theme::of(watcher));
}

int heightIn(const QWidget* widget, int width) {
  return widget->hasHeightForWidth() ? brisel::heightForWidthOf(widget, width) : widget->sizeHint().height();
}

// The group's icon at 32 × 32, or the monogram of its name.
class GroupIcon final : public QWidget {
 public:
  explicit GroupIcon(const ProxyGroup& group) {
    new brisel::IconTheme(this, brisel::IconThemeData{.size = kGroupsSection.iconSide});
    _icon = new CommonTargetIcon(QString::fromStdString(group.icon.value_or(std::string())),
                                 new GroupMonogram(QString::fromStdString(group.name)), this);
  }
  CommonTargetIcon* icon() const { return _icon; }
  QSize sizeHint() const override { return QSize(int(kGroupsSection.iconSide), int(kGroupsSection.iconSide)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize side = sizeHint();
    _icon->setGeometry(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
  }

 private:
  CommonTargetIcon* _icon;
};

// The header's buttons side by side, bar-sized.
QWidget* headerActions(const std::vector<QWidget*>& buttons) {
  auto* row = new QWidget;
  new brisel::TonalButtonTheme(row, false, false, brisel::TonalButtonSize::bar);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(int(brisel::ListHeader::kActionSpacing));
  for (QWidget* button : buttons) line->addWidget(button);
  return row;
}

brisel::TonalButton* headerButton(const QString& label, const brisel::GlyphPtr& glyph,
                                  std::function<void()> onPressed) {
  auto* button = new brisel::TonalButton(brisel::TonalButtonSize::bar, label, glyph);
  button->setOnPressed(std::move(onPressed));
  return button;
}

}  // namespace groups_section_detail

namespace gsd = groups_section_detail;

// ---- the row ----

namespace detail {

ProxyGroupItem::ProxyGroupItem(container::ProviderContainer& container, std::int64_t profileId, Options options,
                               QWidget* parent)
    : QWidget(parent), _profileId(profileId), _options(std::move(options)) {
  _scopes = new brisel::ScopeWatcher(this, [this] {
    const double extent = gsd::groupRowExtent(*_scopes);
    if (extent == _extent) return;
    _extent = extent;
    updateGeometry();
  });
  _scopes->refreshNow();
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _watcher->refreshNow();
}

void ProxyGroupItem::refresh() {
  const std::int64_t id = _options.group.id;
  models::CustomIssues issues = _watcher->watch(
      providers::customProfileIssuesProvider(_profileId).select([id](const models::CustomProfileIssues& all) {
        const models::CustomIssues* found = all.proxyGroups.find(id);
        return found ? *found : models::CustomIssues();
      }));
  if (_built && issues == _issues) return;
  _built = true;
  _issues = std::move(issues);
  build();
}

void ProxyGroupItem::build() {
  if (_item) {
    _item->hide();
    _item->deleteLater();
  }
  _issueButton = nullptr;
  const ProxyGroup& group = _options.group;
  _item = new brisel::SelectedDecorationListItem(QString(), _options.onSelect, this);
  _item->row().setTitle(new brisel::TooltipLabel(QString::fromStdString(group.name), brisel::AppTextStyle::body,
                                                 gsd::kGroupsSection.titleLines));
  _item->setSubtitle(QString::fromStdString(std::string(records::enumName(group.type))));
  auto* icon = new gsd::GroupIcon(group);
  _icon = icon->icon();
  _item->setLeading(icon);
  if (!_issues.empty()) {
    // The issue button goes before the selection box, which moves into the same slot.
    auto* trailing = new QWidget;
    auto* line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(_issueButton = new form::CustomIssueButton(_issues));
    line->addWidget(_item->checkbox());
    _item->setTrailing(trailing);
  }
  _item->setEmphasised(!_issues.empty());
  _item->setSelected(_options.selected);
  _item->setSelectionMode(_options.selecting);
  _item->setOnItemTap(_options.onTap);
  _item->setGeometry(rect());
  _item->show();
  updateGeometry();
}

QSize ProxyGroupItem::sizeHint() const { return {_item->sizeHint().width(), int(_extent)}; }
// A name cut at two lines would not fit the row's extent over its type: that row grows.
int ProxyGroupItem::heightForWidth(int width) const { return std::max(int(_extent), _item->heightForWidth(width)); }
void ProxyGroupItem::resizeEvent(QResizeEvent*) { _item->setGeometry(rect()); }

}  // namespace detail

// ---- the list's row host: one group's row, built again only when what it shows changes ----

class CustomProxyGroupsSection::RowHost final : public QWidget {
 public:
  struct Key {
    // Without its order key: a row that only moved keeps its content.
    ProxyGroup group;
    bool selecting = false;
    bool selected = false;
    friend bool operator==(const Key&, const Key&) = default;
  };

  explicit RowHost(QWidget* parent) : QWidget(parent) {}

  const std::optional<Key>& key() const { return _key; }
  brisel::ContextMenuRegion* region() const { return _region; }
  detail::ProxyGroupItem* item() const { return _item; }

  void setContent(Key key, brisel::ContextMenuRegion* region, detail::ProxyGroupItem* item) {
    _key = std::move(key);
    // Later: the press that changed the row may still be running in the old one.
    if (_region) {
      _region->hide();
      _region->deleteLater();
    }
    _region = region;
    _item = item;
    region->setParent(this);
    region->setGeometry(rect());
    region->show();
    updateGeometry();
  }

  QSize sizeHint() const override { return _region ? _region->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _region ? gsd::heightIn(_region, width) : 0; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_region) _region->setGeometry(rect());
  }

 private:
  std::optional<Key> _key;
  QPointer<brisel::ContextMenuRegion> _region;
  QPointer<detail::ProxyGroupItem> _item;
};

// ---- the list's header: the leading view over the "Proxy group" header ----

class CustomProxyGroupsSection::HeaderColumn final : public QWidget {
 public:
  explicit HeaderColumn(std::function<void()> grew) : _grew(std::move(grew)) {}

  QWidget* leading() const { return _leading; }
  void setLeading(QWidget* leading) {
    delete _leading.data();
    _leading = leading;
    if (leading) {
      leading->setParent(this);
      leading->show();
    }
    changed();
  }
  brisel::ListHeader* header() const { return _header; }
  void setHeader(brisel::ListHeader* header) {
    // Later: one of its buttons may be the one pressed now.
    if (_header) {
      _header->hide();
      _header->deleteLater();
    }
    _header = header;
    header->setParent(this);
    header->show();
    changed();
  }

  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return (_leading ? gsd::heightIn(_leading, width) : 0) + (_header ? gsd::heightIn(_header, width) : 0);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }
  bool event(QEvent* event) override {
    // The overview grew or shrank: the list measures its header again.
    if (event->type() == QEvent::LayoutRequest) changed();
    return QWidget::event(event);
  }

 private:
  void changed() {
    relayout();
    updateGeometry();
    if (_grew) _grew();
  }
  void relayout() {
    int top = 0;
    if (_leading) {
      const int h = gsd::heightIn(_leading, width());
      _leading->setGeometry(0, top, width(), h);
      top += h;
    }
    if (_header) _header->setGeometry(0, top, width(), gsd::heightIn(_header, width()));
  }

  std::function<void()> _grew;
  QPointer<QWidget> _leading;
  QPointer<brisel::ListHeader> _header;
};

// ---- CustomProxyGroupsSection ----

CustomProxyGroupsSection::CustomProxyGroupsSection(container::ProviderContainer& container, std::int64_t profileId,
                                                   QWidget* parent)
    : QWidget(parent), _container(container), _profileId(profileId) {
  _sortScope = new brisel::SortModeScope(this, false);
  _list = new brisel::BriselReorderableListView(this);
  _list->setRowFactory([](QWidget* parent) { return new RowHost(parent); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) { bindRow(row, index); });
  _list->setOnReorder([this](int from, int to) { _handleReorder(from, to); });
  _column = new HeaderColumn([this] { _list->list().remeasure(); });
  _list->setHeader(_column);
  // The rows start below the bar, with the sides of a settings list.
  _insets = new brisel::ScopeWatcher(_list, [this] {
    const QMarginsF sides = sheetPaddingOf(*_insets);
    _list->setListPadding(QMarginsF(sides.left(), topInsetOf(*_insets), sides.right(),
                                    bottomInsetOf(*_insets) + sides.bottom() + _bottomGap));
    _list->setEstimatedItemExtent(gsd::groupRowExtent(*_insets));
  });
  _insets->refreshNow();
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  // Copies avoid the profile's custom proxy names: they are kept loaded while the section lives.
  _watcher->listen(providers::customProfileDataProvider(profileId),
                   [](const std::optional<models::CustomProfileData>&) {});
  _watcher->refreshNow();
  sync();
}

CustomProxyGroupsSection::~CustomProxyGroupsSection() {
  if (_guard) _guard->deleteLater();
}

void CustomProxyGroupsSection::setLeading(QWidget* leading) { _column->setLeading(leading); }
QWidget* CustomProxyGroupsSection::leading() const { return _column->leading(); }
brisel::ListHeader* CustomProxyGroupsSection::header() const { return _column->header(); }

void CustomProxyGroupsSection::resizeEvent(QResizeEvent*) { _list->setGeometry(rect()); }

std::set<std::int64_t> CustomProxyGroupsSection::effectiveSelection() const {
  std::set<std::int64_t> shown;
  if (!_groups || _selection.empty()) return shown;
  for (const ProxyGroup& group : *_groups)
    if (_selection.contains(group.id)) shown.insert(group.id);
  return shown;
}

detail::ProxyGroupItem* CustomProxyGroupsSection::rowAt(int index) const {
  auto* host = dynamic_cast<RowHost*>(_list->rowOf(index));
  return host ? host->item() : nullptr;
}

brisel::ContextMenuRegion* CustomProxyGroupsSection::menuRegionAt(int index) const {
  auto* host = dynamic_cast<RowHost*>(_list->rowOf(index));
  return host ? host->region() : nullptr;
}

void CustomProxyGroupsSection::refresh() {
  const auto value = _watcher->watch(providers::proxyGroupsProvider(_profileId));
  if (const List<ProxyGroup>* groups = value.valueOrNull()) {
    _groups = groups->toVector();
  } else {
    _groups.reset();
  }
  scheduleSync();
}

void CustomProxyGroupsSection::scheduleSync() {
  // Rows and header are rebuilt after the current event: the box or button pressed now may be
  // one they replace.
  if (_syncScheduled) return;
  _syncScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _syncScheduled = false;
    sync();
  });
}

void CustomProxyGroupsSection::sync() {
  const std::size_t count = _groups ? _groups->size() : 0;
  if (std::size_t(_list->itemCount()) != count)
    _list->setItemCount(count);
  else
    _list->itemsChanged();
  syncEmptyState();
  rebuildHeader();
  syncGuard();
}

void CustomProxyGroupsSection::rebuildHeader() {
  const l10n::AppLocalizations& t = gsd::groupsTexts();
  const bool selecting = !effectiveSelection().empty();
  const bool sortShown = !selecting && (_sorting || (_groups && _groups->size() > 1));
  const std::tuple<bool, bool, bool> state{selecting, sortShown, _sorting};
  if (_headerState == state) return;
  _headerState = state;
  const QPointer<CustomProxyGroupsSection> self(this);
  std::vector<QWidget*> buttons;
  if (selecting) {
    buttons.push_back(gsd::headerButton(t.delete_(), glyphs::trash(), [self] {
      const l10n::AppLocalizations& texts = gsd::groupsTexts();
      if (self)
        async::detach(self->_deleteGroups(self->effectiveSelection(), texts.deleteMultipTip(texts.proxyGroup())));
    }));
    buttons.push_back(gsd::headerButton(t.selectAll(), glyphs::selectAll(), [self] {
      if (self) self->_selectAll();
    }));
  } else {
    if (sortShown)
      buttons.push_back(barIconButton(sortButtonData(
          this,
          [self] {
            if (self) self->_toggleSorting();
          },
          _sorting)));
    buttons.push_back(gsd::headerButton(t.add(), glyphs::plus(), [self] {
      if (self) self->_handleAddOrUpdate(std::nullopt);
    }));
  }
  auto* header = new brisel::ListHeader(t.proxyGroup());
  header->setTrailing(gsd::headerActions(buttons));
  _column->setHeader(header);
}

void CustomProxyGroupsSection::syncEmptyState() {
  const bool empty = _groups && _groups->empty();
  if (empty == (_empty != nullptr)) return;
  if (empty) {
    _empty = new brisel::NullStatus(
        {.title = gsd::groupsTexts().proxyGroupEmpty(), .illustration = brisel::NullStatusIllustration::data});
    _list->setFooter(_empty);
  } else {
    _empty = nullptr;
    _list->setFooter(nullptr);
  }
}

void CustomProxyGroupsSection::setOwnGuard(bool own) {
  _ownGuard = own;
  syncGuard();
}

void CustomProxyGroupsSection::setBottomGap(double gap) {
  _bottomGap = gap;
  _insets->refreshNow();
}

void CustomProxyGroupsSection::syncGuard() {
  // Back is intercepted only while there is a mode to leave.
  const bool holds = _ownGuard && (_sorting || !effectiveSelection().empty());
  if (holds == bool(_guard)) return;
  if (!holds) {
    // Later: this may run inside the guard's own question.
    _guard->deleteLater();
    _guard = nullptr;
    return;
  }
  QWidget* page = brisel::navigatorPageOf(this);
  if (!page) return;
  _guard = new brisel::PopGuard(page, [self = QPointer<CustomProxyGroupsSection>(this)](
                                          std::function<void(bool)> answer) { answer(!self || self->handleBack()); });
}

bool CustomProxyGroupsSection::handleBack() {
  if (!_sorting && effectiveSelection().empty()) return true;
  _selection.clear();
  _sorting = false;
  _sortScope->setValue(false);
  scheduleSync();
  return false;
}

void CustomProxyGroupsSection::bindRow(QWidget* row, std::size_t index) {
  auto* host = static_cast<RowHost*>(row);
  if (!_groups || index >= _groups->size()) return;
  const ProxyGroup& group = (*_groups)[index];
  const std::set<std::int64_t> selection = effectiveSelection();
  RowHost::Key key{.group = group, .selecting = !selection.empty(), .selected = selection.contains(group.id)};
  key.group.order.reset();
  if (host->key() == key) return;
  const QPointer<CustomProxyGroupsSection> self(this);
  const std::int64_t id = group.id;
  auto* item = new detail::ProxyGroupItem(_container, _profileId,
                                          {.group = group,
                                           .selecting = key.selecting,
                                           .selected = key.selected,
                                           .onSelect =
                                               [self, id] {
                                                 if (self) self->_toggleSelected(id);
                                               },
                                           .onTap =
                                               [self, group] {
                                                 if (self) self->_handleAddOrUpdate(group);
                                               }});
  auto* region = new brisel::ContextMenuRegion;
  if (!key.selecting) {
    const l10n::AppLocalizations& t = gsd::groupsTexts();
    region->setEntries({{.label = t.copy(),
                         .icon = glyphs::copy().get(),
                         .onTap =
                             [self, id] {
                               if (self) self->_copyGroups({id});
                             }},
                        {.label = t.delete_(),
                         .icon = glyphs::trash().get(),
                         .onTap =
                             [self, id] {
                               if (self)
                                 async::detach(self->_deleteGroups({id}, gsd::groupsTexts().confirmDeleteProxyGroup()));
                             },
                         .destructive = true}});
  }
  region->setChild(item);
  host->setContent(std::move(key), region, item);
}

void CustomProxyGroupsSection::_handleAddOrUpdate(std::optional<ProxyGroup> proxyGroup) {
  // The editor stores or deletes the group itself.
  async::detach(openProxyGroupEditor(this, _container, _profileId, std::move(proxyGroup)));
}

void CustomProxyGroupsSection::_toggleSorting() {
  _sorting = !_sorting;
  _sortScope->setValue(_sorting);
  scheduleSync();
}

void CustomProxyGroupsSection::_handleReorder(int oldIndex, int newIndex) {
  if (oldIndex < 0 || newIndex < 0) return;
  _container.read(providers::proxyGroupsProvider(_profileId).notifier())
      ->move(std::size_t(oldIndex), std::size_t(newIndex));
  // The list moved its rows already: the groups follow now, before it binds them again.
  _watcher->refreshNow();
}

void CustomProxyGroupsSection::_copyGroups(std::set<std::int64_t> ids) {
  const auto value = _container.read(providers::proxyGroupsProvider(_profileId));
  const List<ProxyGroup>* groups = value.valueOrNull();
  if (!groups) return;
  std::optional<Set<std::string>> proxyNames;
  if (const std::optional<models::CustomProfileData> data =
          _container.read(providers::customProfileDataProvider(_profileId)))
    proxyNames = data->proxies;
  Map<std::int64_t, ProxyGroup> copies =
      proxyGroupCopies(*groups, ids, proxyNames, [] { return common::snowflake().nextId(); });
  if (copies.empty()) return;
  _container.read(providers::proxyGroupsProvider(_profileId).notifier())->insertAfter(std::move(copies));
}

QCoro::Task<> CustomProxyGroupsSection::_deleteGroups(std::set<std::int64_t> ids, QString question) {
  if (ids.empty()) co_return;
  const QPointer<CustomProxyGroupsSection> self(this);
  QCoro::Task<bool> deleting =
      confirmAndDeleteProxyGroups(this, _container, _profileId, std::move(ids), std::move(question));
  const bool deleted = co_await std::move(deleting);
  if (!self || !deleted) co_return;
  self->_selection.clear();
  self->scheduleSync();
}

void CustomProxyGroupsSection::_selectAll() {
  std::set<std::int64_t> all;
  if (_groups)
    for (const ProxyGroup& group : *_groups) all.insert(group.id);
  const bool holdsAll = std::includes(_selection.begin(), _selection.end(), all.begin(), all.end());
  _selection = holdsAll ? std::set<std::int64_t>() : std::move(all);
  scheduleSync();
}

void CustomProxyGroupsSection::_toggleSelected(std::int64_t id) {
  if (!_selection.erase(id)) _selection.insert(id);
  scheduleSync();
}

}  // namespace korvel::screens::custom
