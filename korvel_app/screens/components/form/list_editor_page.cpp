#include "korvel_app/screens/components/form/list_editor_page.h"

#include <QEvent>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_actions.h"
#include "platform/async/detach.h"

namespace korvel::screens::form {

namespace {

struct ListEditorStyle {
  double estimatedRowExtent = 56;
};
constexpr ListEditorStyle kListEditor;

const l10n::AppLocalizations& listEditorTexts() { return l10n::currentAppLocalizations(); }

std::shared_ptr<const std::function<void()>> listEditorAction(std::function<void()> action) {
  return action ? std::make_shared<const std::function<void()>>(std::move(action)) : nullptr;
}

}  // namespace

// ---- ListEditorAddAction ----

ListEditorAddAction::ListEditorAddAction(std::function<void()> onAdd, std::function<void()> onQuickEdit,
                                         std::vector<brisel::PopupMenuItem> addActions, QWidget* parent)
    : QWidget(parent) {
  const l10n::AppLocalizations& t = listEditorTexts();
  brisel::IconButtonData data{.glyph = glyphs::plusCircle(), .onPressed = listEditorAction(onAdd), .tooltip = t.add()};
  if (!onQuickEdit && addActions.empty()) {
    _button = barIconButton(data);
    _button->setParent(this);
    return;
  }
  if (onAdd) _entries.push_back({.label = t.add(), .icon = glyphs::plus().get(), .onTap = std::move(onAdd)});
  for (brisel::PopupMenuItem& item : addActions) _entries.push_back(std::move(item));
  if (onQuickEdit)
    _entries.push_back({.label = t.quickEdit(), .icon = glyphs::pencilOnPage().get(), .onTap = std::move(onQuickEdit)});
  _anchor = new brisel::PopupAnchor(
      [this, data](std::function<void()> open) {
        brisel::IconButtonData opening = data;
        opening.onPressed = listEditorAction(std::move(open));
        _button = barIconButton(opening);
        return _button;
      },
      [this] { return _entries; }, {.placement = brisel::PopupPlacement::overAnchorEnd}, this);
}

QSize ListEditorAddAction::sizeHint() const {
  if (_anchor) return _anchor->sizeHint();
  return _button ? _button->sizeHint() : QSize();
}

void ListEditorAddAction::resizeEvent(QResizeEvent*) {
  if (_anchor) _anchor->setGeometry(rect());
  else if (_button) _button->setGeometry(rect());
}

// ---- the row host: one row's content, built again only when what it shows changes ----

class ListEditorPageBase::RowHost final : public QWidget {
 public:
  struct Key {
    QString id;
    bool selecting = false;
    bool selected = false;
    bool searching = false;
    // The item's version: a row that only moved keeps its content (and the handle carrying it).
    std::uint64_t version = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  explicit RowHost(QWidget* parent) : QWidget(parent) {}

  const std::optional<Key>& key() const { return _key; }
  void setContent(Key key, QWidget* content) {
    _key = std::move(key);
    delete _content.data();
    _content = content;
    if (content) {
      content->setParent(this);
      content->setGeometry(rect());
      content->show();
    }
    updateGeometry();
  }
  QWidget* content() const { return _content; }

