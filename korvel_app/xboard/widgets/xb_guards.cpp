#include "korvel_app/xboard/widgets/xb_guards.h"

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"

namespace korvel::xboard {

XbRefreshThrottleGuard::XbRefreshThrottleGuard(std::function<void()> repaint, async::Clock& clock)
    : _repaint(std::move(repaint)), _clock(&clock) {}

XbRefreshThrottleGuard::~XbRefreshThrottleGuard() { _tick = {}; }

void XbRefreshThrottleGuard::startRefreshCooldown() {
  _stopwatch.emplace(*_clock);
  _tick = {};
  _seconds = refreshCooldownRemaining();
  if (_seconds > 0) scheduleTick();
}

int XbRefreshThrottleGuard::refreshCooldownRemaining() const {
  if (!_stopwatch) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(_stopwatch->elapsed()).count();
  return elapsed > kWindowSeconds - 1 ? 0 : kWindowSeconds - int(elapsed);
}

void XbRefreshThrottleGuard::resetRefreshCooldown() {
  _tick = {};
  _stopwatch.reset();
  _seconds = 0;
}

void XbRefreshThrottleGuard::scheduleTick() {
  _tick = _clock->startTimer(std::chrono::seconds(1), [this] {
    _tick = {};
    const int remaining = refreshCooldownRemaining();
    if (remaining != _seconds) {
      _seconds = remaining;
      if (_repaint) _repaint();
    }
    if (remaining >= 1) scheduleTick();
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

XbAppLifecycle& XbAppLifecycle::shared() {
  static XbAppLifecycle lifecycle;
  return lifecycle;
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
