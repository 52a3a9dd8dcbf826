#pragma once

// The bookkeeping of animated entries: one controller per key that is entering or leaving,
// the keys on their way out, and each key's place in its group. Lists and sections that grow
// and shrink in place build on it.

#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/core/kit_scopes.h"
#include "platform/async/microtask.h"

namespace brisel {

// Old entries merged with new ones so that removed entries stay where they were: each run of
// entries that are not in `fresh` is kept just before the next entry of `old` that stays, and
// a run at the end stays at the end. Entries of `fresh` take the place of old ones with the
// same key.
template <class T, class KeyOf>
std::vector<T> mergeLeavingEntries(const std::vector<T>& old, std::vector<T> fresh, KeyOf keyOf) {
  using Key = std::decay_t<decltype(keyOf(std::declval<const T&>()))>;
  std::unordered_set<Key> freshKeys;
  freshKeys.reserve(fresh.size());
  for (const T& entry : fresh) freshKeys.insert(keyOf(entry));
  std::unordered_map<Key, std::vector<T>> runBefore;
  std::vector<T> pending;
  for (const T& entry : old) {
    Key key = keyOf(entry);
    if (!freshKeys.contains(key)) {
      pending.push_back(entry);
    } else {
      if (!pending.empty()) runBefore[std::move(key)] = std::exchange(pending, {});
    }
  }
  if (runBefore.empty() && pending.empty()) return fresh;
  std::vector<T> merged;
  merged.reserve(fresh.size() + pending.size());
  for (T& entry : fresh) {
    if (auto it = runBefore.find(keyOf(entry)); it != runBefore.end())
      std::move(it->second.begin(), it->second.end(), std::back_inserter(merged));
    merged.push_back(std::move(entry));
  }
  std::move(pending.begin(), pending.end(), std::back_inserter(merged));
  return merged;
}

template <class Key>
class EntryTransitions {
 public:
  using Duration = std::chrono::microseconds;

  EntryTransitions(TickerProvider& owner, std::function<void(const Key&)> onRemoved)
      : _owner(&owner), _onRemoved(std::move(onRemoved)), _alive(std::make_shared<bool>(true)) {}
  ~EntryTransitions() {
    *_alive = false;
    dispose();
  }
  EntryTransitions(const EntryTransitions&) = delete;
  EntryTransitions& operator=(const EntryTransitions&) = delete;

  // The controller of `key`, or null for an entry that has not animated.
  AnimationController* controllerOf(const Key& key) const {
    auto it = _controllers.find(key);
    return it == _controllers.end() ? nullptr : it->second.controller.get();
  }
  bool isLeaving(const Key& key) const { return _leaving.contains(key); }
  std::optional<ItemPosition> positionOf(const Key& key) const {
    auto it = _positions.find(key);
    return it == _positions.end() ? std::nullopt : std::optional(it->second);
  }

  AnimationController& createController(const Key& key, double value) {
    Animated& animated = _controllers[key];
    animated.controller = std::make_unique<AnimationController>(*_owner, Duration(0), value);
    animated.status = animated.controller->addStatusListener([this, key](AnimationStatus status) {
      if (status == AnimationStatus::dismissed) handleDismissed(key);
    });
    return *animated.controller;
  }

  // Starts the way out of `key`; a key already leaving is left alone.
  void leave(const Key& key, Duration duration) {
    if (!_leaving.insert(key).second) return;
    AnimationController* controller = controllerOf(key);
    if (!controller) controller = &createController(key, 1);
    controller->setDuration(duration);
    controller->reverse();
  }

  // Starts the way in of `key`, from where it stands when it was leaving.
  void enter(const Key& key, Duration duration) {
    _leaving.erase(key);
    AnimationController* controller = controllerOf(key);
    if (!controller) controller = &createController(key, 0);
    controller->setDuration(duration);
    controller->forward();
  }

  // `fresh` replaces what is shown: keys missing from it leave, new or returning keys enter,
  // and the result keeps leaving entries in place until they are gone.
  template <class T, class KeyOf>
  std::vector<T> apply(const std::vector<T>& shown, const std::vector<T>& fresh, KeyOf keyOf, Duration duration) {
    std::set<Key> freshKeys;
    for (const T& entry : fresh) freshKeys.insert(keyOf(entry));
    std::set<Key> oldKeys;
    for (const T& entry : shown)
      if (!isLeaving(keyOf(entry))) oldKeys.insert(keyOf(entry));
    for (const Key& key : oldKeys)
      if (!freshKeys.contains(key)) leave(key, duration);
    for (const T& entry : fresh)
      if (!oldKeys.contains(keyOf(entry))) enter(keyOf(entry), duration);
    return mergeLeavingEntries(shown, fresh, keyOf);
  }

  // Places in the group of the keys that are not leaving, `trailing` rows following them;
  // leaving keys keep their last place.
  void update(const std::vector<Key>& keys, int trailing = 0) {
    std::size_t n = 0;
    for (const Key& key : keys)
      if (!isLeaving(key)) ++n;
    std::size_t i = 0;
    for (const Key& key : keys) {
      if (isLeaving(key)) continue;
      _positions[key] = itemPositionOf(i, std::size_t(trailing) + n);
      ++i;
    }
  }

  // Releases every controller.
  void dispose() {
    _controllers.clear();
    _leaving.clear();
  }

 private:
  struct Animated {
    std::unique_ptr<AnimationController> controller;
    korvel::Subscription status;
  };

  void handleDismissed(const Key& key) {
    if (!_leaving.erase(key)) return;
    auto it = _controllers.find(key);
    if (it == _controllers.end()) return;
    // The controller is telling its listeners: it goes after they are done.
    auto gone = std::make_shared<Animated>(std::move(it->second));
    _controllers.erase(it);
    korvel::async::scheduleMicrotask([this, gone, key, alive = _alive] {
      gone->status = {};
      gone->controller.reset();
      if (!*alive) return;
      _positions.erase(key);
      if (_onRemoved) _onRemoved(key);
    });
  }

  TickerProvider* _owner;
  std::function<void(const Key&)> _onRemoved;
  std::map<Key, Animated> _controllers;
  std::set<Key> _leaving;
  std::map<Key, ItemPosition> _positions;
  std::shared_ptr<bool> _alive;
};

}  // namespace brisel
