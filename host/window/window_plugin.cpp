#include "host/window/window_plugin.h"

#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vornix {

using korvel::channels::Value;

namespace {

// The values an optional reader accepts: absent and null give nothing.
const Value* presentArgument(const Value& values, const std::string& key) {
  const auto found = values.find(key);
  if (found == values.end() || found->is_null()) return nullptr;
  return &*found;
}

const Value& requiredArgument(const Value& values, const std::string& key) {
  const Value* value = presentArgument(values, key);
  if (!value) throw ArgumentError(key);
  return *value;
}

WindowEffect effectArgument(const Arguments& arguments) {
  const std::optional<WindowEffect> effect = windowEffectNamed(arguments.requiredString("effect"));
  if (!effect) throw ArgumentError("effect");
  return *effect;
}

// Whole pixels, within what a widget can take.
int pixels(double value) {
  return int(std::lround(std::clamp(value, double(-QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX))));
}

}  // namespace

std::optional<double> Arguments::optionalDouble(const std::string& key) const {
  const Value* value = presentArgument(values, key);
  if (!value) return std::nullopt;
  // Not a number of any use to a window either: NaN and the infinities.
  if (!value->is_number() || !std::isfinite(value->get<double>())) throw ArgumentError(key);
  return value->get<double>();
}

std::optional<std::int64_t> Arguments::optionalInt(const std::string& key) const {
  const Value* value = presentArgument(values, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) throw ArgumentError(key);
    return value->get<std::int64_t>();
  }
  // A floating number is cut to an integer, when there is one that holds it.
  constexpr double kLimit = 9.2e18;
  if (!value->is_number() || !std::isfinite(value->get<double>()) || std::fabs(value->get<double>()) > kLimit) {
    throw ArgumentError(key);
  }
  return static_cast<std::int64_t>(value->get<double>());
}

