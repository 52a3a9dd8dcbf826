#pragma once

// The rows of a keyed list that animates inserted and removed rows: new rows enter, removed
// rows leave in place (before the next row that stays), all on one 300 ms controller; a
// change of 51 rows or more replaces the rows without animation. The list view draws the
// rows from here: entering rows follow `entering()`, leaving ones `leaving()`.

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/entry_transitions.h"

namespace brisel {

KORVEL_ENUM(RowPhase, entering, leaving, settled)

// Changes of this many rows or more at once are not animated.
inline constexpr std::size_t kKeyedListAnimationLimit = 51;

template <class T, class Key>
class KeyedAnimatedRows {
 public:
  struct Row {
    Key key;
    T item;
    RowPhase phase = RowPhase::settled;
  };
  using KeyOf = std::function<Key(const T&)>;

  KeyedAnimatedRows(TickerProvider& tickers, const std::vector<T>& items, KeyOf keyOf)
      : _keyOf(std::move(keyOf)),
        _transition(std::make_unique<AnimationController>(tickers, std::chrono::milliseconds(300))),
        _entering(std::make_unique<CurvedAnimation>(*_transition, curves::kEaseOutCubic)),
        _leaving(std::make_unique<CurvedAnimation>(*_transition, curves::kEaseInCubic)) {
    for (const T& item : items) _rows.push_back({_keyOf(item), item, RowPhase::settled});
    _status = _transition->addStatusListener([this](AnimationStatus status) {
      if (status == AnimationStatus::completed) {
        settle();
        changed();
      }
    });
    _ticks = _transition->addListener([this] { changed(); });
  }
  ~KeyedAnimatedRows() {
    _ticks = {};
    _status = {};
    _entering.reset();
    _leaving.reset();
    _transition.reset();
  }

  const std::vector<Row>& rows() const { return _rows; }
  int generation() const { return _generation; }
  bool isAnimating() const { return _transition->isAnimating(); }
  // Eased 0 → 1 for entering rows; leaving rows fade by 1 − leaving().
  double entering() const { return _entering->value(); }
  double leaving() const { return _leaving->value(); }
  // The transition's own value, 0 → 1.
  double progress() const { return _transition->value(); }

  void setItems(const std::vector<T>& items) {
    if (_transition->isAnimating()) {
      _transition->stop();
      settle();
    }
    const auto jump = [&] {
      _rows.clear();
      _rows.reserve(items.size());
      for (const T& item : items) _rows.push_back({_keyOf(item), item, RowPhase::settled});
      ++_generation;
      changed();
    };
    // Under reduced motion the transition would end at the next frame: rows come and go at
    // once, and the list is not laid out twice.
    if (FrameClock::instance().reducedMotion()) return jump();
    std::unordered_set<Key> current;
    current.reserve(_rows.size());
    for (const Row& row : _rows) current.insert(row.key);
    std::unordered_set<Key> fresh;
    fresh.reserve(items.size());
    for (const T& item : items) fresh.insert(_keyOf(item));
    std::size_t changes = 0;
    for (const Key& key : fresh) changes += !current.contains(key);
    for (const Key& key : current) changes += !fresh.contains(key);
    if (changes >= kKeyedListAnimationLimit) return jump();
    std::vector<Row> incoming;
    incoming.reserve(items.size());
    for (const T& item : items) {
      const Key key = _keyOf(item);
      incoming.push_back({key, item, current.contains(key) ? RowPhase::settled : RowPhase::entering});
    }
    std::vector<Row> merged = mergeLeavingEntries(_rows, std::move(incoming), [](const Row& row) { return row.key; });
    bool moving = false;
    for (Row& row : merged) {
      if (!fresh.contains(row.key)) row.phase = RowPhase::leaving;
      moving = moving || row.phase != RowPhase::settled;
    }
    _rows = std::move(merged);
    ++_generation;
    if (moving) {
      _transition->setValue(0);
      _transition->forward();
    }
    changed();
  }

  korvel::Subscription addListener(std::function<void()> listener) { return _changes.add(std::move(listener)); }

 private:
  void settle() {
    std::erase_if(_rows, [](const Row& row) { return row.phase == RowPhase::leaving; });
    for (Row& row : _rows) row.phase = RowPhase::settled;
  }
  void changed() { _changes.call(); }

  KeyOf _keyOf;
  std::vector<Row> _rows;
  int _generation = 0;
  std::unique_ptr<AnimationController> _transition;
  std::unique_ptr<CurvedAnimation> _entering;
  std::unique_ptr<CurvedAnimation> _leaving;
  korvel::Subscription _status;
  korvel::Subscription _ticks;
  CallbackList<> _changes;
};

}  // namespace brisel
