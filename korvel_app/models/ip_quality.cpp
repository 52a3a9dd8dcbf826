#include "korvel_app/models/ip_quality.h"

#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(IpQuality)

IpQuality IpQuality::fromText(std::string_view text) {
  Json document;
  try {
    document = records::parseJson(text);
  } catch (const Json::parse_error& e) {
    throw records::DecodeError(std::string("stored IP quality is not JSON: ") + e.what());
  }
  return fromJson(document);
}

}  // namespace korvel::models
