#pragma once

// The public address, and its country, at which the internet sees traffic leaving through a
// route: the empty key stands for the current route, any other key names a proxy, group or
// node. The core fetches one of the IP-information services through that route.

#include <string>

#include "korvel_app/models/ip_info.h"
#include "korvel_app/providers/routed_probe.h"
#include "platform/container/providers.h"

namespace korvel::providers {

extern template class RoutedProbe<std::string, models::IpInfo>;

class OutboundIpProbe : public RoutedProbe<std::string, models::IpInfo> {
 public:
  // The probe's own time limit; the call waits twice as long, plus 5 s.
  static constexpr std::int64_t kTimeoutMs = 6000;

 protected:
  QCoro::Task<Answers> _fetch(std::string key, RouteState route) override;
  Entry _answerEntry(const std::optional<models::IpInfo>& value, const RouteStamp& stamp) const override;
  bool _usable(const std::optional<models::IpInfo>& value) const override;
};

// The address information of a service's answer: none for an address that is not one of the
// services, or for an answer that does not have the service's form.
std::optional<models::IpInfo> ipInfoOfAnswer(std::string_view url, std::string_view body);

// Kept.
extern const container::NotifierProvider<OutboundIpProbe> outboundIpProbeProvider;

}  // namespace korvel::providers
