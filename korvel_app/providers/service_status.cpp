#include "korvel_app/providers/service_status.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "korvel_app/models/config.h"
#include "korvel_app/models/reorder_list.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/routed_probe_impl.h"

namespace korvel::providers {

using models::ServiceProbeStatus;
using models::ServiceTarget;

template class RoutedProbe<ServiceTarget, ServiceCheck>;

// ---- the check ----

// The record bodies, with a text form of its own.
static_assert(records::detail::checkFieldList<ServiceCheck>());
static_assert(records::detail::checkMemberwiseEquality<ServiceCheck>());
bool operator==(const ServiceCheck&, const ServiceCheck&) = default;
std::size_t ServiceCheck::contentHash() const { return records::detail::computeRecordHash(*this); }
std::ostream& operator<<(std::ostream& os, const ServiceCheck& check) { return os << check.toString(); }

std::string ServiceCheck::toString() const {
  const std::optional<std::string> shownNode = node();
  return "ServiceCheck(" + std::string(records::enumWireName(status)) +
         ", delay: " + (delay ? std::to_string(*delay) : "null") + ", node: " + shownNode.value_or("null") +
         ", region: " + region.value_or("null") + ")";
}

ServiceCheck ServiceCheck::fromItem(const models::ServiceCheckItem& item) {
  return ServiceCheck{
      .status = records::enumFromWire<ServiceProbeStatus>(item.status).value_or(ServiceProbeStatus::failed),
      .delay = item.delay >= 1 ? std::optional(item.delay) : std::nullopt,
      .chains = item.chains,
      .region = item.region.empty() ? std::nullopt : std::optional(item.region),
      .checkedAt = item.checkedAt >= 1 ? std::optional(DateTime::fromMillisecondsSinceEpoch(item.checkedAt))
                                       : std::nullopt,
      .coreEpoch = item.coreEpoch,
      .routeVersion = item.routeVersion,
      .hits = item.hits};
}

std::optional<std::string> ServiceCheck::node() const {
  if (chains.empty()) return std::nullopt;
  return chains.front();
}

bool ServiceCheck::measured() const {
  return status != ServiceProbeStatus::timeout && status != ServiceProbeStatus::failed;
}

// ---- the probe ----

QCoro::Task<ServiceStatus::Answers> ServiceStatus::_fetch(ServiceTarget key, RouteState route) {
  const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
  const models::ServiceCheckParams params{.proxyName = route.proxied ? "" : "DIRECT",
                                          .names = List<std::string>{std::string(records::enumWireName(key))},
                                          .timeout = kTimeoutMs};
  auto call = core->probeServices(params);
  const List<models::ServiceCheckItem> items = co_await std::move(call);
  std::optional<ServiceCheck> check;
  for (const auto& item : items)
    if (records::enumFromWire<ServiceTarget>(item.name) == key) check = ServiceCheck::fromItem(item);
  Answers answers;
  if (check) {
    answers[key] = Answer{
        .value = check, .coreEpoch = check->coreEpoch, .routeVersion = check->routeVersion, .hits = check->hits};
  }
  co_return answers;
}

ServiceStatus::Entry ServiceStatus::_answerEntry(const std::optional<ServiceCheck>& value,
                                                 const RouteStamp& stamp) const {
  return Entry{.phase = _usable(value) ? models::ProbePhase::fresh : models::ProbePhase::failed,
               .value = value,
               .stamp = stamp};
}

bool ServiceStatus::_usable(const std::optional<ServiceCheck>& value) const { return value && value->measured(); }

// ---- the "Manage services" page ----

KORVEL_RECORD_IMPL(ServiceManageItem)

List<ServiceManageItem> serviceManageItems(const List<ServiceTarget>& targets, const List<ServiceTarget>& enabled,
                                           std::int64_t shownCount) {
  std::vector<ServiceManageItem> items;
  items.reserve(targets.size());
  const auto enabledCount = static_cast<std::int64_t>(enabled.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const ServiceTarget target = targets[i];
    const auto at = std::find(enabled.begin(), enabled.end(), target);
    const bool isEnabled = at != enabled.end();
    ServiceItemPosition position = ServiceItemPosition::middle;
    if (targets.size() == 1) position = ServiceItemPosition::only;
    else if (i == 0) position = ServiceItemPosition::first;
    else if (i + 1 == targets.size()) position = ServiceItemPosition::last;
    items.push_back({.target = target,
                     .position = position,
                     .enabled = isEnabled,
                     .shown = isEnabled && (at - enabled.begin()) < shownCount,
                     .switchable = !(isEnabled && enabledCount == 1)});
  }
  return items;
}

models::AppSettingProps withServiceEnabled(const models::AppSettingProps& settings, ServiceTarget target,
                                           bool enabled) {
  const std::string id(records::enumWireName(target));
  std::vector<std::string> disabled = settings.disabledServices.toVector();
  std::erase(disabled, id);
  if (!enabled) disabled.push_back(id);
  return settings.with(&models::AppSettingProps::disabledServices, List<std::string>(std::move(disabled)));
}

models::AppSettingProps withServiceMoved(const models::AppSettingProps& settings, const List<ServiceTarget>& targets,
                                         std::size_t from, std::size_t to) {
  if (from >= targets.size()) return settings;
  const std::vector<ServiceTarget> order = models::reorderList(targets.items(), from, to);
  std::vector<std::string> ids;
  ids.reserve(order.size());
  for (ServiceTarget target : order) ids.emplace_back(records::enumWireName(target));
  return settings.with(&models::AppSettingProps::serviceOrder, List<std::string>(std::move(ids)));
}

// ---- providers ----

const container::Provider<List<ServiceTarget>> serviceTargetsProvider(
    "serviceTargetsProvider",
    [](container::Ref ref) {
      const List<std::string> order =
          ref.watch(appSettingProvider.select([](const models::AppSettingProps& s) { return s.serviceOrder; }));
      std::vector<ServiceTarget> targets;
      const auto add = [&](ServiceTarget target) {
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
      };
      for (const auto& id : order)
        if (const auto target = records::enumFromWire<ServiceTarget>(id)) add(*target);
      for (ServiceTarget target : records::enumValues<ServiceTarget>()) add(target);
      return List<ServiceTarget>(std::move(targets));
    },
    container::Lifetime::autoDispose);

const container::Provider<List<ServiceTarget>> enabledServiceTargetsProvider(
    "enabledServiceTargetsProvider",
    [](container::Ref ref) {
      const List<ServiceTarget> targets = ref.watch(serviceTargetsProvider);
      const List<std::string> disabled =
          ref.watch(appSettingProvider.select([](const models::AppSettingProps& s) { return s.disabledServices; }));
      std::vector<ServiceTarget> enabled;
      for (ServiceTarget target : targets)
        if (std::find(disabled.begin(), disabled.end(), records::enumWireName(target)) == disabled.end())
          enabled.push_back(target);
      if (enabled.empty()) return targets;
      return List<ServiceTarget>(std::move(enabled));
    },
    container::Lifetime::autoDispose);

const container::NotifierProvider<ServiceStatus> serviceStatusProvider("serviceStatusProvider");

const container::NotifierProvider<ShownServiceCount> shownServiceCountProvider("shownServiceCountProvider");

}  // namespace korvel::providers
