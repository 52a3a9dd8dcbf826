#pragma once

// Method channels between the application and the host, in one process. A channel has a name
// and two ends, one per side; either end calls a method on the other with a JSON-like argument
// and gets back a value or an error. Every call is answered exactly once: a value (null for an
// empty success), an error with a code and a message, or "not implemented".

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace korvel::channels {

using Value = nlohmann::json;

// The other end answered with an error reply.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string code, std::optional<std::string> message, Value details = nullptr);
  const std::string& code() const { return _code; }
  const std::optional<std::string>& message() const { return _message; }
  const Value& details() const { return _details; }

 private:
  std::string _code;
  std::optional<std::string> _message;
  Value _details;
};

// The other end has no handler, or its handler does not know the method.
class MissingPluginError : public std::runtime_error {
 public:
  explicit MissingPluginError(const std::string& message) : std::runtime_error(message) {}
};

struct MethodCall {
  std::string method;
  Value arguments;
};

// The answer to one call. Copies share the call; the first answer counts and later ones are
// dropped. When the last copy goes away unanswered the caller gets the error "no_reply", so
// that a caller never waits for ever.
class MethodResult {
 public:
  using Reply = std::function<void(std::optional<Value> value, std::exception_ptr error)>;
  explicit MethodResult(std::string method, Reply reply);

  void success(Value value = nullptr);
  void error(std::string code, std::optional<std::string> message = std::nullopt, Value details = nullptr);
  // Without a message the caller reads "no implementation for" and the method.
  void notImplemented(std::optional<std::string> message = std::nullopt);
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

enum class Side { application, host };

// Where the channels of one process meet: per channel name, the handler of each side. Calls
// are delivered on the next turn of the event loop of the messenger's thread, never inside
// the caller's own call.
class Messenger {
 public:
  Messenger();
  ~Messenger();
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  // The process's messenger, which the host and the application share.
  static Messenger& process();

 private:
  friend class MethodChannel;
  struct State;
  std::shared_ptr<State> _state;
};

// One end of a channel. Copies are the same end.
class MethodChannel {
 public:
  MethodChannel(Messenger& messenger, std::string name, Side side);

  const std::string& name() const { return _name; }

  // Serves the calls that the other end makes on this channel; an empty handler stops serving
  // (calls then get "not implemented"). Replaces an earlier handler.
  void setMethodCallHandler(MethodCallHandler handler) const;

  // The value of the other end's answer; fails with PlatformError or MissingPluginError. A
  // call made while the messenger is gone fails with MissingPluginError.
  QCoro::Task<Value> invokeMethod(std::string method, Value arguments = nullptr) const;
  // A call whose answer nobody reads.
  void send(std::string method, Value arguments = nullptr) const;

 private:
  static void _deliver(const std::weak_ptr<Messenger::State>& messenger, std::string channel, Side to,
                       MethodCall call, MethodResult result);

  std::weak_ptr<Messenger::State> _messenger;
  std::string _name;
  Side _side;
};

}  // namespace korvel::channels
