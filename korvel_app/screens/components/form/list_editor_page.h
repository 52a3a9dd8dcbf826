#pragma once

// The page on which editors manage a list that lives elsewhere (in the database, in a
// profile): search, selection with select all and delete, an add control with its menu, and
// reordering in the bar's sort mode (by drag, or from the keyboard on a row's handle). The page
// owns no items: it reads them, and every change goes to the caller's callbacks, which write
// the data; the page follows what it reads. Pages may instead let rows be dragged from
// anywhere on them. ListEditorAddAction, its add control, is also placed by the list and map
// edit views.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brisel_ui/overlays/popup_menu_model.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/common/search_query.h"
#include "platform/container/widget_watcher.h"

namespace brisel {
class BriselReorderableListView;
class ScopeWatcher;
class PopupAnchor;
}  // namespace brisel

namespace korvel::screens {
class Scaffold;
struct ScaffoldOptions;
struct AppBarSearchState;
}  // namespace korvel::screens

namespace korvel::screens::form {

// The add control: a circled-plus "Add" button; with a quick edit or further actions the button
// opens a menu of "Add" (when there is an add action), those actions in order, then "Quick edit".
class ListEditorAddAction : public QWidget {
 public:
  ListEditorAddAction(std::function<void()> onAdd, std::function<void()> onQuickEdit,
                      std::vector<brisel::PopupMenuItem> addActions, QWidget* parent = nullptr);

  // The menu's entries; empty for the single button.
  const std::vector<brisel::PopupMenuItem>& menuEntries() const { return _entries; }
  brisel::PopupAnchor* anchor() const { return _anchor; }
  QWidget* button() const { return _button; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<brisel::PopupMenuItem> _entries;
  brisel::PopupAnchor* _anchor = nullptr;
  QWidget* _button = nullptr;
};

// What a row is built with: whether any item is selected, whether this one is, and the flip
// of its selection.
struct ListEditorRowState {
  bool selecting = false;
  bool selected = false;
  std::function<void()> toggle;
};

// The page over items it reaches by index; ListEditorPage below gives them typed.
class ListEditorPageBase : public QWidget {
 public:
  struct Options {
    QString title;
    std::function<void(int from, int to)> onReorder;
    std::function<void()> onAdd;
    std::function<void()> onQuickEdit;
    std::vector<brisel::PopupMenuItem> addActions;
    QString emptyText;
    // Under the empty state's title.
    std::optional<QString> emptyMessage;
    brisel::NullStatusIllustration emptyIllustration = brisel::NullStatusIllustration::data;
    // Makes the empty state's action (under its texts); none without it.
    std::function<QWidget*()> emptyAction;
    // The body stays blank while the items load, rather than showing the loading indicator.
    bool blankWhileLoading = false;
    // Rows are reordered by a drag from anywhere on them while nothing is searched, rather
    // than in the bar's sort mode.
    bool dragFromRows = false;
    // A note under the rows.
    std::optional<QString> footer;
    std::optional<double> itemExtent;
    bool searchable = false;
    // Rows offer context menus.
    bool withMenus = false;
    // The bar shows the page busy while it answers true; read through the watcher.
    std::function<bool(container::WidgetWatcher&)> loadingOf;
    // What the delete question calls the items; the title when none.
    std::optional<QString> itemNoun;
    // With a key, the selection lives in the items family under it (so that it outlives a
    // rebuild and the page's handlers share it), and the rows follow it from there.
    std::optional<std::string> selectionKey;
  };

  ~ListEditorPageBase() override;

  Scaffold* scaffold() const { return _scaffold; }
  brisel::BriselReorderableListView* list() const { return _list; }
  brisel::NullStatusSwitcher* status() const { return _status; }
  ListEditorAddAction* addAction() const { return _addAction; }

  // The ids of the selected items that are in the list; those of the shown ones.
  std::vector<QString> selectedIds() const;
  std::vector<QString> targetIds() const;
  bool isSelecting() const;
  bool isSearching() const { return _options.searchable && _query.isNotEmpty(); }
  // The items shown (after the search), or none while loading.
  std::optional<std::size_t> shownCount() const;
  // The list position of the item shown at `shown`.
  std::size_t itemIndexOfShown(std::size_t shown) const { return _filtered[shown]; }

