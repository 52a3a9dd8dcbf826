#pragma once

// The window's caption state (always on top, maximised, full screen), kept up to date from
// the window's events, and the caption's maximise toggle.

#include <memory>

#include <qcoro/qcorotask.h>

#include "brisel_ui/motion/change_notifier.h"
#include "window/desktop_window.h"

namespace korvel::window {

struct WindowCaptionState {
  bool isAlwaysOnTop = false;
  bool isMaximized = false;
  bool isFullScreen = false;
  bool operator==(const WindowCaptionState&) const = default;
};

class WindowCaptionController : public brisel::ValueNotifier<WindowCaptionState>, public WindowListener {
 public:
  // Listens at once, then asks the host for the three states.
  explicit WindowCaptionController(DesktopWindow& window);
  ~WindowCaptionController() override;

  // Leaves full screen, or else unmaximises, or else maximises; each state asked now.
  QCoro::Task<> toggleMaximized();
  void dispose();

  void onWindowMaximize() override;
  void onWindowUnmaximize() override;
  void onWindowEnterFullScreen() override;
  void onWindowLeaveFullScreen() override;

 private:
  QCoro::Task<> _load();
  void _update(bool WindowCaptionState::*field, bool value);

  DesktopWindow& _window;
  std::shared_ptr<bool> _disposed = std::make_shared<bool>(false);
};

}  // namespace korvel::window
