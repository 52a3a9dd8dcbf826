#pragma once

// The public IP-information services the outbound-address probe hands to the core, in the
// order the core is given them, each with the reader of its answer.

#include <array>
#include <string_view>

namespace korvel::models {
struct IpInfo;
}

namespace korvel::common {

struct IpInfoSource {
  std::string_view url;
  // Reads the service's raw answer; an answer in another form fails with
  // models::IpInfoFormatError.
  models::IpInfo (*parse)(std::string_view body);
};

extern const std::array<IpInfoSource, 8> ipInfoSources;

}  // namespace korvel::common