  void handleSearch(const QString& text);
  void toggle(const QString& id);
  // The shown items: all selected already → none; else exactly these.
  virtual void selectAll();
  // Asks, then deletes the shown selected items; the hidden selected ones stay selected.
  QCoro::Task<> deleteSelected();
  // Reads the items again and redraws.
  void refresh();

 protected:
  ListEditorPageBase(container::ProviderContainer& container, Options options, QWidget* parent);
  // Called by the subclass at the end of its constructor.
  void build();

  struct Loaded {
    std::optional<std::size_t> count;
    // The items are not those of the last read: every row is built again.
    bool changed = true;
  };
  // Reads the items through the watcher; none while loading.
  virtual Loaded loadItems(container::WidgetWatcher& watcher) = 0;
  virtual QString idAt(std::size_t index) const = 0;
  // Changes when the item shows something else: its row is built again. By default every read
  // that changed the items changes every version.
  virtual std::uint64_t versionAt(std::size_t) const { return _revision; }
  // The item's search text: its texts joined by "\n", lower-cased.
  virtual std::string searchTextAt(std::size_t) { return {}; }
  virtual QWidget* buildRow(std::size_t index, const ListEditorRowState& state) = 0;
  virtual std::vector<brisel::PopupMenuItem> menuItemsAt(std::size_t) { return {}; }
  virtual void deleteIds(const std::vector<QString>& ids) = 0;
  // The bar as this page has it; the edit views add their own actions.
  virtual void decorateBar(ScaffoldOptions& options, bool selecting);
  // Where the selection lives: the items family under the selection key, else the page's own set.
  virtual QSet<QString> selection() const;
  virtual void setSelection(QSet<QString> ids);
  // The selection changed elsewhere: the rows and the bar follow.
  void selectionChanged();
  // The items were reordered to follow the list's own move: the rows are not told.
  void itemsMoved();

  void resizeEvent(QResizeEvent* event) override;

  const Options& options() const { return _options; }
  container::WidgetWatcher& watcher() const { return *_watcher; }
  container::ProviderContainer& providerContainer() const { return _container; }

 private:
  class RowHost;
  void reload();
  void scheduleSync();
  void rebuildBar();
  void bindRow(QWidget* row, std::size_t shown);
  QWidget* wrapRow(std::size_t index, bool searching, QWidget* content);

  container::ProviderContainer& _container;
  Options _options;
  common::SearchQuery _query;
  QSet<QString> _selectedIds;
  // The selected ids that are in the list.
  QSet<QString> _shownSelection;
  std::shared_ptr<const AppBarSearchState> _searchState;
  std::optional<std::vector<QString>> _ids;
  std::vector<std::size_t> _filtered;
  std::uint64_t _revision = 0;
  bool _loading = false;
  bool _syncScheduled = false;
  bool _rowsStale = false;
  container::WidgetWatcher* _watcher = nullptr;
  brisel::ScopeWatcher* _insets = nullptr;
  Scaffold* _scaffold = nullptr;
  brisel::NullStatusSwitcher* _status = nullptr;
  brisel::BriselReorderableListView* _list = nullptr;
  QPointer<ListEditorAddAction> _addAction;
};

namespace detail {
inline QString listEditorKeyText(const QString& key) { return key; }
inline QString listEditorKeyText(const std::string& key) { return QString::fromStdString(key); }
template <std::integral K>
QString listEditorKeyText(K key) {
  return QString::number(key);
}
}  // namespace detail

// The versions of a list's items by id: an item equal to the one its id had keeps its version,
// so that a row that only moved keeps its content.
template <class T>
class ListItemVersions {
 public:
  std::uint64_t versionOf(const std::string& id, const T& item) {
    if constexpr (std::equality_comparable<T>) {
      const auto known = _known.find(id);
      if (known != _known.end() && known->second.first == item) return known->second.second;
      _known.insert_or_assign(id, std::pair<T, std::uint64_t>(item, ++_next));
    } else {
      ++_next;
    }
    return _next;
  }

