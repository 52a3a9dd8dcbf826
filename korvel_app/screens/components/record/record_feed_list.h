#pragma once

// The scrolling list of live records: newest at the top, rows only in view, each row keyed by
// its record so that its widget and state survive when the ring buffer under it drops old
// records, and its stripe with it.

#include <QMarginsF>
#include <QVariant>
#include <QWidget>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "brisel_ui/lists/brisel_list.h"

namespace korvel::screens {

// Where each key of a feed stands, found through the last shift of the buffer in the common
// case; the full map is built at most once per change of the items, and only when needed.
template <class T, class Key>
class FeedIndex {
 public:
  using Items = std::shared_ptr<const std::vector<T>>;
  using KeyOf = std::function<Key(const T&)>;

  explicit FeedIndex(KeyOf keyOf) : _keyOf(std::move(keyOf)) {}

  const Items& items() const { return _items; }
  std::size_t size() const { return _items ? _items->size() : 0; }
  const T& at(std::size_t index) const { return (*_items)[index]; }
  Key keyAt(std::size_t index) const { return _keyOf(at(index)); }

  // Another list object; the same one changes nothing.
  void setItems(Items items) {
    if (items == _items) return;
    Items old = std::move(_items);
    _items = std::move(items);
    _keyIndex.reset();
    _previousKeys = std::move(_builtKeys);
    _builtKeys.clear();
    _lastTrimmed = 0;
    if (_items && !_items->empty() && old) {
      const Key first = _keyOf(_items->front());
      for (std::size_t p = 0; p < old->size(); ++p) {
        if (_keyOf((*old)[p]) == first) {
          _lastTrimmed = p;
          _totalTrimmed += p;
          return;
        }
      }
    }
    _totalTrimmed = 0;
  }

  // Called as each item is built.
  void built(const Key& key, std::size_t index) { _builtKeys[key] = index; }

  bool isAt(std::optional<std::size_t> index, const Key& key) const {
    return index && *index < size() && _keyOf(at(*index)) == key;
  }

  std::optional<std::size_t> indexOf(const Key& key) {
    if (const auto it = _builtKeys.find(key); it != _builtKeys.end() && isAt(it->second, key)) return it->second;
    if (const auto it = _previousKeys.find(key); it != _previousKeys.end()) {
      if (it->second < _lastTrimmed) return std::nullopt;
      const std::size_t moved = it->second - _lastTrimmed;
      if (isAt(moved, key)) return moved;
    }
    if (!_keyIndex) {
      ++_fullBuilds;
      _keyIndex.emplace();
      for (std::size_t i = 0; i < size(); ++i) (*_keyIndex)[keyAt(i)] = i;
    }
    if (const auto it = _keyIndex->find(key); it != _keyIndex->end()) return it->second;
    return std::nullopt;
  }

  // The stripe of the item at `index`: it stays with the item while old items leave.
  bool odd(std::size_t index) const { return (_totalTrimmed + index) % 2 == 1; }
  std::size_t lastTrimmed() const { return _lastTrimmed; }
  std::size_t totalTrimmed() const { return _totalTrimmed; }
  // How often the full map was built.
  int fullBuilds() const { return _fullBuilds; }

 private:
  KeyOf _keyOf;
  Items _items;
  std::optional<std::unordered_map<Key, std::size_t>> _keyIndex;
  std::unordered_map<Key, std::size_t> _builtKeys;
  std::unordered_map<Key, std::size_t> _previousKeys;
  std::size_t _lastTrimmed = 0;
  std::size_t _totalTrimmed = 0;
  int _fullBuilds = 0;
};

namespace detail {

// The list under a feed, apart from the record type: a kit list whose end is its start, and a
// row holder that keeps its built item while the item, its stripe and its table stay the same.
class FeedListHost : public QWidget {
 public:
  explicit FeedListHost(QWidget* parent);
  brisel::BriselListView& list() const { return *_list; }
  // A row of the list: it takes the size of its content.
  static QWidget* makeRow(QWidget* parent);
  // The content of a row (null for none, or for no row); setting one deletes the old one.
  static QWidget* content(QWidget* row);
  static void setContent(QWidget* row, QWidget* content);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  brisel::BriselListView* _list;
};

}  // namespace detail

// A feed of `T` keyed by `Key` (hashable, comparable). Items are held oldest first and shown
// newest first. Builds only the rows in view, and nothing beyond them until the page's route
// has arrived. `T` with == keeps a row whose item did not change.
template <class T, class Key>
class RecordFeedList final : public detail::FeedListHost {
 public:
  using Items = std::shared_ptr<const std::vector<T>>;
  using KeyOf = std::function<Key(const T&)>;
  using Latest = std::function<T()>;
  using ItemBuilder = std::function<QWidget*(const T& item, bool odd, Latest latest)>;

