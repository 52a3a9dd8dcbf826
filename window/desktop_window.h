#pragma once

// The application's end of the `window` channel: every window operation is a call to the
// host, and the host's window events come back here and go to the registered listeners.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointF>
#include <QSizeF>
#include <qcoro/qcorotask.h>

#include "platform/channels/method_channel.h"

namespace korvel::window {

enum class WindowEvent {
  close,
  focus,
  blur,
  show,
  hide,
  maximize,
  unmaximize,
  minimize,
  restore,
  geometryChanged,
  enterFullScreen,
  leaveFullScreen,
  shouldTerminate,
  activate,
};

std::string_view wireName(WindowEvent event);
// The event of a wire name; none for a name no event has.
std::optional<WindowEvent> windowEventNamed(std::string_view name);

// Every callback does nothing unless overridden.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowClose() {}
  virtual void onWindowFocus() {}
  virtual void onWindowBlur() {}
  virtual void onWindowShow() {}
  virtual void onWindowHide() {}
  virtual void onWindowMaximize() {}
  virtual void onWindowUnmaximize() {}
  virtual void onWindowMinimize() {}
  virtual void onWindowRestore() {}
  virtual void onWindowGeometryChanged() {}
  virtual void onWindowEnterFullScreen() {}
  virtual void onWindowLeaveFullScreen() {}
  virtual void onWindowShouldTerminate() {}
  virtual void onWindowActivate() {}
};

enum class TitleBarStyle { hidden, normal };
enum class WindowEffect { none, glass, blur };
enum class Brightness { light, dark };

std::string_view wireName(TitleBarStyle style);
std::string_view wireName(WindowEffect effect);

// Left, top, right, bottom.
struct WindowRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const WindowRect&) const = default;
};

class DesktopWindow {
 public:
  // Installs the event handler on `channel`, the application's end of "window".
  explicit DesktopWindow(channels::MethodChannel channel);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // The process's instance on the process's messenger, made on first use.
  static DesktopWindow& instance();

  // Ignores the reply; the host's errors reach the caller as they are.
  QCoro::Task<> invokeVoid(std::string method, channels::Value arguments = nullptr) const;
  // Requires a reply of `expected` type; null (or another type) fails with "bad_result".
  QCoro::Task<channels::Value> invokeRequired(std::string method, channels::Value arguments,
                                              channels::Value::value_t expected) const;

  QCoro::Task<> ensureInitialized() const;
  QCoro::Task<> setTitleBarStyle(TitleBarStyle style) const;
  // Only the parts given are sent.
  QCoro::Task<> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) const;
  QCoro::Task<> setMinimumSize() const;
  QCoro::Task<> setPreventClose() const;
  QCoro::Task<> show() const;
  QCoro::Task<> focus() const;
  QCoro::Task<> hide() const;
  QCoro::Task<> close() const;
  QCoro::Task<> setSkipTaskbar(bool value) const;
  QCoro::Task<> startDragging() const;
  QCoro::Task<> maximize() const;
  QCoro::Task<> unmaximize() const;
  QCoro::Task<> setFullScreen(bool value) const;
  QCoro::Task<> setEffect(WindowEffect effect, Brightness brightness) const;
  QCoro::Task<bool> isEffectSupported(WindowEffect effect) const;
  QCoro::Task<bool> isVisible() const;
  QCoro::Task<bool> isMaximized() const;
  QCoro::Task<bool> isFullScreen() const;
  QCoro::Task<bool> isMinimized() const;
  QCoro::Task<bool> isAlwaysOnTop() const;
  QCoro::Task<WindowRect> getBounds() const;

  // In insertion order; the same listener may be added twice, and removal takes one of them.
  void addListener(WindowListener* listener);
  void removeListener(WindowListener* listener);

 private:
  void _onCall(const channels::MethodCall& call, channels::MethodResult result);
  QCoro::Task<bool> _boolean(std::string method, channels::Value arguments = nullptr) const;

  channels::MethodChannel _channel;
  std::vector<WindowListener*> _listeners;
};

DesktopWindow& desktopWindow();

}  // namespace korvel::window
