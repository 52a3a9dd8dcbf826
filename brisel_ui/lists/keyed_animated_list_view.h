#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <vector>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/keyed_animated_list.h"

namespace brisel {

namespace detail {

// The list view under a keyed list: one row per entry, found again by the entry's id when the
// entries change, so that a row keeps its widget while its key stays. Entering and leaving rows
// are drawn as pictures at their animated height and opacity; every row that moved slides from
// where it was drawn over 300 ms, by moving its widget alone.
class KeyedListView : public BriselListView {
 public:
  struct Entry {
    std::uint64_t id;
    RowPhase phase;
  };

  explicit KeyedListView(QWidget* parent);
  ~KeyedListView() override;

  // A separator under every row but the last, made once per row; it enters, leaves and slides
  // with its row.
  void setSeparator(std::function<QWidget*()> makeSeparator);

  // The slide offset a row widget (made by the list's owner) is drawn with now.
  double slideOffsetOf(const QWidget* row) const;
  // The height a row's slot takes now; 0 for a row that is not live.
  double shownHeightOf(const QWidget* row) const;
  // The separator under a live row, or null.
  QWidget* separatorOf(const QWidget* row) const;

 protected:
  // A new generation of entries: rows follow their ids and moved rows start sliding.
  // `entering` and `leaving` are the height factors of entering and leaving rows.
  void showEntries(std::vector<Entry> entries, double entering, double leaving);
  // The same entries, further along their enter and leave animations.
  void setProgress(double entering, double leaving);
  // The live row of an entry, or null.
  QWidget* rowOfId(std::uint64_t id) const;
  // Makes the row widget of the entry at `index`.
  virtual QWidget* buildRow(std::size_t index) = 0;
  TickerProvider& tickers() const;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace detail

// A virtual vertical list replaced wholesale by its owner: rows with new keys grow and fade in,
// rows whose key went shrink and fade out in place, moved rows slide to their new places; a
// change of 51 rows or more is applied at once. Only the rows in view (and the cache area) are
// built; a row widget is made by `build` when its key comes into view and kept while that key
// keeps a live row.
template <class T, class Key>
class KeyedAnimatedList final : public detail::KeyedListView {
 public:
  using KeyOf = std::function<Key(const T&)>;
  using Build = std::function<QWidget*(const T&)>;

  KeyedAnimatedList(const std::vector<T>& items, KeyOf keyOf, Build build, QWidget* parent = nullptr)
      : KeyedListView(parent),
        _build(std::move(build)),
        _rows(std::make_unique<KeyedAnimatedRows<T, Key>>(tickers(), items, std::move(keyOf))) {
    _changes = _rows->addListener([this] { refresh(); });
    refresh();
  }
  ~KeyedAnimatedList() override {
    _changes = {};
    _rows.reset();
  }

  void setItems(const std::vector<T>& items) { _rows->setItems(items); }
  const KeyedAnimatedRows<T, Key>& model() const { return *_rows; }
  // The live row of a key, or null.
  QWidget* rowWidget(const Key& key) const {
    const auto it = _ids.find(key);
    return it == _ids.end() ? nullptr : rowOfId(it->second.id);
  }

 private:
  QWidget* buildRow(std::size_t index) override { return _build(_rows->rows()[index].item); }

  void refresh() {
    // The same generation still running only moves on; a settled one drops its leaving rows.
    const bool settledNow = _moving && !_rows->isAnimating();
    if (_generation == _rows->generation() && !settledNow) {
      setProgress(_rows->entering(), leavingFactor());
      return;
    }
    _generation = _rows->generation();
    _moving = false;
    // The ids are kept in place and stamped with the pass that saw them last: a key is copied
    // only when it first comes, which matters for lists of thousands.
    ++_pass;
    _ids.reserve(_rows->rows().size());
    std::vector<Entry> entries;
    entries.reserve(_rows->rows().size());
    for (const auto& row : _rows->rows()) {
      auto [it, fresh] = _ids.try_emplace(row.key, Seen{_nextId, _pass});
      if (fresh) ++_nextId;
      it->second.pass = _pass;
      entries.push_back({it->second.id, row.phase});
      _moving = _moving || row.phase != RowPhase::settled;
    }
    std::erase_if(_ids, [this](const auto& entry) { return entry.second.pass != _pass; });
    showEntries(std::move(entries), _rows->entering(), leavingFactor());
  }
  // Leaving rows shrink along the reversed run through ease-in-cubic.
  double leavingFactor() const { return curves::kEaseInCubic.transform(1 - _rows->progress()); }

  Build _build;
  std::unique_ptr<KeyedAnimatedRows<T, Key>> _rows;
  struct Seen {
    std::uint64_t id;
    std::uint64_t pass;
  };
  std::unordered_map<Key, Seen> _ids;
  std::uint64_t _nextId = 1;
  std::uint64_t _pass = 0;
  int _generation = -1;
  bool _moving = false;
  korvel::Subscription _changes;
};

}  // namespace brisel
