#pragma once

// The resources that come from a URL and go stale (the core's geo databases, rule providers,
// icon sets and override scripts): updating one or all of them under their updating marks,
// and the automatic update of those that are due.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/action.h"

namespace korvel::providers {

// The download routines of the icon sets and scripts, which belong to their own actions.
// Updating a kind without one fails saying so. `script` marks the script's key itself.
struct ResourceUpdaters {
  std::function<QCoro::Task<>(models::IconSet)> iconSet;
  std::function<QCoro::Task<>(models::Script)> script;
};
extern const container::Provider<ResourceUpdaters> resourceUpdatersProvider;

// The keys of their updating marks: "icon_set_", "rule_provider_" or "mitm_module_" and the id.
std::string iconSetUpdateKey(const models::IconSet& iconSet);
std::string ruleProviderUpdateKey(const models::ClashProvider& provider);
std::string mitmModuleUpdateKey(const models::MitmModule& module);

// Whether a resource last updated at `lastUpdate` (none: never) is due: never updated, or
// updated more than `interval` before `now`.
bool resourceIsDue(const std::optional<DateTime>& lastUpdate, std::chrono::hours interval, DateTime now);

// Event-loop thread only.
class ResourcesAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Fetches the provider's file again under "rule_provider_<id>"; the core reloads it or the
  // current profile is applied again.
  QCoro::Task<> updateRuleProvider(models::ClashProvider provider);
  // Downloads the icon set again under "icon_set_<id>".
  QCoro::Task<> updateIconSet(models::IconSet iconSet);

  // Updates every resource with a source at once: the four geo databases (without their own
  // announcement), the icon sets, rule providers and scripts that have a URL. A resource
  // whose key is already updating is skipped; each failure becomes one message.
  QCoro::Task<List<models::UpdatingMessage>> updateAll();

  // When automatic geo updates are on and no automatic update runs: the icon sets and
  // scripts that are due by their last update, then, while the core is connected, the rule
  // providers that are due by their file's time (a missing file is due), one after another.
  // Failures are logged only.
  QCoro::Task<> autoUpdate();

  // Due by the interval of the running check (geoUpdateInterval hours).
  bool isDue(const std::optional<DateTime>& lastUpdate) const;
  // Strictly before the current time.
  static bool isBeforeNow(DateTime time);

 private:
  QCoro::Task<std::optional<models::UpdatingMessage>> _update(std::string key, std::string label,
                                                              std::function<QCoro::Task<>()> task);

  std::chrono::hours _interval{24};
  bool _autoUpdating = false;
};

}  // namespace korvel::providers