  QSize sizeHint() const override { return _content ? _content->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (!_content) return 0;
    return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_content) _content->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  std::optional<Key> _key;
  QPointer<QWidget> _content;
};

// ---- ListEditorPageBase ----

ListEditorPageBase::ListEditorPageBase(container::ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent), _container(container), _options(std::move(options)) {}

ListEditorPageBase::~ListEditorPageBase() = default;

void ListEditorPageBase::build() {
  _list = new brisel::BriselReorderableListView;
  _list->setRowFactory([](QWidget* parent) { return new RowHost(parent); });
  _list->setRowBinder([this](QWidget* row, std::size_t shown) { bindRow(row, shown); });
  _list->setOnReorder([this](int from, int to) {
    if (!isSearching() && _options.onReorder) _options.onReorder(from, to);
  });
  _list->setItemExtent(_options.itemExtent);
  _list->setEstimatedItemExtent(_options.itemExtent.value_or(kListEditor.estimatedRowExtent));
  if (_options.footer) _list->setFooter(new ListFooter(*_options.footer));
  // The rows start below the bar, with the sides of a settings list.
  _insets = new brisel::ScopeWatcher(_list, [this] {
    const QMarginsF sides = sheetPaddingOf(*_insets);
    _list->setListPadding(QMarginsF(sides.left(), topInsetOf(*_insets), sides.right(), bottomInsetOf(*_insets) + sides.bottom()));
  });
  _insets->refreshNow();
  auto* empty = new brisel::NullStatus({.title = _options.emptyText,
                                        .message = _options.emptyMessage,
                                        .action = _options.emptyAction ? _options.emptyAction() : nullptr,
                                        .illustration = _options.emptyIllustration});
  QWidget* loading = _options.blankWhileLoading ? nullptr : new brisel::ActivityIndicator({});
  _status = new brisel::NullStatusSwitcher({.loading = true,
                                            .loadingView = loading,
                                            .emptyView = empty,
                                            .content = _list});
  _scaffold = new Scaffold(_status, ScaffoldOptions{.title = _options.title}, this);
  if (_options.searchable) {
    _searchState = std::make_shared<const AppBarSearchState>(
        AppBarSearchState{.onSearch = [this](const QString& text) { handleSearch(text); }});
  }
  _watcher = new container::WidgetWatcher(this, _container, [this] { reload(); });
  _watcher->refreshNow();
  _list->setItemCount(_filtered.size());
  rebuildBar();
}

void ListEditorPageBase::resizeEvent(QResizeEvent*) {
  if (_scaffold) _scaffold->setGeometry(rect());
}

void ListEditorPageBase::refresh() { _watcher->refreshNow(); }

void ListEditorPageBase::reload() {
  if (_options.selectionKey) _watcher->watch(providers::itemsProvider(*_options.selectionKey));
  const Loaded loaded = loadItems(*_watcher);
  if (loaded.changed) ++_revision;
  if (_options.loadingOf) {
    const bool loading = _options.loadingOf(*_watcher);
    if (loading != _loading) {
      _loading = loading;
      rebuildBar();
    }
  }
  _filtered.clear();
  if (loaded.count) {
    std::vector<QString> ids;
    ids.reserve(*loaded.count);
    for (std::size_t i = 0; i < *loaded.count; ++i) {
      ids.push_back(idAt(i));
      if (!isSearching() || _query.matchesPrepared(searchTextAt(i))) _filtered.push_back(i);
    }
    _ids = std::move(ids);
  } else {
    _ids.reset();
  }
  _list->setDragFromRows(_options.dragFromRows && _options.onReorder && !isSearching());
  _status->setLoading(!loaded.count);
  _status->setFiltered(isSearching());
  _status->setEmpty(_filtered.empty());
  selectionChanged();
}

void ListEditorPageBase::selectionChanged() {
  _shownSelection.clear();
  if (_ids) {
    const QSet<QString> selected = selection();
    if (!selected.isEmpty())
      for (const QString& id : *_ids)
        if (selected.contains(id)) _shownSelection.insert(id);
  }
  _rowsStale = true;
  scheduleSync();
}

void ListEditorPageBase::itemsMoved() {
  // The list moved its rows itself: only the data and the bar follow.
  const bool stale = _rowsStale;
  reload();
  _rowsStale = stale;
}

void ListEditorPageBase::scheduleSync() {
  // Rows and bar are rebuilt after the current event: the check box or button pressed now may
  // be one they replace.
  if (_syncScheduled) return;
  _syncScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _syncScheduled = false;
    if (std::exchange(_rowsStale, false)) {
      if (_list->itemCount() != int(_filtered.size())) _list->setItemCount(_filtered.size());
      else _list->itemsChanged();
    }
    rebuildBar();
  });
}

std::vector<QString> ListEditorPageBase::selectedIds() const {
  std::vector<QString> ids;
  if (!_ids) return ids;
  for (const QString& id : *_ids)
    if (_shownSelection.contains(id)) ids.push_back(id);
  return ids;
}

std::vector<QString> ListEditorPageBase::targetIds() const {
  if (!isSearching()) return selectedIds();
  std::vector<QString> ids;
  for (std::size_t index : _filtered)
    if (_shownSelection.contains((*_ids)[index])) ids.push_back((*_ids)[index]);
  return ids;
}

bool ListEditorPageBase::isSelecting() const { return !_shownSelection.isEmpty(); }

std::optional<std::size_t> ListEditorPageBase::shownCount() const {
  if (!_ids) return std::nullopt;
  return _filtered.size();
}

void ListEditorPageBase::handleSearch(const QString& text) {
  common::SearchQuery next(text.toStdString());
  if (next == _query) return;
  _query = std::move(next);
  reload();
}

