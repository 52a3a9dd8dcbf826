#pragma once

// The host end of the `window` channel: it answers the application's calls on the main window
// and reports what happened to the window, a quit request ("should-terminate") and a reopen
// ("activate") as "onEvent" calls to the application.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <QWidget>

#include "host/window/taskbar_entry.h"
#include "host/window/window_controller.h"
#include "platform/channels/method_channel.h"

namespace vornix {

// An argument that is missing, null where a value is required, of the wrong type, or not one
// of the allowed values.
class ArgumentError : public std::runtime_error {
 public:
  explicit ArgumentError(std::string key) : std::runtime_error("bad argument " + key), key(std::move(key)) {}
  std::string key;
};

// The arguments of one call: a map from text keys to values.
struct Arguments {
  korvel::channels::Value values = korvel::channels::Value::object();

  std::optional<double> optionalDouble(const std::string& key) const;
  std::optional<std::int64_t> optionalInt(const std::string& key) const;
  std::optional<std::string> optionalString(const std::string& key) const;
  // Required: absent, null and another type all fail for `key`.
  bool requiredBool(const std::string& key) const;
  double requiredDouble(const std::string& key) const;
  std::string requiredString(const std::string& key) const;
};

class WindowPlugin {
 public:
  // The window that shows the application, or null while there is none.
  using ViewWindow = std::function<QWidget*()>;
  using Handler = std::function<std::optional<korvel::channels::Value>(const Arguments&)>;

  WindowPlugin(korvel::channels::MethodChannel channel, ViewWindow viewWindow,
               korvel::async::Clock& clock = korvel::async::Clock::system());
  ~WindowPlugin();
  WindowPlugin(const WindowPlugin&) = delete;
  WindowPlugin& operator=(const WindowPlugin&) = delete;

  // The process's plugin on `messenger`'s "window" channel; sets `instance`. Once per process.
  static WindowPlugin& registerWith(korvel::channels::Messenger& messenger, ViewWindow viewWindow);
  // The registered plugin, or null before registration.
  static WindowPlugin* instance;

  void handleShouldTerminate();
  void handleReopen();

  WindowController& controller() { return _controller; }

 private:
  void _handle(const korvel::channels::MethodCall& call, korvel::channels::MethodResult result);
  std::map<std::string, Handler> _makeHandlers();
  void _sendEvent(const std::string& name);

  korvel::channels::MethodChannel _channel;
  ViewWindow _viewWindow;
  WindowController _controller;
  TaskbarEntry _taskbarEntry;
  std::optional<std::map<std::string, Handler>> _handlers;
};

}  // namespace vornix
