#pragma once

// Keeps the main window in step with the application: launch at login follows the setting,
// the backdrop blur follows the theme's request, the size the user gives the window is stored
// 120 ms after the last move, the close button becomes the choice between hiding and exiting,
// a quit request always exits, and reopening the running application brings the window back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "platform/base/subscription.h"
#include "platform/base/subscription_group.h"
#include "window/desktop_window.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::window {
class WindowVisibilityController;
}
namespace korvel::common {
class AutoLaunch;
class Debouncer;
}

namespace korvel::manager {

// The size worth keeping for `current`: none while the window is maximised, full screen or
// minimised, or when its bounds are no finite positive size; otherwise `current` with the
// window's width and height (top, left and scale kept).
QCoro::Task<std::optional<models::WindowProps>> captureWindowProps(const window::DesktopWindow& window,
                                                                     models::WindowProps current);

// A display as the screen geometry tells it: its full size, and where its visible area (without
// panels and docks) stands, when known.
struct DisplayGeometry {
  QSizeF size;
  std::optional<QPointF> visiblePosition;
  std::optional<QSizeF> visibleSize;
};

// The top-left position that centres a window of `size` on the first display whose visible
// position with its full size holds the pointer, else on `primary`: within its visible area
// where known.
QPointF centeredPosition(QSizeF size, const DisplayGeometry& primary, const std::vector<DisplayGeometry>& displays,
                         std::optional<QPointF> pointer);
// The same over this desktop's screens and pointer.
QPointF centeredPosition(QSizeF size);

// Lives as long as the page tree. Event-loop thread only.
class WindowManager final : public window::WindowListener {
 public:
  static constexpr std::chrono::milliseconds kCaptureDelay{120};
  // The opacity surfaces take while a backdrop effect is on.
  static constexpr double kBlurOpacity = 0.5;

  struct Options {
    // The window and its visibility chain; without a window nothing is done.
    window::DesktopWindow* window = nullptr;
    window::WindowVisibilityController* visibility = nullptr;
    // Launch at login, matched to the setting on every change once the changes pause (the
    // debouncer's tag `autoLaunch`, the process's debouncer by default); none: left alone.
    common::AutoLaunch* autoLaunch = nullptr;
    common::Debouncer* debouncer = nullptr;
  };

  WindowManager(container::ProviderContainer& container, Options options);
  ~WindowManager() override;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  void onWindowClose() override;
  void onWindowGeometryChanged() override { scheduleCapture(); }
  void onWindowRestore() override { scheduleCapture(); }
  void onWindowUnmaximize() override { scheduleCapture(); }
  void onWindowLeaveFullScreen() override { scheduleCapture(); }
  void onWindowMaximize() override { cancelPendingCapture(); }
  void onWindowEnterFullScreen() override { cancelPendingCapture(); }
  void onWindowMinimize() override;
  void onWindowShouldTerminate() override;
  void onWindowActivate() override;

  void scheduleCapture();
  void cancelPendingCapture();

 private:
  QCoro::Task<> _capture(std::uint64_t generation);
  QCoro::Task<> _applyBlur(std::uint64_t generation, bool dark, bool enabled);
  QCoro::Task<window::WindowEffect> _supportedEffect();

  container::ProviderContainer& _container;
  Options _options;
  std::uint64_t _captureGeneration = 0;
  Subscription _captureTimer;
  std::uint64_t _blurGeneration = 0;
  // The first effect the host said it supports, once found.
  std::optional<window::WindowEffect> _effect;
  SubscriptionGroup _listening;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::manager
