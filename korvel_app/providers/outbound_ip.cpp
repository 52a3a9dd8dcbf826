#include "korvel_app/providers/outbound_ip.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/service_probe.h"
#include "korvel_app/providers/routed_probe_impl.h"

namespace korvel::providers {

template class RoutedProbe<std::string, models::IpInfo>;

const container::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider("outboundIpProbeProvider");

std::optional<models::IpInfo> ipInfoOfAnswer(std::string_view url, std::string_view body) {
  const auto& sources = common::ipInfoSources;
  const auto source = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.url == url; });
  if (source == sources.end()) return std::nullopt;
  try {
    return source->parse(body);
  } catch (const models::IpInfoFormatError&) {
    return std::nullopt;
  } catch (const Json::type_error&) {
    return std::nullopt;
  }
}

QCoro::Task<OutboundIpProbe::Answers> OutboundIpProbe::_fetch(std::string key, RouteState route) {
  const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
  std::vector<std::string> urls;
  for (const auto& source : common::ipInfoSources) urls.emplace_back(source.url);
  const models::OutboundIpParams params{
      .proxyName = key.empty() && !route.proxied ? "DIRECT" : key, .urls = std::move(urls), .timeout = kTimeoutMs};
  auto call = core->probeOutbound(params);
  const models::OutboundIpResult result = co_await std::move(call);

  std::optional<models::IpInfo> info;
  if (!result.error && !result.body.empty()) info = ipInfoOfAnswer(result.url, result.body);
  Answers answers;
  answers[key] = Answer{
      .value = info, .coreEpoch = result.coreEpoch, .routeVersion = result.routeVersion, .hits = result.hits};
  // The node that carried the request learns the same address without a probe of its own.
  if (info && !result.chains.empty() && result.chains.front() != key) {
    answers[result.chains.front()] = Answer{
        .value = info, .coreEpoch = result.coreEpoch, .routeVersion = result.routeVersion, .hits = result.nodeHits};
  }
  co_return answers;
}

OutboundIpProbe::Entry OutboundIpProbe::_answerEntry(const std::optional<models::IpInfo>& value,
                                                     const RouteStamp& stamp) const {
  return Entry{.phase = value ? models::ProbePhase::fresh : models::ProbePhase::failed, .value = value, .stamp = stamp};
}

bool OutboundIpProbe::_usable(const std::optional<models::IpInfo>& value) const { return value.has_value(); }

}  // namespace korvel::providers
