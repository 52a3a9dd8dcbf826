#include "korvel_app/common/service_probe.h"

#include <nlohmann/json.hpp>

#include "korvel_app/models/ip_info.h"

namespace korvel::common {

namespace {

using models::IpInfo;

// A JSON answer: an object handed to `read`; anything else is no answer of that form.
template <IpInfo (*read)(const Json&)>
IpInfo fromJsonBody(std::string_view body) {
  const Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw models::IpInfoFormatError("invalid json");
  return read(json);
}

IpInfo fromTrace(std::string_view body) { return IpInfo::fromTraceText(body); }

}  // namespace

const std::array<IpInfoSource, 8> ipInfoSources{{
    {"https://www.cloudflare.com/cdn-cgi/trace", &fromTrace},
    {"https://api.ip.sb/geoip", &fromJsonBody<&IpInfo::fromCountryCodeJson>},
    {"https://ipinfo.io/json", &fromJsonBody<&IpInfo::fromCountryJson>},
    {"https://ipwho.is/", &fromJsonBody<&IpInfo::fromCountryCodeJson>},
    {"https://get.geojs.io/v1/ip/geo.json", &fromJsonBody<&IpInfo::fromCountryCodeJson>},
    {"https://api.country.is/", &fromJsonBody<&IpInfo::fromCountryJson>},
    {"https://api.ipquery.io/?format=json", &fromJsonBody<&IpInfo::fromLocationJson>},
    {"https://ident.me/json", &fromJsonBody<&IpInfo::fromCcJson>},
}};

}  // namespace korvel::common
