#include "korvel_app/core/method.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "korvel_app/models/clash_config.h"
#include "platform/base/redact.h"
#include "platform/records/json.h"

namespace korvel::core {

namespace {

std::optional<std::string> optionalText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    try {
      records::detail::throwTypeError("String?", *it);
    } catch (const records::DecodeError& e) {
      throw e.within(key);
    }
  }
  return it->get<std::string>();
}

// The text form masks secret keys; the free text inside it (a URL with its token, a
// "password=..." of a proxy line) goes through the redaction as well.
std::string detailsText(const AnyValue& details) {
  if (details->is_string()) return redactedText(details->get<std::string>());
  return redactedText(details.text());
}

}  // namespace

std::string_view coreMethodWireName(CoreMethod method) { return records::enumWireName(method); }

CoreMethod coreMethodFromWireName(std::string_view name) {
  // Built once from the table, as the lookup of every incoming core call.
  static const auto byWireName = [] {
    std::unordered_map<std::string_view, CoreMethod> map;
    for (CoreMethod method : records::enumValues<CoreMethod>()) map.emplace(records::enumWireName(method), method);
    return map;
  }();
  auto it = byWireName.find(name);
  if (it == byWireName.end()) throw models::ArgumentError("name", "Unknown Core method", std::string(name));
  return it->second;
}

// ---- CoreResult ----

CoreResult::CoreResult() = default;
CoreResult::CoreResult(Json value) : _value(std::move(value)) {}
CoreResult::CoreResult(AnyValue value) : _value(std::move(value)) {}
CoreResult::CoreResult(List<models::TrackerInfo> connections) : _connections(std::move(connections)) {}

bool CoreResult::isNull() const { return !_connections && _value.isNull(); }

AnyValue CoreResult::value() const {
  if (!_connections) return _value;
  Json list = Json::array();
  for (const auto& connection : *_connections) list.push_back(connection.toJson());
  return AnyValue(std::move(list));
}

// ---- records ----

Json CoreMethodError::toJson() const {
  Json out = Json::object();
  out["code"] = code;
  out["message"] = message;
  out["details"] = details.json();
  return out;
}

CoreMethodError CoreMethodError::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  CoreMethodError error;
  auto text = [&](const char* key) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
      try {
        records::detail::throwTypeError("String", it == json.end() ? Json() : *it);
      } catch (const records::DecodeError& e) {
        throw e.within(key);
      }
    }
    return it->get<std::string>();
  };
  error.code = text("code");
  error.message = text("message");
  if (auto it = json.find("details"); it != json.end()) error.details = AnyValue(*it);
  return error;
}

Json CoreMethodCall::toJson() const {
  Json out = Json::object();
  if (id) out["id"] = *id;
  out["method"] = std::string(coreMethodWireName(method));
  out["arguments"] = arguments.json();
  return out;
}

CoreMethodCall CoreMethodCall::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  CoreMethodCall call;
  call.id = optionalText(json, "id");
  const Json& method = json.at("method");
  if (!method.is_string()) {
    try {
      records::detail::throwTypeError("String", method);
    } catch (const records::DecodeError& e) {
      throw e.within("method");
    }
  }
  call.method = coreMethodFromWireName(method.get_ref<const std::string&>());
  if (auto it = json.find("arguments"); it != json.end()) call.arguments = AnyValue(*it);
  return call;
}

Json CoreMethodResponse::toJson() const {
  Json out = Json::object();
  if (id) out["id"] = *id;
  out["result"] = result.value().json();
  if (error) out["error"] = error->toJson();
  if (file) out["file"] = *file;
  return out;
}

CoreMethodResponse CoreMethodResponse::fromJson(Json&& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  Json result;
  if (auto it = json.find("result"); it != json.end()) {
    result = std::move(*it);
    json.erase(it);
  }
  CoreMethodResponse response = fromJson(static_cast<const Json&>(json));
  response.result = CoreResult(std::move(result));
  return response;
}

CoreMethodResponse CoreMethodResponse::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  CoreMethodResponse response;
  response.id = optionalText(json, "id");
  response.file = optionalText(json, "file");
  if (auto it = json.find("error"); it != json.end() && !it->is_null()) {
    if (it->is_object()) {
      try {
        response.error = CoreMethodError::fromJson(*it);
      } catch (const records::DecodeError& e) {
        throw e.within("error");
      }
    } else {
      response.error = CoreMethodError{.code = std::string(coreErrorWireName(CoreErrorCode::malformedError)),
                                       .message = "Core answered with a malformed error",
                                       .details = AnyValue(*it)};
    }
  }
  if (auto it = json.find("result"); it != json.end()) response.result = CoreResult(*it);
  return response;
}

// ---- failures ----

CoreErrorCode coreErrorCodeFromWire(std::string_view text) {
  return records::enumFromWire<CoreErrorCode>(text).value_or(CoreErrorCode::other);
}

std::string_view coreErrorWireName(CoreErrorCode code) { return records::enumWireName(code); }

CoreMethodException::CoreMethodException(CoreErrorCode code, std::string message, AnyValue details)
    : CoreMethodException(code, coreErrorWireName(code), std::move(message), std::move(details)) {}

// The core's own text stays in what(), so that a code the application does not know still
// shows in the log; without the secrets it may quote of a document or a proxy.
CoreMethodException::CoreMethodException(const CoreMethodError& error)
    : CoreMethodException(coreErrorCodeFromWire(error.code), error.code, redactedText(error.message), error.details) {}

CoreMethodException::CoreMethodException(CoreErrorCode code, std::string_view codeText, std::string message,
                                         AnyValue details)
    : std::runtime_error("CoreMethodException(" + std::string(codeText) + ", " + redactedText(message) + ", " +
                         detailsText(details) + ")"),
      _code(code),
      _message(std::move(message)),
      _details(std::move(details)) {}

bool isTransportFailureCode(CoreErrorCode code) {
  return code == CoreErrorCode::transportDisconnected || code == CoreErrorCode::transportError ||
         code == CoreErrorCode::coreUnavailable;
}

namespace {

template <class F>
bool inspect(const std::exception_ptr& error, F&& test) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const async::TimeoutError&) {
    return test(nullptr, true);
  } catch (const CoreMethodException& e) {
    return test(&e, false);
  } catch (...) {
    return test(nullptr, false);
  }
}

}  // namespace

bool isCoreUnreachable(const std::exception_ptr& error) {
  return inspect(error, [](const CoreMethodException* e, bool timedOut) {
    return timedOut ||
           (e && (e->code() == CoreErrorCode::noResponse || e->code() == CoreErrorCode::coreUnavailable));
  });
}

bool isCoreUnreachableOrRefused(const std::exception_ptr& error) {
  return isCoreUnreachable(error) ||
         inspect(error,
                 [](const CoreMethodException* e, bool) { return e && e->code() == CoreErrorCode::serviceRefused; });
}

common::LogLevel coreFailureLogLevel(const std::exception_ptr& error) {
  const bool quiet = inspect(error, [](const CoreMethodException* e, bool timedOut) {
    return timedOut || (e && isTransportFailureCode(e->code()));
  });
  return quiet ? common::LogLevel::debug : common::LogLevel::warning;
}

}  // namespace korvel::core
