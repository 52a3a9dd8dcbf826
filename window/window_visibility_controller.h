#pragma once

// Shows and hides the window one request at a time, and keeps the task-bar entry with it:
// it comes with the window and goes with it, but never earlier than a second after it came.

#include <chrono>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/async/serial_queue.h"
#include "platform/base/subscription.h"
#include "window/desktop_window.h"

namespace korvel::window {

class WindowVisibilityController {
 public:
  static constexpr std::chrono::seconds settleDelay{1};

  explicit WindowVisibilityController(const DesktopWindow& window,
                                      async::Clock& clock = async::Clock::system());
  ~WindowVisibilityController();
  WindowVisibilityController(const WindowVisibilityController&) = delete;
  WindowVisibilityController& operator=(const WindowVisibilityController&) = delete;

  // Each ends when its own request has run; its failure goes to its caller alone.
  QCoro::Task<> show();
  QCoro::Task<> hide();
  QCoro::Task<> toggle();

 private:
  QCoro::Task<> _show();
  QCoro::Task<> _hide();
  void _onDockSettled();
  QCoro::Task<> _dockSwitch(bool hidden);

  const DesktopWindow& _window;
  async::Clock& _clock;
  async::SerialQueue _pending;
  Subscription _dockTimer;
  bool _hideDockPending = false;
  // Cleared when this goes, for the requests still queued.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::window
