#include "window/desktop_window.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvel::window {

using channels::Value;

namespace {

constexpr std::array<std::pair<WindowEvent, std::string_view>, 14> kEventNames{{
    {WindowEvent::close, "close"},
    {WindowEvent::focus, "focus"},
    {WindowEvent::blur, "blur"},
    {WindowEvent::show, "show"},
    {WindowEvent::hide, "hide"},
    {WindowEvent::maximize, "maximize"},
    {WindowEvent::unmaximize, "unmaximize"},
    {WindowEvent::minimize, "minimize"},
    {WindowEvent::restore, "restore"},
    {WindowEvent::geometryChanged, "geometry-changed"},
    {WindowEvent::enterFullScreen, "enter-full-screen"},
    {WindowEvent::leaveFullScreen, "leave-full-screen"},
    {WindowEvent::shouldTerminate, "should-terminate"},
    {WindowEvent::activate, "activate"},
}};

void deliverWindowEvent(WindowListener& listener, WindowEvent event) {
  switch (event) {
    case WindowEvent::close: return listener.onWindowClose();
    case WindowEvent::focus: return listener.onWindowFocus();
    case WindowEvent::blur: return listener.onWindowBlur();
    case WindowEvent::show: return listener.onWindowShow();
    case WindowEvent::hide: return listener.onWindowHide();
    case WindowEvent::maximize: return listener.onWindowMaximize();
    case WindowEvent::unmaximize: return listener.onWindowUnmaximize();
    case WindowEvent::minimize: return listener.onWindowMinimize();
    case WindowEvent::restore: return listener.onWindowRestore();
    case WindowEvent::geometryChanged: return listener.onWindowGeometryChanged();
    case WindowEvent::enterFullScreen: return listener.onWindowEnterFullScreen();
    case WindowEvent::leaveFullScreen: return listener.onWindowLeaveFullScreen();
    case WindowEvent::shouldTerminate: return listener.onWindowShouldTerminate();
    case WindowEvent::activate: return listener.onWindowActivate();
  }
}

channels::PlatformError badResult(const std::string& method, const std::string& what) {
  return channels::PlatformError("bad_result", method + " answered " + what);
}

}  // namespace

std::string_view wireName(WindowEvent event) {
  for (const auto& [value, name] : kEventNames) {
    if (value == event) return name;
  }
  return {};
}

std::optional<WindowEvent> windowEventNamed(std::string_view name) {
  for (const auto& [value, wire] : kEventNames) {
    if (wire == name) return value;
  }
  return std::nullopt;
}

std::string_view wireName(TitleBarStyle style) { return style == TitleBarStyle::hidden ? "hidden" : "normal"; }

std::string_view wireName(WindowEffect effect) {
  switch (effect) {
    case WindowEffect::none: return "none";
    case WindowEffect::glass: return "glass";
    case WindowEffect::blur: return "blur";
  }
  return {};
}

DesktopWindow::DesktopWindow(channels::MethodChannel channel) : _channel(std::move(channel)) {
  _channel.setMethodCallHandler([this](const channels::MethodCall& call, channels::MethodResult result) {
    _onCall(call, std::move(result));
  });
}

DesktopWindow::~DesktopWindow() { _channel.setMethodCallHandler({}); }

DesktopWindow& DesktopWindow::instance() {
  static DesktopWindow window(channels::MethodChannel(channels::Messenger::process(), "window",
                                                      channels::Side::application));
  return window;
}

DesktopWindow& desktopWindow() { return DesktopWindow::instance(); }

void DesktopWindow::_onCall(const channels::MethodCall& call, channels::MethodResult result) {
  if (call.method != "onEvent") {
    result.notImplemented(call.method + " is not an event");
    return;
  }
  std::optional<WindowEvent> event;
  if (call.arguments.is_object()) {
    const auto name = call.arguments.find("name");
    if (name != call.arguments.end() && name->is_string()) event = windowEventNamed(name->get<std::string>());
  }
  if (event) {
    // Listeners removed by an earlier callback of this event are skipped; ones added during
    // it wait for the next event.
    const std::vector<WindowListener*> listeners = _listeners;
    for (WindowListener* listener : listeners) {
      if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) continue;
      deliverWindowEvent(*listener, *event);
    }
  }
  result.success();
}

void DesktopWindow::addListener(WindowListener* listener) { _listeners.push_back(listener); }

void DesktopWindow::removeListener(WindowListener* listener) {
  const auto found = std::find(_listeners.begin(), _listeners.end(), listener);
  if (found != _listeners.end()) _listeners.erase(found);
}

