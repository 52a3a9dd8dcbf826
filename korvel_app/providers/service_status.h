#pragma once

// Whether well-known services are reachable under the current route, with what restriction;
// which of them the user lists, in which order, and how many the dashboard shows. The checks
// are made by the core, through the current route while the proxy is in use and directly
// otherwise.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/models/enums.h"
#include "korvel_app/providers/routed_probe.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"
#include "platform/records/datetime.h"

namespace korvel::models {
struct AppSettingProps;
struct ServiceCheckItem;
}  // namespace korvel::models

namespace korvel::providers {

// One service check as the core answered it. `timeout` and `failed` mean no measurement.
struct ServiceCheck {
  models::ServiceProbeStatus status = models::ServiceProbeStatus::failed;
  std::optional<std::int64_t> delay;  // milliseconds
  List<std::string> chains;           // the proxy chain that carried the check
  std::optional<std::string> region;
  std::optional<DateTime> checkedAt;  // local time
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  List<models::RouteHit> hits;
  // The text form is "ServiceCheck(<status>, delay: <delay>, node: <node>, region: <region>)".
  KORVEL_RECORD(ServiceCheck, status, delay, chains, region, checkedAt, coreEpoch, routeVersion, hits)

  // An unknown status reads as failed; a delay or time below 1 and an empty region as absent.
  static ServiceCheck fromItem(const models::ServiceCheckItem& item);
  // The first proxy of the chain.
  std::optional<std::string> node() const;
  bool measured() const;
};

extern template class RoutedProbe<models::ServiceTarget, ServiceCheck>;

class ServiceStatus : public RoutedProbe<models::ServiceTarget, ServiceCheck> {
 public:
  // The check's own time limit; the call waits six times as long, plus 5 s.
  static constexpr std::int64_t kTimeoutMs = 10000;

 protected:
  QCoro::Task<Answers> _fetch(models::ServiceTarget key, RouteState route) override;
  Entry _answerEntry(const std::optional<ServiceCheck>& value, const RouteStamp& stamp) const override;
  bool _usable(const std::optional<ServiceCheck>& value) const override;
};

// How many of the enabled services the dashboard card shows; the card writes it.
class ShownServiceCount : public StateNotifier<std::int64_t> {
 public:
  std::int64_t build() override { return 2; }
};

// ---- the "Manage services" page ----

KORVEL_ENUM(ServiceItemPosition, only, first, middle, last)

struct ServiceManageItem {
  models::ServiceTarget target = models::ServiceTarget::google;
  ServiceItemPosition position = ServiceItemPosition::only;
  bool enabled = false;
  // Among the first shown-count enabled services.
  bool shown = false;
  // False for the last enabled service: it cannot be switched off.
  bool switchable = false;
  KORVEL_RECORD(ServiceManageItem, target, position, enabled, shown, switchable)
};

// The page's rows: every service in the user's order.
List<ServiceManageItem> serviceManageItems(const List<models::ServiceTarget>& targets,
                                           const List<models::ServiceTarget>& enabled, std::int64_t shownCount);
// The settings with the service switched on (off at the end of the disabled list, once).
models::AppSettingProps withServiceEnabled(const models::AppSettingProps& settings, models::ServiceTarget target,
                                           bool enabled);
// The settings with the service at `from` of the full list `targets` moved to `to`; the
// order then names every service.
models::AppSettingProps withServiceMoved(const models::AppSettingProps& settings,
                                         const List<models::ServiceTarget>& targets, std::size_t from, std::size_t to);

// Auto. Every service once: those of the stored order first, then the rest in declaration order.
extern const container::Provider<List<models::ServiceTarget>> serviceTargetsProvider;
// Auto. The services not switched off, in the same order; all of them when none is left.
extern const container::Provider<List<models::ServiceTarget>> enabledServiceTargetsProvider;
// Kept.
extern const container::NotifierProvider<ServiceStatus> serviceStatusProvider;
// Kept; starts at 2.
extern const container::NotifierProvider<ShownServiceCount> shownServiceCountProvider;

}  // namespace korvel::providers
