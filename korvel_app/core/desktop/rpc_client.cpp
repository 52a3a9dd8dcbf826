#include "korvel_app/core/desktop/rpc_client.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/print.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/spill.h"
#include "platform/async/race.h"
#include "platform/async/timeout.h"
#include "platform/records/json.h"

namespace korvel::core {

namespace {

using common::commonPrint;
using common::LogLevel;
using namespace std::chrono_literals;

constexpr const char* kClosedMessage = "Core RPC client is closed";

CoreMethodException closedError() { return CoreMethodException("transport_disconnected", kClosedMessage); }

std::string errorText(const std::exception_ptr& error) { return error ? common::describeError(error) : "unknown error"; }

void completeCall(async::Completer<CoreResult>& completer, CoreMethodResponse response) {
  if (completer.isCompleted()) return;
  // An error object wins over a result in the same response.
  if (response.error) {
    completer.completeError(std::make_exception_ptr(CoreMethodException(*response.error)));
  } else {
    completer.complete(std::move(response.result));
  }
}

std::int64_t millisecondsOf(async::Clock::Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding) : CoreRpcClient(binding, Options{}) {}

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding, Options options)
    : _binding(&binding),
      _clock(options.clock ? options.clock : &async::Clock::system()),
      _events(options.events ? options.events : &CoreEventManager::instance()),
      _spillDirectory(std::move(options.spillDirectory)),
      _activity(*_clock) {
  _frameSubscription = connect(&binding, &DesktopCoreTransportBinding::dataReceived, this,
                               [this](const QByteArray& data) { _handleFrame(data); });
  _eventSubscription = connect(&binding, &DesktopCoreTransportBinding::event, this,
                               [this](const DesktopTransportEvent& event) { _handleTransportEvent(event); });
}

CoreRpcClient::~CoreRpcClient() { close(); }

std::optional<QString> CoreRpcClient::spillDir() const {
  return _spillDirectory ? _spillDirectory() : spillDirectory();
}

// ---- calls ----

QCoro::Task<CoreResult> CoreRpcClient::invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) {
  if (_closing) {
    return [](CoreMethodException error) -> QCoro::Task<CoreResult> {
      throw error;
      co_return CoreResult();
    }(closedError());
  }
  std::string id = std::to_string(++_nextId);
  async::Completer<CoreResult> completer;
  _pending.emplace(id, Pending{completer, method});
  return _call(this, std::move(id), method, std::move(arguments), timeout.value_or(kDefaultTimeout), completer);
}