QCoro::Task<> DesktopWindow::invokeVoid(std::string method, Value arguments) const {
  auto calling = _channel.invokeMethod(std::move(method), std::move(arguments));
  co_await std::move(calling);
}

QCoro::Task<Value> DesktopWindow::invokeRequired(std::string method, Value arguments, Value::value_t expected) const {
  auto calling = _channel.invokeMethod(method, std::move(arguments));
  Value reply = co_await std::move(calling);
  if (reply.is_null()) throw badResult(method, "null");
  const bool fits = expected == Value::value_t::number_float ? reply.is_number() : reply.type() == expected;
  if (!fits) throw badResult(method, reply.type_name());
  co_return reply;
}

QCoro::Task<bool> DesktopWindow::_boolean(std::string method, Value arguments) const {
  auto calling = invokeRequired(std::move(method), std::move(arguments), Value::value_t::boolean);
  const Value reply = co_await std::move(calling);
  co_return reply.get<bool>();
}

QCoro::Task<> DesktopWindow::ensureInitialized() const { return invokeVoid("ensureInitialized"); }

QCoro::Task<> DesktopWindow::setTitleBarStyle(TitleBarStyle style) const {
  return invokeVoid("setTitleBarStyle", {{"style", wireName(style)}, {"windowButtonVisibility", true}});
}

QCoro::Task<> DesktopWindow::setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) const {
  Value arguments = Value::object();
  if (position) {
    arguments["x"] = position->x();
    arguments["y"] = position->y();
  }
  if (size) {
    arguments["width"] = size->width();
    arguments["height"] = size->height();
  }
  return invokeVoid("setBounds", std::move(arguments));
}

QCoro::Task<> DesktopWindow::setMinimumSize() const {
  return invokeVoid("setMinimumSize", {{"width", 1000.0}, {"height", 680.0}});
}

QCoro::Task<> DesktopWindow::setPreventClose() const { return invokeVoid("setPreventClose", {{"value", true}}); }
QCoro::Task<> DesktopWindow::show() const { return invokeVoid("show", {{"inactive", false}}); }
QCoro::Task<> DesktopWindow::focus() const { return invokeVoid("focus"); }
QCoro::Task<> DesktopWindow::hide() const { return invokeVoid("hide"); }
QCoro::Task<> DesktopWindow::close() const { return invokeVoid("close"); }
QCoro::Task<> DesktopWindow::setSkipTaskbar(bool value) const { return invokeVoid("setSkipTaskbar", {{"value", value}}); }
QCoro::Task<> DesktopWindow::startDragging() const { return invokeVoid("startDragging"); }
QCoro::Task<> DesktopWindow::maximize() const { return invokeVoid("maximize"); }
QCoro::Task<> DesktopWindow::unmaximize() const { return invokeVoid("unmaximize"); }
QCoro::Task<> DesktopWindow::setFullScreen(bool value) const { return invokeVoid("setFullScreen", {{"value", value}}); }

QCoro::Task<> DesktopWindow::setEffect(WindowEffect effect, Brightness brightness) const {
  return invokeVoid("setEffect", {{"effect", wireName(effect)},
                                  {"tint", nullptr},
                                  {"brightness", brightness == Brightness::dark ? "dark" : "light"}});
}

QCoro::Task<bool> DesktopWindow::isEffectSupported(WindowEffect effect) const {
  return _boolean("isEffectSupported", {{"effect", wireName(effect)}});
}

QCoro::Task<bool> DesktopWindow::isVisible() const { return _boolean("isVisible"); }
QCoro::Task<bool> DesktopWindow::isMaximized() const { return _boolean("isMaximized"); }
QCoro::Task<bool> DesktopWindow::isFullScreen() const { return _boolean("isFullScreen"); }
QCoro::Task<bool> DesktopWindow::isMinimized() const { return _boolean("isMinimized"); }
QCoro::Task<bool> DesktopWindow::isAlwaysOnTop() const { return _boolean("isAlwaysOnTop"); }

QCoro::Task<WindowRect> DesktopWindow::getBounds() const {
  auto calling = invokeRequired("getBounds", nullptr, Value::value_t::object);
  const Value reply = co_await std::move(calling);
  const auto number = [&reply](const char* key) {
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_number()) throw badResult("getBounds", std::string("no number for ") + key);
    return found->get<double>();
  };
  const double x = number("x"), y = number("y"), width = number("width"), height = number("height");
  co_return WindowRect{.left = x, .top = y, .right = x + width, .bottom = y + height};
}

}  // namespace korvel::window
