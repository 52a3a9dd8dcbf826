#pragma once

// The core's methods and the records of the request protocol: calls, responses, the core's
// error objects, and the failures of a call with the tests that tell an unreachable core from
// one that refused.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "korvel_app/common/log_level.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/enums.h"
#include "platform/async/timeout.h"
#include "platform/records/any_value.h"
#include "platform/records/collections.h"

namespace korvel::core {

using models::CoreMethod;

// The dotted name that travels in a request's "method".
std::string_view coreMethodWireName(CoreMethod method);
// The method of a wire name, compared exactly; models::ArgumentError "Unknown Core method"
// (argument "name", value the text) for anything else.
CoreMethod coreMethodFromWireName(std::string_view name);

// A call's result: the JSON value the core answered (null when none), or, for a spilled
// connection list, the connections already decoded in the background.
class CoreResult {
 public:
  CoreResult();
  CoreResult(Json value);      // NOLINT: any JSON value is a result
  CoreResult(AnyValue value);  // NOLINT
  explicit CoreResult(List<models::TrackerInfo> connections);

  bool isNull() const;
  // The JSON value; decoded connections are written back as a JSON list.
  AnyValue value() const;
  // The decoded connections, when the result holds them.
  const List<models::TrackerInfo>* connections() const { return _connections ? &*_connections : nullptr; }

 private:
  AnyValue _value;
  std::optional<List<models::TrackerInfo>> _connections;
};

// The codes of failed core calls: those the core answers with and those of the application's
// own side of a call (transport, time-out, spill file). The wire name is the text in the
// core's error object; `other` stands for any code the application does not know.
KORVEL_ENUM(CoreErrorCode, transportDisconnected, transportError, coreUnavailable, noResponse, serviceRefused,
            emptyResult, badResult, spillError, malformedError, requestBadResponse, requestError, ruleSetEmpty,
            ruleSetMixed, ruleSetInvalid, configRejected, invalidArguments, notInitialized, proxyNotFound,
            unsupported, badResponse, other)
KORVEL_ENUM_WIRE(CoreErrorCode, "transport_disconnected", "transport_error", "core_unavailable", "no_response",
                 "service_refused", "empty_result", "bad_result", "spill_error", "malformed_error",
                 "request_bad_response", "request_error", "rule_set_empty", "rule_set_mixed", "rule_set_invalid",
                 "config_rejected", "invalid_arguments", "not_initialized", "proxy_not_found", "unsupported",
                 "bad_response", "")
KORVEL_ENUM_UNWRITTEN(CoreErrorCode, other)

// The code of a wire text (`other` for one not known), and the wire text of a code.
CoreErrorCode coreErrorCodeFromWire(std::string_view text);
std::string_view coreErrorWireName(CoreErrorCode code);

// The core's error object: written back with "details" always present. `code` is the wire
// text as the core sent it; CoreMethodException reads it as a CoreErrorCode.
struct CoreMethodError {
  std::string code;
  std::string message;
  AnyValue details;

  Json toJson() const;
  // Strict: "code" and "message" must be texts; "details" is taken as it is.
  static CoreMethodError fromJson(const Json& json);
  bool operator==(const CoreMethodError&) const = default;
};

// A request to the core, or a call of the core ("message") carrying events.
struct CoreMethodCall {
  std::optional<std::string> id;
  CoreMethod method = CoreMethod::message;
  AnyValue arguments;

  // "id" first and only when set, then "method" and "arguments" (null when there are none).
  Json toJson() const;
  // "id" a text or absent, "method" a known wire name, "arguments" as they are.
  static CoreMethodCall fromJson(const Json& json);
};

// A response of the core. `file` names a spill file that holds the whole response.
struct CoreMethodResponse {
  std::optional<std::string> id;
  CoreResult result;
  std::optional<CoreMethodError> error;
  std::optional<std::string> file;

  // "id", "error" and "file" only when set, "result" always.
  Json toJson() const;
  // "id" and "file" texts or absent; an "error" object must be a valid error object. An
  // "error" that is present but neither an object nor null becomes the error
  // CoreErrorCode::malformedError, so that it fails the call rather than passing for a success.
  static CoreMethodResponse fromJson(const Json& json);
  // The same, taking the result out of `json` rather than copying it.
  static CoreMethodResponse fromJson(Json&& json);
};

// The failure of one core call. what() is its text form
// "CoreMethodException(code, message, details)", with the code as the core sent it.
class CoreMethodException : public std::runtime_error {
 public:
  CoreMethodException(CoreErrorCode code, std::string message, AnyValue details = {});
  explicit CoreMethodException(const CoreMethodError& error);

  CoreErrorCode code() const { return _code; }
  const std::string& message() const { return _message; }
  const AnyValue& details() const { return _details; }

 private:
  CoreMethodException(CoreErrorCode code, std::string_view codeText, std::string message, AnyValue details);

  CoreErrorCode _code;
  std::string _message;
  AnyValue _details;
};

// A call that got no answer in time, with its own text ("Core method proxy.list timed out").
class CoreMethodTimeoutError : public async::TimeoutError {
 public:
  CoreMethodTimeoutError(std::string message, async::Clock::Duration limit)
      : async::TimeoutError(limit), _message(std::move(message)) {}
  const char* what() const noexcept override { return _message.c_str(); }

 private:
  std::string _message;
};

// transportDisconnected, transportError and coreUnavailable.
bool isTransportFailureCode(CoreErrorCode code);
// A time-out, or a CoreMethodException noResponse or coreUnavailable.
bool isCoreUnreachable(const std::exception_ptr& error);
// isCoreUnreachable, or a CoreMethodException serviceRefused.
bool isCoreUnreachableOrRefused(const std::exception_ptr& error);
// Debug for time-outs and transport failures, warning for everything else.
common::LogLevel coreFailureLogLevel(const std::exception_ptr& error);

}  // namespace korvel::core
