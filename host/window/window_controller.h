#pragma once

// Ties the window channel to the main window: once bound, it watches the window, turns what
// happens to it into named window events, settles bursts of moves and resizes into one
// "geometry-changed", holds the style and the prevent-close flag, and carries out the
// operations that need more than one call on the window.

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "host/window/window_appearance.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"
#include "platform/channels/method_channel.h"

namespace vornix {

// A failure with an error code of the window channel.
class PluginError : public std::runtime_error {
 public:
  PluginError(std::string code, std::optional<std::string> message)
      : std::runtime_error(message.value_or(code)), code(std::move(code)), message(std::move(message)) {}
  std::string code;
  std::optional<std::string> message;
};

class WindowController : public QObject {
 public:
  static constexpr std::chrono::milliseconds geometrySettleDelay{150};

  explicit WindowController(korvel::async::Clock& clock = korvel::async::Clock::system());
  ~WindowController() override;

  // Set by the plugin; events are dropped while it is empty.
  std::function<void(const std::string& name)> onEvent;
  std::function<void()> onBecameVisible;
  // While true the window refuses to close; a close request still reports "close".
  bool preventClose = false;

  // Binds to `window` (the window that shows the application); again with the same window
  // changes nothing.
  void ensureInitialized(QWidget* window);
  // The bound window; fails with "not_initialized" without one.
  QWidget& window() const;
  bool isBound() const { return _window != nullptr; }

  void show(bool inactive);
  void hide();
  // `x`, `y` (top-left, from the first screen's top-left), `width`, `height`.
  korvel::channels::Value getBounds() const;
  void setTitleBarStyle(const std::string& style, bool windowButtonVisibility);
  void setEffect(WindowEffect effect, std::optional<QColor> tint, std::optional<WindowAppearance> appearance);
  void startDragging();
  const WindowStyle& style() const { return _style; }

  // Where the first screen's top-left corner is on the desktop; positions on the channel are
  // measured from it.
  static QPoint screenOrigin();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _emit(const char* name);
  void _scheduleGeometryChanged();
  void _trackZoom();

  korvel::async::Clock& _clock;
  QPointer<QWidget> _window;
  WindowStyle _style;
  bool _wasZoomed = false;
  korvel::Subscription _geometrySettle;
};

}  // namespace vornix
