#include "korvel_app/xboard/widgets/xb_guards.h"

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"

namespace korvel::xboard {

XbOncePerTurn::XbOncePerTurn(QObject* context, std::function<void()> action)
    : _context(context), _action(std::move(action)) {}

void XbOncePerTurn::request() {
  if (_queued) return;
  _queued = true;
  // The context owns this object: a turn that comes after it is gone runs nothing.
  QMetaObject::invokeMethod(
      _context,
      [this] {
        _queued = false;
        _action();
      },
      Qt::QueuedConnection);
}

XbRefreshThrottleGuard::XbRefreshThrottleGuard(std::function<void()> repaint, async::Clock& clock)
    : _repaint(std::move(repaint)), _clock(&clock) {}

XbRefreshThrottleGuard::~XbRefreshThrottleGuard() { _tick = {}; }

void XbRefreshThrottleGuard::startThrottle() {
  _stopwatch.emplace(*_clock);
  scheduleCountdown();
}

void XbRefreshThrottleGuard::scheduleCountdown() {
  _tick = {};
  _seconds = throttleSecondsLeft();
  if (_seconds > 0) _armTick();
}

int XbRefreshThrottleGuard::throttleSecondsLeft() const {
  if (!_stopwatch) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(_stopwatch->elapsed()).count();
  return elapsed > kWindowSeconds - 1 ? 0 : kWindowSeconds - int(elapsed);
}

void XbRefreshThrottleGuard::resetThrottle() {
  _tick = {};
  _stopwatch.reset();
  _seconds = 0;
}

void XbRefreshThrottleGuard::_armTick() {
  _tick = _clock->startTimer(std::chrono::seconds(1), [this] {
    _tick = {};
    const int remaining = throttleSecondsLeft();
    if (remaining != _seconds) {
      _seconds = remaining;
      if (_repaint) _repaint();
    }
    if (remaining >= 1) _armTick();
  });
}

bool isTransientPanelError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const XbServer& server) {
    const int status = server.statusCode();
    return status == 500 || status == 502 || status == 503 || status == 504;
  } catch (const XbNetwork&) {
    return true;
  } catch (const async::TimeoutError&) {
    return true;
  } catch (...) {
  }
  return false;
}

void XbRecoverySource::set(int value) {
  const std::optional<int> previous = std::exchange(_value, value);
  // A copy: a listener may end its own subscription.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners)
    if (_listeners.contains(id)) listener(previous, value);
}

Subscription XbRecoverySource::listen(Listener listener) {
  const int id = _nextId++;
  _listeners.emplace(id, std::move(listener));
  return Subscription([this, id] { _listeners.erase(id); });
}

XbPanelRecoverySource::XbPanelRecoverySource(container::ProviderContainer& container) {
  set(int(container.read(networkRecoveryProvider)));
  _count = container.listen(networkRecoveryProvider, [this](const std::int64_t& count) { set(int(count)); });
}

XbSubmitGuard::XbSubmitGuard(std::function<void()> changed) : _state(std::make_shared<State>()) {
  _state->changed = std::move(changed);
}

XbSubmitGuard::~XbSubmitGuard() {
  _state->mounted = false;
  _state->changed = nullptr;
}

QCoro::Task<bool> XbSubmitGuard::runGuarded(std::function<QCoro::Task<void>()> action) {
  auto running = guarded<bool>(_state, [action = std::move(action)]() -> QCoro::Task<bool> {
    auto acting = action();
    co_await std::move(acting);
    co_return true;
  });
  const std::optional<bool> ran = co_await std::move(running);
  co_return ran.has_value();
}

XbAppLifecycle& XbAppLifecycle::shared() {
  static XbAppLifecycle lifecycle;
  return lifecycle;
}

void XbAppLifecycle::report(State state) {
  const bool changed = _state != state;
  _state = state;
  if (!changed) return;
  // A listener may end its own subscription while it runs.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) {
    if (_listeners.contains(id)) listener(state);
  }
}

Subscription XbAppLifecycle::listen(Listener listener) {
  const int id = _nextId++;
  _listeners.emplace(id, std::move(listener));
  return Subscription([this, id] { _listeners.erase(id); });
}

QCoro::Task<void> runWhenPageVisible(QWidget* context, std::function<bool()> current,
                                     std::optional<QCoro::Task<void>> pending, std::function<QCoro::Task<void>()> action,
                                     XbAppLifecycle& lifecycle) {
  QPointer<QWidget> page(context);
  if (pending) {
    try {
      co_await std::move(*pending);
    } catch (...) {
      // Only its settling matters here.
    }
  }
  if (!page || !current || !current() || !xbRouteIsCurrent(page) || !page->isVisible() || !lifecycle.allowsReads())
    co_return;
  co_await action();
}

Subscription listenNetworkReadRecovery(QWidget* context, XbRecoverySource& source, std::function<void()> onRecover,
                                       bool active, XbAppLifecycle& lifecycle) {
  const bool mayAct = active && context && context->isVisible();
  QPointer<QWidget> page(context);
  return source.listen([=, &lifecycle](std::optional<int> previous, int next) {
    if (!mayAct || !page || previous.value_or(0) >= next) return;
    if (!xbViewIsInFront(page) || !lifecycle.allowsReads()) return;
    onRecover();
  });
}

namespace {

QCoro::Task<void> recoverRead(QPointer<QWidget> page, XbAsyncReadRecovery recovery, XbAppLifecycle* lifecycle) {
  auto wanted = [&] { return !recovery.current || recovery.current(); };
  if (!wanted()) co_return;
  if (recovery.read().loading) {
    const XbPendingRead running = recovery.pending();
    if (!running) co_return;
    try {
      co_await *running;
      co_return;  // the read under way succeeded
    } catch (...) {
    }
    if (!page || !xbViewIsInFront(page) || !wanted() || recovery.pending() != running ||
        !lifecycle->allowsReads())
      co_return;
  }
  const XbReadState now = recovery.read();
  if (!now.loading && isTransientPanelError(now.error)) recovery.retry();
}

}  // namespace

Subscription listenAsyncReadRecovery(QWidget* context, XbRecoverySource& source, XbAsyncReadRecovery recovery,
                                     XbAppLifecycle& lifecycle) {
  QPointer<QWidget> page(context);
  return listenNetworkReadRecovery(
      context, source, [page, recovery, &lifecycle] { async::detach(recoverRead(page, recovery, &lifecycle)); }, true,
      lifecycle);
}

}  // namespace korvel::xboard