QCoro::Task<CoreResult> CoreRpcClient::_call(QPointer<CoreRpcClient> self, std::string id, CoreMethod method,
                                             AnyValue arguments, Duration timeout,
                                             async::Completer<CoreResult> completer) {
  const std::string wire(coreMethodWireName(method));
  async::Stopwatch stopwatch(*self->_clock);
  std::exception_ptr failure;
  std::optional<CoreResult> outcome;
  try {
    // Whichever comes first: a connection, or the end of the call (a transport event may
    // fail it while it waits).
    auto connection = async::settled(self->_binding->waitForConnection(std::min(kConnectionWait, timeout)));
    auto first = async::firstSettled(connection, completer);
    co_await std::move(first);
    if (completer.isCompleted()) {
      outcome = co_await completer;
    } else {
      co_await connection;  // its failure, if it failed
      if (!self) throw closedError();
      if (stopwatch.elapsed() >= timeout) {
        throw CoreMethodTimeoutError("Core method " + wire + " timed out", timeout);
      }
      const CoreMethodCall request{.id = id, .method = method, .arguments = std::move(arguments)};
      const std::string bytes = request.toJson().dump();
      self->_binding->send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      outcome = co_await awaitResponse(self, method, timeout, stopwatch, completer);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::move(*outcome);

  try {
    std::rethrow_exception(failure);
  } catch (const async::TimeoutError&) {
    commonPrint().log("Core method " + wire + " timed out after " + std::to_string(millisecondsOf(stopwatch.elapsed())) +
                          "ms",
                      LogLevel::warning);
    if (self) self->dropPending(id);
    throw;
  } catch (const CoreMethodException&) {
    if (self) self->_pending.erase(id);
    throw;
  } catch (...) {
    if (self) self->dropPending(id);
    throw CoreMethodException("transport_error", "Unable to send " + wire + " to Core", AnyValue(errorText(failure)));
  }
}

QCoro::Task<CoreResult> CoreRpcClient::awaitResponse(QPointer<CoreRpcClient> self, CoreMethod method,
                                                     Duration timeout, async::Stopwatch stopwatch,
                                                     async::Completer<CoreResult> completer) {
  const Duration hardLimit = std::min(3 * timeout, timeout + Duration(30s));
  async::Clock* clock = self->_clock;
  while (true) {
    if (completer.isCompleted()) co_return co_await completer;
    if (!self) throw closedError();
    const Duration sinceStart = stopwatch.elapsed();
    const Duration idle = std::min(self->_activity.elapsed(), sinceStart);
    const Duration left = std::min(timeout - idle, hardLimit - sinceStart);
    if (left < 1us) {
      throw CoreMethodTimeoutError("Core method " + std::string(coreMethodWireName(method)) + " timed out", timeout);
    }
    // A response frame of any call meanwhile renews the idle limit: look again when this
    // wait ends.
    async::Completer<void> timeUp;
    const async::TimerHandle timer = clock->startTimer(left, [timeUp]() mutable { timeUp.complete(); });
    auto first = async::firstSettled(completer, timeUp);
    co_await std::move(first);
  }
}

void CoreRpcClient::dropPending(const std::string& id) {
  // Ids are never reused, so the entry under `id` is the caller's own.
  auto it = _pending.find(id);
  if (it == _pending.end()) return;
  Pending entry = std::move(it->second);
  _pending.erase(it);
  // Nobody awaits this completer any more; it is settled so that its watchers end.
  if (!entry.completer.isCompleted()) entry.completer.complete(CoreResult());
}

// ---- receiving ----

void CoreRpcClient::_handleFrame(const QByteArray& data) {
  try {
    Json value = records::parseJson(std::string_view(data.constData(), data.size()));
    if (!value.is_object()) throw std::runtime_error("Core transport data is not an object");
    if (value.contains("method")) {
      handleCall(CoreMethodCall::fromJson(value));
    } else {
      handleResponse(CoreMethodResponse::fromJson(std::move(value)));
    }
  } catch (const std::exception& e) {
    commonPrint().log("Failed to parse transport data: " + common::describeError(e), LogLevel::error);
  }
}

void CoreRpcClient::handleCall(const CoreMethodCall& call) {
  if (call.method != CoreMethod::message) {
    commonPrint().log("Unknown core callback method: " + std::string(coreMethodWireName(call.method)),
                      LogLevel::warning);
    return;
  }
  for (auto& event : parseCoreEvents(call.arguments.json())) _events->sendEvent(std::move(event));
}

void CoreRpcClient::handleResponse(CoreMethodResponse response) {
  _activity.restart();
  std::optional<Pending> entry;
  if (response.id) {
    if (auto it = _pending.find(*response.id); it != _pending.end()) {
      entry = std::move(it->second);
      _pending.erase(it);
    }
  }
  if (!entry || entry->completer.isCompleted()) {
    discardResponseFiles(response);
    return;
  }
  if (!response.file) {
    completeCall(entry->completer, std::move(response));
    return;
  }
  resolveSpilled(this, std::move(response), entry->method, entry->completer);
}

QCoro::Task<> CoreRpcClient::resolveSpilled(QPointer<CoreRpcClient> self, CoreMethodResponse response,
                                            CoreMethod method, async::Completer<CoreResult> completer) {
  const std::uint64_t key = self->_nextResolving++;
  self->_resolving.emplace(key, completer);
  CoreMethodResponse resolved = co_await resolveSpilledResponse(std::move(response), method, self->spillDir());
  if (self) self->_resolving.erase(key);
  completeCall(completer, std::move(resolved));
}

void CoreRpcClient::discardResponseFiles(const CoreMethodResponse& response) {
  const auto dir = spillDir();
  if (response.file) discardSpilledFile(*response.file, dir);
  // A late result may itself name a spill file (the text of "profile.build").
  discardSpilledFile(response.result.value().json(), dir);
}

void CoreRpcClient::_handleTransportEvent(const DesktopTransportEvent& event) {
  if (std::holds_alternative<TransportDisconnected>(event)) {
    failAll(CoreMethodException("transport_disconnected", "Core transport disconnected"));
  } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
    failAll(CoreMethodException("transport_error", "Core transport failed", AnyValue(errorText(failed->error))));
  }
}

void CoreRpcClient::failAll(const CoreMethodException& error) {
  std::vector<async::Completer<CoreResult>> completers;
  completers.reserve(_pending.size());
  for (auto& [id, entry] : _pending) completers.push_back(entry.completer);
  _pending.clear();
  for (auto& completer : completers) {
    if (!completer.isCompleted()) completer.completeError(std::make_exception_ptr(error));
  }
}

// ---- closing ----

QCoro::Task<> CoreRpcClient::close() {
  if (!_closing) {
    _closing.emplace();
    failAll(closedError());
    // A call whose spilled answer is still being read is in flight too.
    for (auto& [key, completer] : std::exchange(_resolving, {})) {
      if (!completer.isCompleted()) completer.completeError(std::make_exception_ptr(closedError()));
    }
    disconnect(std::exchange(_frameSubscription, {}));
    disconnect(std::exchange(_eventSubscription, {}));
    _closing->complete();
  }
  return _closing->future();
}

}  // namespace korvel::core
