#pragma once

// Expected refusals of well-formed requests (a wrong password, a sold-out plan, too many
// attempts): told apart from failures so that they are reported as such and not as broken
// requests. The answer still fails its caller with the library's exception.

#include <optional>
#include <string>
#include <string_view>

#include "platform/records/any_value.h"

namespace korvel::panelkit {

struct SdkBusinessRejection {
  // "authentication", "rate_limit", "validation" or "business_rule".
  std::string reason;
  std::string method;
  std::string path;
  int statusCode = 0;
  std::string message;
  Json response;
};

// The reason `body` (decoded) refuses METHOD `path` with `status`, or none when it is no
// expected refusal.
std::optional<std::string> classifyBusinessRejection(const Json& body, std::string_view method, std::string_view path,
                                                     int status);

// Whether `message` is one of the known refusals of `route` ("POST /api/v1/user/coupon/check"),
// in any of their languages.
bool isKnownRejection(std::string_view route, std::string_view message);

// Whether `message` (trimmed) is one of `canonical`'s variants, placeholders standing for one
// to six digits.
bool matchesPanelMessage(std::string_view message, std::string_view canonical);

}  // namespace korvel::panelkit