void ListEditorPageBase::toggle(const QString& id) {
  QSet<QString> next = selection();
  if (!next.remove(id)) next.insert(id);
  setSelection(std::move(next));
}

void ListEditorPageBase::selectAll() {
  QSet<QString> shown;
  for (std::size_t index : _filtered) shown.insert((*_ids)[index]);
  setSelection(selection() == shown ? QSet<QString>() : shown);
}

QSet<QString> ListEditorPageBase::selection() const {
  if (!_options.selectionKey) return _selectedIds;
  QSet<QString> ids;
  for (const AnyValue& id : _container.read(providers::itemsProvider(*_options.selectionKey)))
    if (id->is_string()) ids.insert(QString::fromStdString(id->get<std::string>()));
  return ids;
}

void ListEditorPageBase::setSelection(QSet<QString> ids) {
  if (_options.selectionKey) {
    std::vector<AnyValue> values;
    for (const QString& id : ids) values.emplace_back(Json(id.toStdString()));
    _container.read(providers::itemsProvider(*_options.selectionKey).notifier())->setState(Set<AnyValue>(std::move(values)));
  } else {
    _selectedIds = std::move(ids);
  }
  selectionChanged();
}

QCoro::Task<> ListEditorPageBase::deleteSelected() {
  QPointer<ListEditorPageBase> self(this);
  const std::vector<QString> target = targetIds();
  if (target.empty()) co_return;
  // Selected items that the search hides stay selected.
  QSet<QString> remaining(_shownSelection);
  for (const QString& id : target) remaining.remove(id);
  const l10n::AppLocalizations& t = listEditorTexts();
  // Made outside the co_await expression: GCC destroys that expression's temporaries twice.
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      t.deleteMultipTip(_options.itemNoun.value_or(_options.title)), {.confirmText = t.delete_(), .destructive = true}, Dialogs::contextOf(this));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  deleteIds(target);
  if (self) self->setSelection(std::move(remaining));
}

void ListEditorPageBase::decorateBar(ScaffoldOptions&, bool) {}

void ListEditorPageBase::rebuildBar() {
  const l10n::AppLocalizations& t = listEditorTexts();
  const bool selecting = isSelecting();
  ScaffoldOptions options{.title = _options.title, .isLoading = _loading};
  if (selecting) {
    const bool anyTarget = !targetIds().empty();
    std::function<void()> remove;
    if (anyTarget) remove = [self = QPointer<ListEditorPageBase>(this)] {
      if (self) async::detach(self->deleteSelected());
    };
    options.selectionActions = {
        brisel::IconButtonData{.glyph = glyphs::trash(), .onPressed = listEditorAction(std::move(remove)), .tooltip = t.delete_()},
        brisel::IconButtonData{.glyph = glyphs::selectAll(),
                               .onPressed = listEditorAction([this] { selectAll(); }),
                               .tooltip = t.selectAll()}};
  } else {
    if (!_addAction) _addAction = new ListEditorAddAction(_options.onAdd, _options.onQuickEdit, _options.addActions);
    options.actionViews = {_addAction};
  }
  options.searchState = _searchState;
  // Reordering happens in sort mode, which a search or a selection leaves aside.
  options.sortable = !_options.dragFromRows && !selecting && !isSearching() && _ids && _ids->size() > 1 &&
                     bool(_options.onReorder);
  decorateBar(options, selecting);
  _scaffold->setOptions(std::move(options));
}

void ListEditorPageBase::bindRow(QWidget* row, std::size_t shown) {
  auto* host = static_cast<RowHost*>(row);
  if (shown >= _filtered.size()) return;
  const std::size_t index = _filtered[shown];
  const QString id = (*_ids)[index];
  RowHost::Key key{.id = id,
                   .selecting = isSelecting(),
                   .selected = _shownSelection.contains(id),
                   .searching = isSearching(),
                   .version = versionAt(index)};
  if (host->key() == key) return;
  const ListEditorRowState state{.selecting = key.selecting,
                                 .selected = key.selected,
                                 .toggle = [self = QPointer<ListEditorPageBase>(this), id] {
                                   if (self) self->toggle(id);
                                 }};
  QWidget* content = buildRow(index, state);
  if (content && _options.withMenus) {
    auto* region = new brisel::ContextMenuRegion;
    region->setEntries(key.selecting ? std::vector<brisel::PopupMenuItem>() : menuItemsAt(index));
    region->setChild(content);
    content = region;
  }
  host->setContent(std::move(key), content);
}

}  // namespace korvel::screens::form
