#include "korvel_app/core/desktop/rpc_client.h"

#include <algorithm>
#include <coroutine>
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
#include "platform/async/microtask.h"
#include "platform/async/race.h"
#include "platform/async/timeout.h"
#include "platform/records/json.h"

namespace korvel::core {

namespace {

using common::commonPrint;
using common::LogLevel;
using namespace std::chrono_literals;

constexpr const char* kClosedMessage = "Core RPC client is closed";

CoreMethodException closedError() {
  return CoreMethodException(CoreErrorCode::transportDisconnected, kClosedMessage);
}

// False when the call had ended already.
bool completeCall(async::Completer<CoreResult>& completer, CoreMethodResponse response) {
  if (completer.isCompleted()) return false;
  // An error object wins over a result in the same response.
  if (response.error) return completer.completeError(std::make_exception_ptr(CoreMethodException(*response.error)));
  return completer.complete(std::move(response.result));
}

std::int64_t millisecondsOf(async::Clock::Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

CoreMethodTimeoutError timedOut(CoreMethod method, async::Clock::Duration timeout) {
  return CoreMethodTimeoutError("Core method " + std::string(coreMethodWireName(method)) + " timed out", timeout);
}

// The request an "id" names: a text, or the decimal text of a whole number.
std::optional<std::string> idText(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_unsigned()) return std::to_string(id.get<std::uint64_t>());
  if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
  return std::nullopt;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the top-level keys of a frame that does not decode, as far as its bytes allow: a
// "method" key makes it a call of the core, an "id" names the request it answers.
class FrameScan {
 public:
  explicit FrameScan(std::string_view data) : _data(data) {}

  bool call = false;
  std::optional<std::string> id;
  // It has a key only an answer has, before the scan stopped.
  bool answer = false;

  void run() {
    space();
    if (!take('{')) return;
    while (true) {
      space();
      std::string key;
      if (!string(&key)) return;
      space();
      if (!take(':')) return;
      space();
      if (key == "method") {
        call = true;
        return;
      }
      if (key == "id" || key == "result" || key == "error") answer = true;
      if (key == "id") {
        if (!idValue()) return;
      } else if (!skipValue()) {
        return;
      }
      space();
      if (!take(',')) return;
    }
  }

 private:
  bool atEnd() const { return _at >= _data.size(); }
  void space() {
    while (!atEnd() && isJsonSpace(_data[_at])) ++_at;
  }
  bool take(char c) {
    if (atEnd() || _data[_at] != c) return false;
    ++_at;
    return true;
  }
  // A string's raw text (escapes left as they are) into `out` when given.
  bool string(std::string* out) {
    if (!take('"')) return false;
    while (!atEnd()) {
      const char c = _data[_at++];
      if (c == '"') return true;
      if (c == '\\') {
        if (atEnd()) return false;
        if (out) out->push_back(c);
        const char escaped = _data[_at++];
        if (out) out->push_back(escaped);
        continue;
      }
      if (out) out->push_back(c);
    }
    return false;
  }
  bool idValue() {
    if (!atEnd() && _data[_at] == '"') {
      std::string text;
      if (!string(&text)) return false;
      id = std::move(text);
      return true;
    }
    const std::size_t start = _at;
    while (!atEnd() && _data[_at] >= '0' && _data[_at] <= '9') ++_at;
    if (_at == start) return false;
    id = std::string(_data.substr(start, _at - start));
    return true;
  }
  bool skipValue() {
    if (atEnd()) return false;
    if (_data[_at] == '"') return string(nullptr);
    if (_data[_at] == '{' || _data[_at] == '[') {
      std::size_t depth = 0;
      while (!atEnd()) {
        const char c = _data[_at];
        if (c == '"') {
          if (!string(nullptr)) return false;
          continue;
        }
        ++_at;
        if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return true;
        }
      }
      return false;
    }
    // A number or a literal.
    const std::size_t start = _at;
    while (!atEnd() && _data[_at] != ',' && _data[_at] != '}' && !isJsonSpace(_data[_at])) ++_at;
    return _at > start && !atEnd();
  }

  std::string_view _data;
  std::size_t _at = 0;
};

}  // namespace

// Resumed once: at once by the frame that answered the call, otherwise through the microtask
// queue, as a completer resumes its awaiters.
struct CoreRpcClient::Waiter {
  std::coroutine_handle<> handle;

