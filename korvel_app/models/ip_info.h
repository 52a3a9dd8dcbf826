#pragma once

// The outbound address and its country, read from the answer of a public IP-lookup service.
// Each service answers in one of five shapes, and each shape has its reader.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/records/record.h"

namespace korvel::models {

// An answer that does not have the shape its reader expects: "invalid json" or
// "invalid trace". The outbound-address probe treats it as no information.
class IpInfoFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IpInfo {
  std::string ip;
  std::string countryCode;  // as the service reports it
  KORVEL_RECORD(IpInfo, ip, countryCode)

  // "key=value" lines (LF, CR or CRLF); the keys "ip" and "loc". A later key replaces an
  // earlier one; a value may itself contain "=".
  static IpInfo fromTraceText(std::string_view text);
  // JSON objects; both members must be texts. Other members are ignored.
  static IpInfo fromCountryCodeJson(const Json& json);  // "ip", "country_code"
  static IpInfo fromCountryJson(const Json& json);      // "ip", "country"
  static IpInfo fromLocationJson(const Json& json);     // "ip", "location": {"country_code"}
  static IpInfo fromCcJson(const Json& json);           // "ip", "cc"
};

}  // namespace korvel::models