 private:
  std::unordered_map<std::string, std::pair<T, std::uint64_t>> _known;
  std::uint64_t _next = 0;
};

// The typed page: items of T, identified by K (an integer or a text).
template <class T, class K>
class ListEditorPage final : public ListEditorPageBase {
 public:
  struct Fields {
    QString title;
    // The items, or none while loading; read through the watcher, so the page follows them.
    std::function<std::optional<std::vector<T>>(container::WidgetWatcher&)> itemsOf;
    std::function<QWidget*(const T& item, std::size_t index, const ListEditorRowState& state)> itemBuilder;
    std::function<void(int from, int to)> onReorder;
    std::function<void()> onAdd;
    std::function<void()> onQuickEdit;
    std::vector<brisel::PopupMenuItem> addActions;
    QString emptyText;
    brisel::NullStatusIllustration emptyIllustration = brisel::NullStatusIllustration::data;
    std::optional<double> itemExtent;
    std::function<K(const T&)> idOf;
    std::function<void(const std::vector<K>& ids)> onDelete;
    // Without it the page has no search.
    std::function<std::vector<std::optional<std::string>>(const T&)> searchTextsOf;
    // With it rows have context menus.
    std::function<std::vector<brisel::PopupMenuItem>(const T&)> menuItemsOf;
    std::function<bool(container::WidgetWatcher&)> loadingOf;
  };

  ListEditorPage(container::ProviderContainer& container, Fields fields, QWidget* parent = nullptr)
      : ListEditorPageBase(container,
                           Options{.title = fields.title,
                                   .onReorder = fields.onReorder,
                                   .onAdd = fields.onAdd,
                                   .onQuickEdit = fields.onQuickEdit,
                                   .addActions = fields.addActions,
                                   .emptyText = fields.emptyText,
                                   .emptyIllustration = fields.emptyIllustration,
                                   .itemExtent = fields.itemExtent,
                                   .searchable = bool(fields.searchTextsOf),
                                   .withMenus = bool(fields.menuItemsOf),
                                   .loadingOf = fields.loadingOf},
                           parent),
        _fields(std::move(fields)) {
    build();
  }

  const std::vector<T>& items() const { return _items; }

 protected:
  Loaded loadItems(container::WidgetWatcher& watcher) override {
    std::optional<std::vector<T>> next = _fields.itemsOf ? _fields.itemsOf(watcher) : std::nullopt;
    if (!next) {
      _items.clear();
      _keys.clear();
      return {.count = std::nullopt, .changed = true};
    }
    bool changed = true;
    if constexpr (std::equality_comparable<T>) changed = *next != _items;
    _items = std::move(*next);
    if (changed) {
      _keys.clear();
      _versions.clear();
      for (const T& item : _items) {
        _keys.push_back(_fields.idOf(item));
        _versions.push_back(_itemVersions.versionOf(detail::listEditorKeyText(_keys.back()).toStdString(), item));
      }
    }
    return {.count = _items.size(), .changed = changed};
  }
  QString idAt(std::size_t index) const override { return detail::listEditorKeyText(_keys[index]); }
  std::uint64_t versionAt(std::size_t index) const override { return _versions[index]; }
  std::string searchTextAt(std::size_t index) override {
    // Computed once per item: an item whose value changed is computed anew.
    const std::string id = idAt(index).toStdString();
    if constexpr (std::equality_comparable<T>) {
      const auto cached = _searchTexts.find(id);
      if (cached != _searchTexts.end() && cached->second.item == _items[index]) return cached->second.text;
    }
    std::string joined = common::SearchQuery::prepare(_fields.searchTextsOf(_items[index]));
    _searchTexts.insert_or_assign(id, Cached{_items[index], joined});
    return joined;
  }
  QWidget* buildRow(std::size_t index, const ListEditorRowState& state) override {
    return _fields.itemBuilder ? _fields.itemBuilder(_items[index], index, state) : nullptr;
  }
  std::vector<brisel::PopupMenuItem> menuItemsAt(std::size_t index) override {
    return _fields.menuItemsOf ? _fields.menuItemsOf(_items[index]) : std::vector<brisel::PopupMenuItem>();
  }
  void deleteIds(const std::vector<QString>& ids) override {
    if (!_fields.onDelete) return;
    const QSet<QString> wanted(ids.begin(), ids.end());
    std::vector<K> keys;
    for (const K& key : _keys)
      if (wanted.contains(detail::listEditorKeyText(key))) keys.push_back(key);
    _fields.onDelete(keys);
  }

 private:
  struct Cached {
    T item;
    std::string text;
  };
  Fields _fields;
  std::vector<T> _items;
  std::vector<K> _keys;
  std::vector<std::uint64_t> _versions;
  ListItemVersions<T> _itemVersions;
  std::unordered_map<std::string, Cached> _searchTexts;
};

}  // namespace korvel::screens::form