  RecordFeedList(KeyOf keyOf, ItemBuilder itemBuilder, QWidget* parent = nullptr)
      : FeedListHost(parent), _index(std::move(keyOf)), _itemBuilder(std::move(itemBuilder)) {
    brisel::BriselListView& view = list();
    view.setRowFactory(&FeedListHost::makeRow);
    view.setRowBinder([this](QWidget* row, std::size_t position) { bind(row, position); });
    view.setItemKeys(
        [this](std::size_t position) { return QVariant::fromValue(_index.keyAt(itemAt(position))); },
        [this](const QVariant& key) -> std::optional<std::size_t> {
          const auto index = _index.indexOf(key.value<Key>());
          if (!index) return std::nullopt;
          return _index.size() - 1 - *index;
        });
  }

  void setItems(Items items) {
    if (items == _index.items()) return;
    _index.setItems(std::move(items));
    brisel::BriselListView& view = list();
    view.setItemCount(_index.size());
    view.itemsChanged();
  }
  // When a row's item counts as unchanged, so that its row is kept (by default ==).
  void setSameItem(std::function<bool(const T&, const T&)> same) { _sameItem = std::move(same); }
  // A new item builder (a new table): every row is built again.
  void setItemBuilder(ItemBuilder builder) {
    _itemBuilder = std::move(builder);
    ++_builderGeneration;
    list().itemsChanged();
  }

  const Items& items() const { return _index.items(); }
  std::optional<std::size_t> indexOf(const Key& key) { return _index.indexOf(key); }
  bool isAt(std::optional<std::size_t> index, const Key& key) const { return _index.isAt(index, key); }
  const FeedIndex<T, Key>& index() const { return _index; }
  // The row showing item `index`, null when it is not built.
  QWidget* rowOfItem(std::size_t index) const {
    return index < _index.size() ? content(list().rowOf(_index.size() - 1 - index)) : nullptr;
  }

 private:
  struct Bound {
    Key key;
    bool odd = false;
    int generation = 0;
    std::optional<T> item;
  };

  std::size_t itemAt(std::size_t position) const { return _index.size() - 1 - position; }

  void bind(QWidget* row, std::size_t position) {
    if (position >= _index.size()) return;
    const std::size_t i = itemAt(position);
    const T& item = _index.at(i);
    const Key key = _index.keyAt(i);
    _index.built(key, i);
    const bool odd = _index.odd(i);
    auto bound = _bound.find(row);
    if (bound != _bound.end() && content(row) && bound->second.key == key && bound->second.odd == odd &&
        bound->second.generation == _builderGeneration && sameItem(bound->second.item, item, _sameItem))
      return;
    Latest latest = [this, key, item] {
      const auto now = _index.indexOf(key);
      return now ? _index.at(*now) : item;
    };
    setContent(row, _itemBuilder(item, odd, std::move(latest)));
    Bound next{key, odd, _builderGeneration, std::nullopt};
    if (std::equality_comparable<T> || _sameItem) next.item = item;
    _bound.insert_or_assign(row, std::move(next));
  }

  static bool sameItem(const std::optional<T>& kept, const T& item, const std::function<bool(const T&, const T&)>& same) {
    if (!kept) return false;
    if (same) return same(*kept, item);
    if constexpr (std::equality_comparable<T>)
      return *kept == item;
    else
      return false;
  }

  FeedIndex<T, Key> _index;
  ItemBuilder _itemBuilder;
  std::function<bool(const T&, const T&)> _sameItem;
  int _builderGeneration = 0;
  std::unordered_map<QWidget*, Bound> _bound;
};

}  // namespace korvel::screens
