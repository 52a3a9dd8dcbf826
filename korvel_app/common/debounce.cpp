#include "korvel_app/common/debounce.h"

#include "korvel_app/common/print.h"

namespace korvel::common {
namespace {

void logFailure(const std::string& tagText, const std::exception_ptr& error) {
  commonPrint().log("Scheduled task " + tagText + " failed: " + describeError(error), LogLevel::warning);
}

// Started and dropped: its frame keeps `func` (and whatever it captured) alive until the
// task it returned has ended.
QCoro::Task<> watchScheduled(std::string tagText, std::function<QCoro::Task<>()> func) {
  try {
    co_await func();
  } catch (...) {
    logFailure(tagText, std::current_exception());
  }
}

}  // namespace

void runScheduledTask(const TaskTag& tag, ScheduledFunction func) {
  if (auto* plain = std::get_if<std::function<void()>>(&func)) {
    try {
      (*plain)();
    } catch (...) {
      logFailure(tag.text(), std::current_exception());
    }
    return;
  }
  watchScheduled(tag.text(), std::get<std::function<QCoro::Task<>()>>(std::move(func)));
}

Debouncer::Debouncer(async::Clock& clock) : _clock(clock) {}

Debouncer::~Debouncer() = default;

void Debouncer::_call(TaskTag tag, ScheduledFunction func, async::Clock::Duration delay) {
  Pending& pending = _pending[tag];
  // Replacing the subscription stops the earlier timer.
  pending.timer = _clock.startTimer(delay, [this, tag] { _fire(tag); });
  pending.func = std::move(func);
}

void Debouncer::_fire(const TaskTag& tag) {
  auto node = _pending.extract(tag);
  if (node.empty()) return;
  // Taken out first, so that the function may call under its own tag again.
  runScheduledTask(tag, std::move(node.mapped().func));
}

void Debouncer::cancel(const TaskTag& tag) { _pending.erase(tag); }

Throttler::Throttler(async::Clock& clock) : _clock(clock) {}

Throttler::~Throttler() = default;

bool Throttler::_call(TaskTag tag, ScheduledFunction func, async::Clock::Duration window, bool fire) {
  if (_windows.contains(tag)) return true;
  if (fire) {
    // The window opens before the function runs, so that a call from inside it is dropped.
    _windows[tag] = _clock.startTimer(window, [this, tag] { _windows.erase(tag); });
    runScheduledTask(tag, std::move(func));
  } else {
    _windows[tag] = _clock.startTimer(window, [this, tag, func = std::move(func)]() mutable {
      runScheduledTask(tag, std::move(func));
      _windows.erase(tag);
    });
  }
  return false;
}

Debouncer& debouncer() {
  static auto* instance = new Debouncer();
  return *instance;
}

Throttler& throttler() {
  static auto* instance = new Throttler();
  return *instance;
}

}  // namespace korvel::common