std::optional<std::string> Arguments::optionalString(const std::string& key) const {
  const Value* value = presentArgument(values, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw ArgumentError(key);
  return value->get<std::string>();
}

bool Arguments::requiredBool(const std::string& key) const {
  const Value& value = requiredArgument(values, key);
  if (!value.is_boolean()) throw ArgumentError(key);
  return value.get<bool>();
}

double Arguments::requiredDouble(const std::string& key) const {
  const Value& value = requiredArgument(values, key);
  if (!value.is_number() || !std::isfinite(value.get<double>())) throw ArgumentError(key);
  return value.get<double>();
}

std::string Arguments::requiredString(const std::string& key) const {
  const Value& value = requiredArgument(values, key);
  if (!value.is_string()) throw ArgumentError(key);
  return value.get<std::string>();
}

WindowPlugin* WindowPlugin::instance = nullptr;

WindowPlugin::WindowPlugin(korvel::channels::MethodChannel channel, ViewWindow viewWindow, korvel::async::Clock& clock)
    : _channel(std::move(channel)), _viewWindow(std::move(viewWindow)), _controller(clock) {
  _controller.onEvent = [this](const std::string& name) { _sendEvent(name); };
  _channel.setMethodCallHandler(
      [this](const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
        _handle(call, std::move(result));
      });
}

WindowPlugin::~WindowPlugin() {
  _channel.setMethodCallHandler({});
  _controller.onEvent = nullptr;
  if (instance == this) instance = nullptr;
}

WindowPlugin& WindowPlugin::registerWith(korvel::channels::Messenger& messenger, ViewWindow viewWindow) {
  // Lives until the process ends.
  static WindowPlugin plugin(korvel::channels::MethodChannel(messenger, "window", korvel::channels::Side::host),
                             std::move(viewWindow));
  instance = &plugin;
  return plugin;
}

void WindowPlugin::handleShouldTerminate() { _sendEvent("should-terminate"); }

void WindowPlugin::handleReopen() { _sendEvent("activate"); }

void WindowPlugin::_sendEvent(const std::string& name) { _channel.send("onEvent", Value{{"name", name}}); }

void WindowPlugin::_handle(const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
  Arguments arguments;
  if (call.arguments.is_object()) arguments.values = call.arguments;
  if (!_handlers) _handlers = _makeHandlers();
  const auto handler = _handlers->find(call.method);
  if (handler == _handlers->end()) {
    result.notImplemented();
    return;
  }
  try {
    std::optional<Value> value = handler->second(arguments);
    result.success(value ? std::move(*value) : Value());
  } catch (const ArgumentError& error) {
    result.error("bad_args", call.method + ": " + error.key);
  } catch (const PluginError& error) {
    result.error(error.code, error.message);
  } catch (const std::exception& error) {
    result.error("unsupported", error.what());
  }
}

std::map<std::string, WindowPlugin::Handler> WindowPlugin::_makeHandlers() {
  WindowController& controller = _controller;
  // The bound window, after the arguments were read.
  const auto bound = [&controller]() -> QWidget& { return controller.window(); };
  std::map<std::string, Handler> handlers;
  handlers["show"] = [&controller](const Arguments& arguments) -> std::optional<Value> {
    const bool inactive = arguments.requiredBool("inactive");
    controller.show(inactive);
    return std::nullopt;
  };
  handlers["hide"] = [&controller](const Arguments&) -> std::optional<Value> {
    controller.hide();
    return std::nullopt;
  };
  handlers["isVisible"] = [bound](const Arguments&) -> std::optional<Value> { return bound().isVisible(); };
  handlers["focusBorrowedWindow"] = [](const Arguments& arguments) -> std::optional<Value> {
    const std::optional<std::int64_t> handle = arguments.optionalInt("handle");
    if (!handle) throw ArgumentError("handle");
    // Only our own windows: the handle is compared with each one's native id, never used itself.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      const WId id = window->internalWinId();
      if (id == 0 || static_cast<std::int64_t>(id) != *handle) continue;
      if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
      window->show();
      window->raise();
      window->activateWindow();
      return std::nullopt;
    }
    throw ArgumentError("handle");
  };
  handlers["focus"] = [bound](const Arguments&) -> std::optional<Value> {
    QWidget& window = bound();
    window.raise();
    window.activateWindow();
    return std::nullopt;
  };
  handlers["close"] = [bound](const Arguments&) -> std::optional<Value> {
    bound().close();
    return std::nullopt;
  };
  handlers["setPreventClose"] = [&controller](const Arguments& arguments) -> std::optional<Value> {
    const bool value = arguments.requiredBool("value");
    controller.window();
    controller.preventClose = value;
    return std::nullopt;
  };
  handlers["isMaximized"] = [bound](const Arguments&) -> std::optional<Value> { return bound().isMaximized(); };
  handlers["maximize"] = [bound](const Arguments&) -> std::optional<Value> {
    QWidget& window = bound();
    if (!window.isMaximized()) window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return std::nullopt;
  };
  handlers["unmaximize"] = [bound](const Arguments&) -> std::optional<Value> {
    QWidget& window = bound();
    if (window.isMaximized()) window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
    return std::nullopt;
  };
  handlers["isMinimized"] = [bound](const Arguments&) -> std::optional<Value> { return bound().isMinimized(); };
  handlers["minimize"] = [bound](const Arguments&) -> std::optional<Value> {
    QWidget& window = bound();
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    return std::nullopt;
  };
  handlers["restore"] = [bound](const Arguments&) -> std::optional<Value> {
    QWidget& window = bound();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    return std::nullopt;
  };
  handlers["isFullScreen"] = [bound](const Arguments&) -> std::optional<Value> { return bound().isFullScreen(); };
  handlers["setFullScreen"] = [bound](const Arguments& arguments) -> std::optional<Value> {
    const bool value = arguments.requiredBool("value");
    QWidget& window = bound();
    if (window.isFullScreen() != value) window.setWindowState(window.windowState() ^ Qt::WindowFullScreen);
    return std::nullopt;
  };
  handlers["getBounds"] = [&controller](const Arguments&) -> std::optional<Value> { return controller.getBounds(); };
  handlers["setBounds"] = [bound](const Arguments& arguments) -> std::optional<Value> {
    const std::optional<double> x = arguments.optionalDouble("x");
    const std::optional<double> y = arguments.optionalDouble("y");
    const std::optional<double> width = arguments.optionalDouble("width");
    const std::optional<double> height = arguments.optionalDouble("height");
    QWidget& window = bound();
    // The top-left corner stays where it is when only the size changes.
    if (width && height) window.resize(pixels(*width), pixels(*height));
    if (x && y) window.move(WindowController::screenOrigin() + QPoint(pixels(*x), pixels(*y)));
    return std::nullopt;
  };
  handlers["isPositionSupported"] = [bound](const Arguments&) -> std::optional<Value> {
    bound();
    return true;
  };
  handlers["setMinimumSize"] = [bound](const Arguments& arguments) -> std::optional<Value> {
    const double width = arguments.requiredDouble("width");
    const double height = arguments.requiredDouble("height");
    bound().setMinimumSize(std::max(0, pixels(width)), std::max(0, pixels(height)));
    return std::nullopt;
  };
  handlers["isAlwaysOnTop"] = [bound](const Arguments&) -> std::optional<Value> {
    return bound().windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  };
  handlers["setAlwaysOnTop"] = [bound](const Arguments& arguments) -> std::optional<Value> {
    const bool value = arguments.requiredBool("value");
    QWidget& window = bound();
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == value) return std::nullopt;
    // Changing the flags takes the window off the screen; a shown one is shown again.
    const bool visible = window.isVisible();
    window.setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible) window.show();
    return std::nullopt;
  };
  handlers["setTitleBarStyle"] = [&controller](const Arguments& arguments) -> std::optional<Value> {
    const std::string style = arguments.requiredString("style");
    const bool buttons = arguments.requiredBool("windowButtonVisibility");
    controller.setTitleBarStyle(style, buttons);
    return std::nullopt;
  };
  handlers["setSkipTaskbar"] = [this, bound](const Arguments& arguments) -> std::optional<Value> {
    const bool value = arguments.requiredBool("value");
    _taskbarEntry.setSkipTaskbar(bound(), value);
    return std::nullopt;
  };
  handlers["setRoundedCorners"] = [bound](const Arguments& arguments) -> std::optional<Value> {
    arguments.requiredBool("value");
    bound();
    return std::nullopt;
  };
  handlers["isEffectSupported"] = [bound](const Arguments& arguments) -> std::optional<Value> {
    const WindowEffect effect = effectArgument(arguments);
    bound();
    return isEffectSupported(effect);
  };
  handlers["setEffect"] = [&controller](const Arguments& arguments) -> std::optional<Value> {
    const WindowEffect effect = effectArgument(arguments);
    if (!isEffectSupported(effect)) {
      throw PluginError("unsupported", std::string("effect ") + wireName(effect) + " is not supported");
    }
    const std::optional<std::int64_t> tint = arguments.optionalInt("tint");
    const std::optional<std::string> brightness = arguments.optionalString("brightness");
    std::optional<WindowAppearance> appearance;
    if (brightness == "light") appearance = WindowAppearance::light;
    else if (brightness == "dark") appearance = WindowAppearance::dark;
    else if (brightness) throw ArgumentError("brightness");
    controller.setEffect(effect, tint ? std::optional(tintColour(*tint)) : std::nullopt, appearance);
    return std::nullopt;
  };
  handlers["startDragging"] = [&controller](const Arguments&) -> std::optional<Value> {
    controller.startDragging();
    return std::nullopt;
  };
  handlers["ensureInitialized"] = [this](const Arguments&) -> std::optional<Value> {
    QWidget* window = _viewWindow ? _viewWindow() : nullptr;
    if (!window) throw PluginError("not_initialized", "the application's view is not in a window");
    _controller.ensureInitialized(window);
    return std::nullopt;
  };
  return handlers;
}

}  // namespace vornix
