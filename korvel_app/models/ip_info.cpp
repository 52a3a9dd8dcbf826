#include "korvel_app/models/ip_info.h"

#include <map>

#include <nlohmann/json.hpp>

namespace korvel::models {

KORVEL_RECORD_IMPL(IpInfo)

namespace {

const std::string& textMember(const Json& object, const char* key) {
  if (!object.is_object()) throw IpInfoFormatError("invalid json");
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw IpInfoFormatError("invalid json");
  return it->get_ref<const std::string&>();
}

IpInfo fromMembers(const Json& json, const char* countryKey) {
  return IpInfo{.ip = textMember(json, "ip"), .countryCode = textMember(json, countryKey)};
}

}  // namespace

IpInfo IpInfo::fromTraceText(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    auto eq = line.find('=');
    if (eq != std::string_view::npos && eq >= 1)
      values.insert_or_assign(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  auto ip = values.find("ip");
  auto loc = values.find("loc");
  if (ip == values.end() || loc == values.end()) throw IpInfoFormatError("invalid trace");
  return IpInfo{.ip = ip->second, .countryCode = loc->second};
}

IpInfo IpInfo::fromCountryCodeJson(const Json& json) { return fromMembers(json, "country_code"); }

IpInfo IpInfo::fromCountryJson(const Json& json) { return fromMembers(json, "country"); }

IpInfo IpInfo::fromLocationJson(const Json& json) {
  const std::string& ip = textMember(json, "ip");
  auto location = json.find("location");
  if (location == json.end() || !location->is_object()) throw IpInfoFormatError("invalid json");
  return IpInfo{.ip = ip, .countryCode = textMember(*location, "country_code")};
}

IpInfo IpInfo::fromCcJson(const Json& json) { return fromMembers(json, "cc"); }

}  // namespace korvel::models
