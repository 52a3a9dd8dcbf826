#pragma once

// Coalescing of bursts: the debouncer runs the last call of a burst once the calls under its
// tag have paused; the throttler lets one call per tag through in each time window. Both run
// on the event loop and never let the failure of a scheduled function escape: it is logged at
// warning level.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/records/record.h"

namespace korvel::common {

// A tag under which calls are coalesced: any value with value equality, a std::hash and a
// text form (an enumeration value, a text, a record). Tags of different types are never equal.
class TaskTag {
 public:
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, TaskTag>) && std::equality_comparable<std::remove_cvref_t<T>> &&
            requires(const std::remove_cvref_t<T>& v) { std::hash<std::remove_cvref_t<T>>{}(v); }
  TaskTag(T&& value)  // NOLINT: any such value is a tag
      : _value(std::make_shared<const Holder<std::remove_cvref_t<T>>>(std::forward<T>(value))),
        _hash(_value->hash()),
        _text(_value->text()) {}
  TaskTag(const char* text) : TaskTag(std::string(text)) {}  // NOLINT

  // A member, not a friend: a friend would offer its converting overload to every comparison
  // that merely involves TaskTag (iterators of maps keyed by it), which recurses.
  bool operator==(const TaskTag& other) const {
    return _hash == other._hash && _value->type() == other._value->type() && _value->equals(*other._value);
  }
  std::size_t hash() const { return _hash; }
  // How log lines name the tag ("FunctionTag.applyProfile" for an enumeration value).
  const std::string& text() const { return _text; }

 private:
  struct Value {
    virtual ~Value() = default;
    virtual const std::type_info& type() const = 0;
    virtual bool equals(const Value& other) const = 0;
    virtual std::size_t hash() const = 0;
    virtual std::string text() const = 0;
  };
  template <class T>
  struct Holder final : Value {
    template <class U>
    explicit Holder(U&& v) : value(std::forward<U>(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    bool equals(const Value& other) const override { return value == static_cast<const Holder&>(other).value; }
    std::size_t hash() const override { return std::hash<T>{}(value); }
    std::string text() const override { return records::textOf(value); }
    T value;
  };

  std::shared_ptr<const Value> _value;
  std::size_t _hash;
  std::string _text;
};

struct TaskTagHash {
  std::size_t operator()(const TaskTag& tag) const { return tag.hash(); }
};

// A function the coalescers run: a plain one, or an asynchronous one whose later failure is
// caught as well.
using ScheduledFunction = std::variant<std::function<void()>, std::function<QCoro::Task<>()>>;

template <class F>
ScheduledFunction makeScheduledFunction(F&& func) {
  using R = std::invoke_result_t<std::decay_t<F>&>;
  if constexpr (std::is_same_v<R, QCoro::Task<>>) {
    return std::function<QCoro::Task<>()>(std::forward<F>(func));
  } else {
    static_assert(std::is_void_v<R>, "a scheduled function returns nothing or QCoro::Task<>");
    return std::function<void()>(std::forward<F>(func));
  }
}

// Runs `func`. A failure, at once or later through its task, is logged at warning level as
// "Scheduled task <tag> failed: <description>" and goes no further.
void runScheduledTask(const TaskTag& tag, ScheduledFunction func);

// Runs the last call made under a tag once no further call has come for that call's delay.
class Debouncer {
 public:
  static constexpr async::Clock::Duration kDefaultDelay = std::chrono::milliseconds(600);

  explicit Debouncer(async::Clock& clock = async::Clock::system());
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Replaces what is pending under `tag` and restarts its delay (600 ms when none is given).
  // The function carries its own arguments.
  template <class F>
  void call(TaskTag tag, F&& func, std::optional<async::Clock::Duration> delay = std::nullopt) {
    _call(std::move(tag), makeScheduledFunction(std::forward<F>(func)), delay.value_or(kDefaultDelay));
  }
  // Drops what is pending under `tag`; nothing runs.
  void cancel(const TaskTag& tag);

 private:
  struct Pending {
    Subscription timer;
    ScheduledFunction func;
  };

  void _call(TaskTag tag, ScheduledFunction func, async::Clock::Duration delay);
  void _fire(const TaskTag& tag);

  async::Clock& _clock;
  std::unordered_map<TaskTag, Pending, TaskTagHash> _pending;
};

// Lets at most one call per tag through in each window; calls while the window is open are
// dropped, not postponed.
class Throttler {
 public:
  explicit Throttler(async::Clock& clock = async::Clock::system());
  ~Throttler();
  Throttler(const Throttler&) = delete;
  Throttler& operator=(const Throttler&) = delete;

  // True when the call was dropped. With `fire` the function runs at once and opens the
  // window; without it the function runs when the window ends.
  template <class F>
  bool call(TaskTag tag, F&& func, async::Clock::Duration window, bool fire = false) {
    return _call(std::move(tag), makeScheduledFunction(std::forward<F>(func)), window, fire);
  }

 private:
  bool _call(TaskTag tag, ScheduledFunction func, async::Clock::Duration window, bool fire);

  async::Clock& _clock;
  std::unordered_map<TaskTag, Subscription, TaskTagHash> _windows;
};

// The process-wide coalescers on the system clock, created on first use.
Debouncer& debouncer();
Throttler& throttler();

}  // namespace korvel::common
