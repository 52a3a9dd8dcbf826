#include "platform/channels/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <map>
#include <utility>

#include "platform/async/completer.h"

namespace korvel::channels {

PlatformError::PlatformError(std::string code, std::optional<std::string> message, Value details)
    : std::runtime_error(message ? code + ": " + *message : code),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)) {}

struct MethodResult::State {
  std::string method;
  Reply reply;
  bool answered = false;

  void answer(std::optional<Value> value, std::exception_ptr error) {
    if (answered) return;
    answered = true;
    reply(std::move(value), std::move(error));
  }

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (!answered) answer(std::nullopt, std::make_exception_ptr(PlatformError("no_reply", method + " was not answered")));
  }
};

MethodResult::MethodResult(std::string method, Reply reply) : _state(std::make_shared<State>()) {
  _state->method = std::move(method);
  _state->reply = std::move(reply);
}

void MethodResult::success(Value value) { _state->answer(std::move(value), nullptr); }

void MethodResult::error(std::string code, std::optional<std::string> message, Value details) {
  _state->answer(std::nullopt, std::make_exception_ptr(PlatformError(std::move(code), std::move(message), std::move(details))));
}

void MethodResult::notImplemented(std::optional<std::string> message) {
  _state->answer(std::nullopt, std::make_exception_ptr(MissingPluginError(
                                   message ? std::move(*message) : "no implementation for " + _state->method)));
}

bool MethodResult::answered() const { return _state->answered; }

struct Messenger::State {
  // Calls are queued to this object's thread.
  QObject context;
  std::map<std::pair<std::string, Side>, std::shared_ptr<const MethodCallHandler>> handlers;
};

Messenger::Messenger() : _state(std::make_shared<State>()) {}

Messenger::~Messenger() = default;

Messenger& Messenger::process() {
  static Messenger messenger;
  return messenger;
}

MethodChannel::MethodChannel(Messenger& messenger, std::string name, Side side)
    : _messenger(messenger._state), _name(std::move(name)), _side(side) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  auto state = _messenger.lock();
  if (!state) return;
  const auto key = std::make_pair(_name, _side);
  if (handler) state->handlers[key] = std::make_shared<const MethodCallHandler>(std::move(handler));
  else state->handlers.erase(key);
}

namespace {

Side channelOtherSide(Side side) { return side == Side::application ? Side::host : Side::application; }

}  // namespace

// Delivers one call to the other end's handler on the next turn; the handler in place then
// serves it.
void MethodChannel::_deliver(const std::weak_ptr<Messenger::State>& messenger, std::string channel, Side to,
                             MethodCall call, MethodResult result) {
  auto state = messenger.lock();
  if (!state) {
    result.notImplemented();
    return;
  }
  QMetaObject::invokeMethod(
      &state->context,
      [messenger, channel = std::move(channel), to, call = std::move(call), result]() mutable {
        auto state = messenger.lock();
        std::shared_ptr<const MethodCallHandler> handler;
        if (state) {
          if (auto found = state->handlers.find({channel, to}); found != state->handlers.end()) handler = found->second;
        }
        if (!handler) {
          result.notImplemented();
          return;
        }
        try {
          (*handler)(call, result);
        } catch (const std::exception& error) {
          result.error("error", error.what());
        } catch (...) {
          result.error("error", "unknown failure");
        }
      },
      Qt::QueuedConnection);
}

QCoro::Task<Value> MethodChannel::invokeMethod(std::string method, Value arguments) const {
  async::Completer<Value> answer;
  MethodResult result(method, [answer](std::optional<Value> value, std::exception_ptr error) mutable {
    if (error) answer.completeError(std::move(error));
    else answer.complete(std::move(*value));
  });
  auto waiting = answer.future();
  _deliver(_messenger, _name, channelOtherSide(_side), MethodCall{std::move(method), std::move(arguments)}, std::move(result));
  co_return co_await std::move(waiting);
}

void MethodChannel::send(std::string method, Value arguments) const {
  MethodResult result(method, [](std::optional<Value>, std::exception_ptr) {});
  _deliver(_messenger, _name, channelOtherSide(_side), MethodCall{std::move(method), std::move(arguments)}, std::move(result));
}

}  // namespace korvel::channels
