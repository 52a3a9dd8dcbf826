#include "window/window_visibility_controller.h"

#include "platform/async/detach.h"

namespace korvel::window {

WindowVisibilityController::WindowVisibilityController(const DesktopWindow& window, async::Clock& clock)
    : _window(window), _clock(clock) {}

WindowVisibilityController::~WindowVisibilityController() { *_alive = false; }

QCoro::Task<> WindowVisibilityController::show() {
  return _pending.enqueue([this, alive = _alive]() -> QCoro::Task<> {
    if (*alive) co_await _show();
  });
}

QCoro::Task<> WindowVisibilityController::hide() {
  return _pending.enqueue([this, alive = _alive]() -> QCoro::Task<> {
    if (*alive) co_await _hide();
  });
}

QCoro::Task<> WindowVisibilityController::toggle() {
  return _pending.enqueue([this, alive = _alive]() -> QCoro::Task<> {
    if (!*alive) co_return;
    auto asking = _window.isVisible();
    const bool visible = co_await std::move(asking);
    if (!*alive) co_return;
    if (visible) co_await _hide();
    else co_await _show();
  });
}

QCoro::Task<> WindowVisibilityController::_dockSwitch(bool hidden) { return _window.setSkipTaskbar(hidden); }

QCoro::Task<> WindowVisibilityController::_show() {
  auto alive = _alive;
  _hideDockPending = false;
  co_await _window.show();
  co_await _window.focus();
  co_await _dockSwitch(false);
  if (!*alive) co_return;
  _dockTimer = _clock.startTimer(settleDelay, [this] { _onDockSettled(); });
}

QCoro::Task<> WindowVisibilityController::_hide() {
  auto alive = _alive;
  co_await _window.hide();
  if (!*alive) co_return;
  if (!_dockTimer.active()) co_await _dockSwitch(true);
  else _hideDockPending = true;
}

void WindowVisibilityController::_onDockSettled() {
  _dockTimer = Subscription();
  if (!_hideDockPending) return;
  async::detach(_pending.enqueue([this, alive = _alive]() -> QCoro::Task<> {
    if (!*alive || !_hideDockPending) co_return;
    _hideDockPending = false;
    co_await _dockSwitch(true);
  }));
}

}  // namespace korvel::window
