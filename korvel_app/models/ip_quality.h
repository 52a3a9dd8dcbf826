#pragma once

// The assessment of one outbound address by an IP-quality lookup service, as shown on the
// dashboard and kept in the database.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::models {

// JSON: "source" and "type" by their value names (required); "organization" and "asn" may
// be absent or null; the four flags read as false when absent. A value of the wrong type
// fails the reading (DecodeError).
struct IpQuality {
  std::string ip;
  IpQualitySource source = IpQualitySource::identMe;
  IpType type = IpType::residential;
  std::optional<std::string> organization;
  std::optional<std::int64_t> asn;
  bool isProxy = false;
  bool isVpn = false;
  bool isTor = false;
  bool isAbuser = false;
  KORVEL_JSON_RECORD(IpQuality, ip, source, type, organization, asn, isProxy, isVpn, isTor, isAbuser)
  KORVEL_REQUIRED(ip, source, type)

  // The stored text form: a JSON object, read as above.
  static IpQuality fromText(std::string_view text);
};

}  // namespace korvel::models
