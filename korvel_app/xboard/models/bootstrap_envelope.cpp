#include "korvel_app/xboard/models/bootstrap_envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "panelkit/src/core/models/panel_json.h"
#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_IMPL(BootstrapEnvelope)
KORVEL_RECORD_IMPL(BootstrapParseResult)

Json BootstrapEnvelope::toJson() const {
  Json json = Json::object();
  json["schema_version"] = schemaVersion;
  json["encrypted"] = encrypted;
  return json;
}

BootstrapEnvelope BootstrapEnvelope::fromJson(const Json& json) {
  if (!json.is_object()) throw records::DecodeError("expected an object");
  const auto version = json.find("schema_version");
  if (version == json.end() || !version->is_number()) throw records::DecodeError("expected a number", "schema_version");
  const auto encrypted = json.find("encrypted");
  if (encrypted == json.end() || !encrypted->is_string()) throw records::DecodeError("expected text", "encrypted");
  panelkit::checkPanelTextBounds(*encrypted, "encrypted", kMaxBootstrapCiphertextBytes);
  std::int64_t schemaVersion = 0;
  if (version->is_number_integer()) {
    if (!version->is_number_unsigned()) schemaVersion = version->get<std::int64_t>();
    else schemaVersion = static_cast<std::int64_t>(std::min<std::uint64_t>(version->get<std::uint64_t>(), INT64_MAX));
  } else {
    const double v = version->get<double>();
    // Beyond the integers a version can be: no version at all.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) throw records::DecodeError("expected a number", "schema_version");
    schemaVersion = static_cast<std::int64_t>(std::trunc(v));
  }
  return {.schemaVersion = schemaVersion, .encrypted = encrypted->get<std::string>()};
}

}  // namespace korvel::xboard
