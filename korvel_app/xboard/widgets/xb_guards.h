#pragma once

// What every panel page shares besides its look: the cool-down after a manual refresh, and the
// one re-read of a read that failed while the network was down, once it comes back.

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

// A 60-second cool-down after a manual refresh on a monotonic clock, counted down once a
// second into `secondsLeft` (the value the host shows); `repaint` runs on each change.
// Runs its action once, in a later turn of the event loop, however often it is asked before then:
// one rebuild a turn, and never under the handler of a press on what the rebuild replaces.
class XbOncePerTurn {
 public:
  XbOncePerTurn(QObject* context, std::function<void()> action);
  void request();

 private:
  QObject* _context;
  std::function<void()> _action;
  bool _queued = false;
};

class XbRefreshThrottleGuard {
 public:
  static constexpr int kWindowSeconds = 60;

  explicit XbRefreshThrottleGuard(std::function<void()> repaint = {},
                                  async::Clock& clock = async::Clock::system());
  virtual ~XbRefreshThrottleGuard();

  void startThrottle();
  // The shown seconds from the stopwatch now, counting down again while any are left.
  void scheduleCountdown();
  // 0 without a start; else 60 − the whole seconds elapsed, 0 after 59.
  int throttleSecondsLeft() const;
  bool isThrottled() const { return throttleSecondsLeft() > 0; }
  // Back to free at once (on a change of the login), without a repaint.
  void resetThrottle();
  int secondsLeft() const { return _seconds; }
  bool isCountingDown() const { return _tick.active(); }

 private:
  void _armTick();

  std::function<void()> _repaint;
  async::Clock* _clock;
  std::optional<async::Stopwatch> _stopwatch;
  Subscription _tick;
  int _seconds = 0;
};

// Lets one action run at a time. `changed` hears each change of the flag.
class XbSubmitGuard {
 public:
  explicit XbSubmitGuard(std::function<void()> changed = {});
  // The owner went away: an action still running no longer touches it.
  ~XbSubmitGuard();
  XbSubmitGuard(const XbSubmitGuard&) = delete;
  XbSubmitGuard& operator=(const XbSubmitGuard&) = delete;

  bool submitting() const { return _state->submitting; }

  // The action's result, or none at once while another action runs. An exception of the
  // action clears the flag and goes on to the caller.
  template <class T>
  QCoro::Task<std::optional<T>> runGuarded(std::function<QCoro::Task<T>()> action) {
    return guarded(_state, std::move(action));
  }
  // Whether the action ran.
  QCoro::Task<bool> runGuarded(std::function<QCoro::Task<void>()> action);

 private:
  struct State {
    bool submitting = false;
    bool mounted = true;
    std::function<void()> changed;
    void set(bool value) {
      if (!mounted) return;
      submitting = value;
      if (changed) changed();
    }
  };
  template <class T>
  static QCoro::Task<std::optional<T>> guarded(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> action) {
    if (state->submitting) co_return std::nullopt;
    state->set(true);
    std::optional<T> result;
    std::exception_ptr failure;
    try {
      result = co_await action();
    } catch (...) {
      failure = std::current_exception();
    }
    state->set(false);
    if (failure) std::rethrow_exception(failure);
    co_return result;
  }

  std::shared_ptr<State> _state;
};

// Whether a failed read may be read again by itself: a server failure of status 500, 502, 503
// or 504, a network failure, or a time-out.
bool isTransientPanelError(const std::exception_ptr& error);

// The count that grows each time the panel sees the network come back; none until it is first
// set. A small source of its own until the panel's provider stands in for it.
class XbRecoverySource {
 public:
  using Listener = std::function<void(std::optional<int> previous, int next)>;
  // Held by its base as often as not: a panel source must end its own subscription.
  virtual ~XbRecoverySource() = default;
  std::optional<int> value() const { return _value; }
  void set(int value);
  Subscription listen(Listener listener);

 private:
  std::optional<int> _value;
  std::map<int, Listener> _listeners;
  int _nextId = 0;
};

// The panel's network recovery count of `container` as a source, seen from the count it holds
// when made: only a later rise is a recovery.
class XbPanelRecoverySource : public XbRecoverySource {
 public:
  explicit XbPanelRecoverySource(container::ProviderContainer& container);

 private:
  Subscription _count;
};

// What the application last reported of its lifecycle: none yet, resumed, or in the background.
class XbAppLifecycle {
 public:
  enum class State { resumed, background };
  using Listener = std::function<void(State)>;
  static XbAppLifecycle& shared();
  std::optional<State> state() const { return _state; }
  // Records the state and tells the listeners of a change.
  void report(State state);
  // None yet, or resumed.
  bool allowsReads() const { return !_state || *_state == State::resumed; }
  Subscription listen(Listener listener);

 private:
  std::optional<State> _state;
  std::map<int, Listener> _listeners;
  int _nextId = 0;
};

// Calls `onRecover` when the recovery count grows while the page of `context` may act: it was
// visible when this was called and `active`, is still alive, its route is still the current one
// and the application is not in the background. Lives as long as the subscription.
Subscription listenNetworkReadRecovery(QWidget* context, XbRecoverySource& source, std::function<void()> onRecover,
                                       bool active = true, XbAppLifecycle& lifecycle = XbAppLifecycle::shared());

// Waits for `pending` (its failure ignored), then runs `action` only while `page` lives, `current`
// holds, its route is current, it is visible and the application is in the foreground.
QCoro::Task<void> runWhenPageVisible(QWidget* page, std::function<bool()> current,
                                     std::optional<QCoro::Task<void>> pending, std::function<QCoro::Task<void>()> action,
                                     XbAppLifecycle& lifecycle = XbAppLifecycle::shared());

// A page's asynchronous read as recovery sees it: loading, or settled with or without a failure.
struct XbReadState {
  bool loading = false;
  std::exception_ptr error;
};
using XbPendingRead = std::shared_ptr<async::Completer<void>>;

struct XbAsyncReadRecovery {
  // The read's state now.
  std::function<XbReadState()> read;
  // The read under way (the same object while the same read runs).
  std::function<XbPendingRead()> pending;
  // Starts the read again.
  std::function<void()> retry;
  // Whether the page still wants this read; always, when absent.
  std::function<bool()> current;
};

// Recovery for a page whose data is an asynchronous read: a failed transient read is read
// again once; a read still loading is waited for, and retried once only when it then fails and
// no newer read has started.
Subscription listenAsyncReadRecovery(QWidget* context, XbRecoverySource& source, XbAsyncReadRecovery recovery,
                                     XbAppLifecycle& lifecycle = XbAppLifecycle::shared());

}  // namespace korvel::xboard
