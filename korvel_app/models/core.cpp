#include "korvel_app/models/core.h"

#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(CoreEvent)
KORVEL_RECORD_JSON_IMPL(InitParams)
KORVEL_RECORD_JSON_IMPL(SetupBase)
KORVEL_RECORD_JSON_IMPL(CoreOptions)

Json SetupParams::toJson() const {
  Json out = records::recordToJson(*this);
  if (!base) out.erase("base");
  return out;
}

SetupParams SetupParams::fromJson(const Json& json) { return records::recordFromJson<SetupParams>(json); }

Json UpdateParams::toJson() const {
  Json out = records::recordToJson(*this);
  out["tun"] = tun.toPatchMap();
  return out;
}

UpdateParams UpdateParams::fromJson(const Json& json) { return records::recordFromJson<UpdateParams>(json); }

KORVEL_RECORD_JSON_IMPL(VpnOptions)
KORVEL_RECORD_JSON_IMPL(ProfileBase)
KORVEL_RECORD_JSON_IMPL(ProxiesData)
KORVEL_RECORD_JSON_IMPL(ChangeProxyParams)
KORVEL_RECORD_JSON_IMPL(ChangeProxyResult)
KORVEL_RECORD_JSON_IMPL(TestDelayParams)
Json ExternalProvider::toJson() const { return records::recordToJson(*this); }

ExternalProvider ExternalProvider::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  auto info = json.find("subscription-info");
  if (info == json.end() || !info->is_object()) return records::recordFromJson<ExternalProvider>(json);
  Json own = Json::object();
  for (const char* key : {"upload", "download", "total", "expire"}) {
    std::string capitalised(key);
    capitalised[0] = char(capitalised[0] - 'a' + 'A');
    if (auto v = info->find(capitalised); v != info->end()) own[key] = *v;
    else if (auto w = info->find(key); w != info->end()) own[key] = *w;
  }
  Json copy = json;
  copy["subscription-info"] = std::move(own);
  return records::recordFromJson<ExternalProvider>(copy);
}

KORVEL_RECORD_JSON_IMPL(RouteSnapshot)
KORVEL_RECORD_JSON_IMPL(RouteHit)
KORVEL_RECORD_JSON_IMPL(CheckRoutesParams)
KORVEL_RECORD_JSON_IMPL(RouteCheck)
KORVEL_RECORD_JSON_IMPL(OutboundIpParams)
KORVEL_RECORD_JSON_IMPL(OutboundIpResult)
KORVEL_RECORD_JSON_IMPL(ServiceCheckParams)
KORVEL_RECORD_JSON_IMPL(ServiceCheckItem)
KORVEL_RECORD_JSON_IMPL(CoreMemoryStats)
KORVEL_RECORD_JSON_IMPL(MitmExchangeSummary)
KORVEL_RECORD_JSON_IMPL(MitmExchangeList)
KORVEL_RECORD_JSON_IMPL(MitmAction)
KORVEL_RECORD_JSON_IMPL(MitmExchange)
KORVEL_RECORD_JSON_IMPL(MitmBody)
KORVEL_RECORD_IMPL(SetupParams)
KORVEL_RECORD_IMPL(UpdateParams)
KORVEL_RECORD_IMPL(ExternalProvider)
KORVEL_RECORD_IMPL(MemorySnapshot)

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(SetupParams)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(UpdateParams)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ExternalProvider)
