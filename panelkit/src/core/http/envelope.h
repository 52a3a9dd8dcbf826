#pragma once

// The panel's answers as the HTTP service hands them on: bodies decoded, the two envelope
// shapes and the page shape made one map, and the test that tells an answer of a broken
// endpoint (an error page, a redirect, a 5xx, a CDN block) from a refusal by the panel.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/records/any_value.h"

namespace korvel::panelkit {

// What decoding reports when a body that looks like JSON does not decode.
using MalformedJsonReport = std::function<void(int status, std::size_t length, std::string_view error)>;

// A body whose trimmed text starts with "{" or "[" decoded as JSON; any other text, and JSON
// that does not decode, as a JSON string of the raw text. A decoding failure goes to `report`
// (when given) without the text itself.
Json decodeBody(std::string_view text, int status, const MalformedJsonReport& report = {});

// Whether (status, decoded body) shows an endpoint that does not reach a working panel.
bool isEndpointFailure(int status, const Json& body);

// The one map every caller receives: shape A (`status`), shape B (`success`), the page shape,
// or anything else as `data` of a success.
Json normaliseEnvelope(Json body);

// The message an error answer carries, in the panel's words when it has any.
std::string errorMessageOf(int status, const Json& body);

// A 403's message says the login is missing or expired.
bool saysLoginMissing(std::string_view message);

// The field errors of a 422 answer's `errors` map; none when nothing was collected.
std::optional<FieldErrors> validationErrorsOf(const Json& data);

// The typed view of a normalised map an API class reads.
template <class T>
struct ApiResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<T> data;

  static ApiResponse fromMap(const Json& map, const std::function<T(const Json&)>& convert) {
    ApiResponse response;
    if (map.is_object() && map.contains("success")) {
      const Json& flag = map["success"];
      response.success = flag.is_boolean() ? flag.get<bool>() : flag.is_number() && flag.get<double>() != 0;
    } else {
      response.success = map.is_object() && map.contains("status") && map["status"] == "success";
    }
    if (map.is_object()) {
      if (auto it = map.find("message"); it != map.end() && it->is_string()) response.message = it->get<std::string>();
      if (auto it = map.find("data"); it != map.end() && !it->is_null()) response.data = convert(*it);
    }
    return response;
  }
};

}  // namespace korvel::panelkit
