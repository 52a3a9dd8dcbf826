#include "window/window_caption_controller.h"

#include "platform/async/detach.h"

namespace korvel::window {

WindowCaptionController::WindowCaptionController(DesktopWindow& window) : _window(window) {
  _window.addListener(this);
  async::detach(_load());
}

WindowCaptionController::~WindowCaptionController() { dispose(); }

QCoro::Task<> WindowCaptionController::_load() {
  const auto disposed = _disposed;
  auto onTop = _window.isAlwaysOnTop();
  auto maximized = _window.isMaximized();
  auto fullScreen = _window.isFullScreen();
  WindowCaptionState state;
  try {
    state.isAlwaysOnTop = co_await std::move(onTop);
    state.isMaximized = co_await std::move(maximized);
    state.isFullScreen = co_await std::move(fullScreen);
  } catch (const std::exception&) {
    // The caption keeps its state and follows the events from now on.
    co_return;
  }
  if (!*disposed) setValue(state);
}

void WindowCaptionController::dispose() {
  if (*_disposed) return;
  *_disposed = true;
  _window.removeListener(this);
}

void WindowCaptionController::_update(bool WindowCaptionState::*field, bool value) {
  if (*_disposed) return;
  WindowCaptionState next = this->value();
  next.*field = value;
  setValue(next);
}

void WindowCaptionController::onWindowMaximize() { _update(&WindowCaptionState::isMaximized, true); }
void WindowCaptionController::onWindowUnmaximize() { _update(&WindowCaptionState::isMaximized, false); }
void WindowCaptionController::onWindowEnterFullScreen() { _update(&WindowCaptionState::isFullScreen, true); }
void WindowCaptionController::onWindowLeaveFullScreen() { _update(&WindowCaptionState::isFullScreen, false); }

QCoro::Task<> WindowCaptionController::toggleMaximized() {
  DesktopWindow& window = _window;
  auto askingFull = window.isFullScreen();
  if (co_await std::move(askingFull)) {
    co_await window.setFullScreen(false);
    co_return;
  }
  auto askingMax = window.isMaximized();
  if (co_await std::move(askingMax)) co_await window.unmaximize();
  else co_await window.maximize();
}

}  // namespace korvel::window