  void resumeNow() {
    if (auto suspended = std::exchange(handle, nullptr)) suspended.resume();
  }
  static void resumeLater(const std::shared_ptr<Waiter>& waiter) {
    if (waiter && waiter->handle) async::scheduleMicrotask([waiter] { waiter->resumeNow(); });
  }
};

// Suspends a sent call until its completer is settled and whoever settled it wakes the
// waiter. Awaiting the completer itself would cost every answer a posted event.
class CoreRpcClient::AnswerWait {
 public:
  AnswerWait(std::shared_ptr<Waiter> waiter, async::Completer<CoreResult> completer)
      : _waiter(std::move(waiter)), _completer(std::move(completer)) {}
  AnswerWait(AnswerWait&& other) noexcept
      : _waiter(std::exchange(other._waiter, nullptr)), _completer(std::move(other._completer)) {}
  AnswerWait& operator=(AnswerWait&&) = delete;
  // A coroutine destroyed while it waits must not be resumed.
  ~AnswerWait() {
    if (_waiter) _waiter->handle = nullptr;
  }

  bool await_ready() const { return _completer.isCompleted(); }
  void await_suspend(std::coroutine_handle<> handle) { _waiter->handle = handle; }
  void await_resume() const {}

 private:
  std::shared_ptr<Waiter> _waiter;
  async::Completer<CoreResult> _completer;
};

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding) : CoreRpcClient(binding, Options{}) {}

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding& binding, Options options)
    : _binding(&binding),
      _clock(options.clock ? options.clock : &async::Clock::system()),
      _events(options.events ? options.events : &CoreEventManager::instance()),
      _spillDirectory(std::move(options.spillDirectory)),
      _lastResponse(_clock->now()) {
  _frameSubscription = connect(&binding, &DesktopCoreTransportBinding::dataReceived, this,
                               [this](std::string_view data) { _handleFrame(data); });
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
  const Duration limit = timeout.value_or(kDefaultTimeout);
  const auto started = _clock->now();
  auto waiter = std::make_shared<Waiter>();
  _pending.emplace(id, Pending{completer, method, started, limit, waiter});
  return _call(this, std::move(id), method, std::move(arguments), limit, started, completer, std::move(waiter));
}

