#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/callback_list.h"
#include "platform/base/subscription.h"

namespace brisel {

using korvel::CallbackList;

// Something whose listeners are told when it changes.
class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  virtual ~ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  korvel::Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
  bool hasListeners() const { return !_listeners.empty(); }

 protected:
  void notifyListeners() { _listeners.call(); }

 private:
  CallbackList<> _listeners;
};

// One value; listeners are told when a different value is set.
template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T value = {}) : _value(std::move(value)) {}

  const T& value() const { return _value; }
  void setValue(T value) {
    if (_value == value) return;
    _value = std::move(value);
    notifyListeners();
  }

 private:
  T _value;
};

}  // namespace brisel