QCoro::Task<CoreResult> CoreRpcClient::_call(QPointer<CoreRpcClient> self, std::string id, CoreMethod method,
                                             AnyValue arguments, Duration timeout, async::Clock::TimePoint started,
                                             async::Completer<CoreResult> completer, std::shared_ptr<Waiter> waiter) {
  const std::string wire(coreMethodWireName(method));
  async::Clock* clock = self->_clock;
  const auto elapsed = [clock, started] { return std::chrono::duration_cast<Duration>(clock->now() - started); };
  std::exception_ptr failure;
  std::optional<CoreResult> outcome;
  try {
    if (self->_binding->state() != DesktopTransportState::connected) {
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
      }
    }
    if (!outcome) {
      if (elapsed() >= timeout) throw timedOut(method, timeout);
      const CoreMethodCall request{.id = id, .method = method, .arguments = std::move(arguments)};
      const std::string bytes = request.toJson().dump();
      self->_binding->send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      // The response, a transport event, closing or the time-out scan settles the call.
      self->watchResponse(id);
      AnswerWait answered(std::move(waiter), completer);
      co_await std::move(answered);
      outcome = co_await completer;  // settled: returns at once
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::move(*outcome);

  try {
    std::rethrow_exception(failure);
  } catch (const async::TimeoutError&) {
    commonPrint().log("Core method " + wire + " timed out after " + std::to_string(millisecondsOf(elapsed())) + "ms",
                      LogLevel::warning);
    if (self) self->dropPending(id);
    throw;
  } catch (const CoreMethodException&) {
    if (self) {
      self->_pending.erase(id);
      self->endScanWhenNoneWaits();
    }
    throw;
  } catch (...) {
    if (self) self->dropPending(id);
    throw CoreMethodException(CoreErrorCode::transportError, "Unable to send " + wire + " to Core",
                              AnyValue(describeError(failure)));
  }
}

void CoreRpcClient::watchResponse(const std::string& id) {
  auto it = _pending.find(id);
  if (it == _pending.end()) return;
  it->second.answering = true;
  armScan(deadlineOf(it->second));
}

async::Clock::TimePoint CoreRpcClient::deadlineOf(const Pending& call) const {
  // A call fails when no response of any call has come for a whole time-out, and in any
  // case at its hard limit.
  const Duration hardLimit = std::min(3 * call.timeout, call.timeout + Duration(30s));
  return std::min(std::max(call.started, _lastResponse) + call.timeout, call.started + hardLimit);
}

void CoreRpcClient::scanTimeouts() {
  const auto now = _clock->now();
  std::optional<async::Clock::TimePoint> next;
  // Failing only schedules the callers' continuations, so the maps may be walked meanwhile.
  auto check = [&](const Pending& call) {
    if (!call.answering || call.completer.isCompleted()) return false;
    const auto deadline = deadlineOf(call);
    if (deadline - now < 1us) {
      fail(call, std::make_exception_ptr(timedOut(call.method, call.timeout)));
      return true;
    }
    next = next ? std::min(*next, deadline) : deadline;
    return false;
  };
  std::erase_if(_pending, [&](const auto& entry) { return check(entry.second); });
  // A spilled response being read stays where it is: its reader removes it.
  for (const auto& [key, call] : _resolving) check(call);
  if (next) armScan(*next);
}

void CoreRpcClient::armScan(async::Clock::TimePoint at) {
  // Responses only move deadlines later, so a scan set for an earlier time still serves.
  if (_timeoutScan.active() && _scanAt <= at) return;
  _scanAt = at;
  _timeoutScan = _clock->startTimer(std::chrono::ceil<Duration>(at - _clock->now()), [this] { scanTimeouts(); });
}

void CoreRpcClient::endScanWhenNoneWaits() {
  // A scan left for answered calls would only wake the thread, minutes later, at rest.
  if (!_resolving.empty()) return;
  if (std::any_of(_pending.begin(), _pending.end(), [](const auto& entry) { return entry.second.answering; })) return;
  _timeoutScan.cancel();
}

void CoreRpcClient::dropPending(const std::string& id) {
  // Ids are never reused, so the entry under `id` is the caller's own.
  auto it = _pending.find(id);
  if (it == _pending.end()) return;
  Pending entry = std::move(it->second);
  _pending.erase(it);
  endScanWhenNoneWaits();
  // Nobody awaits this completer any more; it is settled so that its watchers end.
  if (!entry.completer.isCompleted()) entry.completer.complete(CoreResult());
}

// ---- receiving ----

void CoreRpcClient::_handleFrame(std::string_view data) {
  std::shared_ptr<Waiter> answered;
  std::optional<FrameOwner> owner;
  try {
    Json value = records::parseJson(data);
    if (!value.is_object()) {
      owner.emplace();
      throw std::runtime_error("Core transport data is not an object");
    }
    owner = FrameOwner{.call = value.contains("method"), .answer = !value.contains("method")};
    if (owner->call) {
      handleCall(std::move(value));
    } else {
      if (auto it = value.find("id"); it != value.end()) owner->id = idText(*it);
      answered = handleResponse(CoreMethodResponse::fromJson(std::move(value)));
    }
  } catch (const std::exception& e) {
    if (!owner) {
      FrameScan scan(data);
      scan.run();
      owner = FrameOwner{.call = scan.call, .id = std::move(scan.id), .answer = scan.answer};
    }
    dropFrame(*owner, describeError(e));
    owner.reset();
  }
  // A frame that was read ends a burst of frames that could not be.
  if (owner && _droppedFrameWindow.active()) endDroppedBurst();
  // The answered caller goes on here rather than after a posted event. Last, and nothing of
  // this client is used after it: the caller may close or even destroy the client.
  if (answered) answered->resumeNow();
}

void CoreRpcClient::dropFrame(const FrameOwner& owner, const std::string& error) {
  logDroppedFrame(error);
  // A call of the core answers no request, and a frame that is not known to be an answer
  // may have been anything: the calls in flight wait on for their own answers.
  if (owner.call || (!owner.id && !owner.answer)) return;
  // An answer whose id cannot be read was most likely the oldest sent call's (the core answers
  // in turn): that one fails now rather than after its time-out of minutes.
  auto it = _pending.end();
  if (owner.id) {
    it = _pending.find(*owner.id);
  } else {
    it = std::find_if(_pending.begin(), _pending.end(), [](const auto& entry) { return entry.second.answering; });
  }
  // Only a sent call has an answer, and this one will not come again.
  if (it == _pending.end() || !it->second.answering) return;
  const std::string wire(coreMethodWireName(it->second.method));
  const auto failure = std::make_exception_ptr(CoreMethodException(
      CoreErrorCode::badResponse, "Core answered " + wire + " with a frame that cannot be read", AnyValue(error)));
  if (fail(it->second, failure)) _pending.erase(it);
}

void CoreRpcClient::logDroppedFrame(const std::string& error) {
  if (_droppedFrameWindow.active()) {
    ++_droppedUnlogged;
    _lastDropError = error;
    return;
  }
  commonPrint().log("Failed to parse transport data: " + error, LogLevel::error);
  _droppedFrameWindow = _clock->startTimer(kDroppedFrameWindow, [this] { droppedFrameWindowPassed(); });
}

void CoreRpcClient::droppedFrameWindowPassed() {
  // A quiet window ends the burst; one that goes on is told of once per window.
  if (_droppedUnlogged == 0) return;
  logDroppedCount();
  _droppedFrameWindow = _clock->startTimer(kDroppedFrameWindow, [this] { droppedFrameWindowPassed(); });
}

void CoreRpcClient::endDroppedBurst() {
  _droppedFrameWindow.cancel();
  if (_droppedUnlogged > 0) logDroppedCount();
}

void CoreRpcClient::logDroppedCount() {
  const std::string count = _droppedUnlogged == 1 ? "1 more frame" : std::to_string(_droppedUnlogged) + " more frames";
  commonPrint().log("Failed to parse transport data: " + count + ", the last: " + std::exchange(_lastDropError, {}),
                    LogLevel::error);
  _droppedUnlogged = 0;
}

void CoreRpcClient::handleCall(Json&& frame) {
  // The arguments leave the frame before the call is read, so that the events take their
  // data out of them rather than copies.
  Json arguments;
  if (auto it = frame.find("arguments"); it != frame.end()) {
    arguments = std::move(*it);
    frame.erase(it);
  }
  const CoreMethodCall call = CoreMethodCall::fromJson(frame);
  if (call.method != CoreMethod::message) {
    commonPrint().log("Unknown core callback method: " + std::string(coreMethodWireName(call.method)),
                      LogLevel::warning);
    return;
  }
  for (auto& event : parseCoreEvents(std::move(arguments))) _events->sendEvent(std::move(event));
}

std::shared_ptr<CoreRpcClient::Waiter> CoreRpcClient::handleResponse(CoreMethodResponse response) {
  _lastResponse = _clock->now();
  std::optional<Pending> entry;
  if (response.id) {
    if (auto it = _pending.find(*response.id); it != _pending.end()) {
      entry = std::move(it->second);
      _pending.erase(it);
    }
  }
  if (!entry || entry->completer.isCompleted()) {
    endScanWhenNoneWaits();
    discardResponseFiles(response);
    return nullptr;
  }
  if (!response.file) {
    endScanWhenNoneWaits();
    return completeCall(entry->completer, std::move(response)) ? entry->waiter : nullptr;
  }
  // A spilled answer is still timed while it is read, under its resolving entry.
  resolveSpilled(this, std::move(response), std::move(*entry));
  return nullptr;
}

QCoro::Task<> CoreRpcClient::resolveSpilled(QPointer<CoreRpcClient> self, CoreMethodResponse response, Pending entry) {
  const std::uint64_t key = self->_nextResolving++;
  const CoreMethod method = entry.method;
  async::Completer<CoreResult> completer = entry.completer;
  const std::shared_ptr<Waiter> waiter = entry.waiter;
  self->_resolving.emplace(key, std::move(entry));
  CoreMethodResponse resolved = co_await resolveSpilledResponse(std::move(response), method, self->spillDir());
  if (self) {
    self->_resolving.erase(key);
    self->endScanWhenNoneWaits();
  }
  if (completeCall(completer, std::move(resolved))) Waiter::resumeLater(waiter);
}

void CoreRpcClient::discardResponseFiles(const CoreMethodResponse& response) {
  const auto dir = spillDir();
  if (response.file) discardSpilledFile(*response.file, dir);
  // A late result may itself name a spill file (the text of "profile.build").
  discardSpilledFile(response.result.value().json(), dir);
}

void CoreRpcClient::_handleTransportEvent(const DesktopTransportEvent& event) {
  if (std::holds_alternative<TransportDisconnected>(event)) {
    failAll(CoreMethodException(CoreErrorCode::transportDisconnected, "Core transport disconnected"));
  } else if (const auto* failed = std::get_if<TransportFailed>(&event)) {
    failAll(CoreMethodException(CoreErrorCode::transportError, "Core transport failed",
                                AnyValue(describeError(failed->error))));
  }
}

void CoreRpcClient::failAll(const CoreMethodException& error) {
  std::vector<Pending> calls;
  calls.reserve(_pending.size());
  for (auto& [id, entry] : _pending) calls.push_back(std::move(entry));
  _pending.clear();
  for (const auto& call : calls) fail(call, std::make_exception_ptr(error));
}

bool CoreRpcClient::fail(const Pending& call, std::exception_ptr error) {
  auto completer = call.completer;  // a handle on the call's shared state
  if (!completer.completeError(std::move(error))) return false;
  Waiter::resumeLater(call.waiter);
  return true;
}

// ---- closing ----

QCoro::Task<> CoreRpcClient::close() {
  if (!_closing) {
    _closing.emplace();
    failAll(closedError());
    // A call whose spilled answer is still being read is in flight too.
    for (const auto& [key, call] : std::exchange(_resolving, {})) fail(call, std::make_exception_ptr(closedError()));
    _timeoutScan.cancel();
    endDroppedBurst();  // the count of a burst still open is not lost
    disconnect(std::exchange(_frameSubscription, {}));
    disconnect(std::exchange(_eventSubscription, {}));
    _closing->complete();
  }
  return _closing->future();
}

}  // namespace korvel::core

// Compiled here rather than in the target's moc unit, which would parse these headers again.
#include "moc_rpc_client.cpp"
