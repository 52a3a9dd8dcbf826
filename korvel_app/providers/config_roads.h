#pragma once

// The roads by which a configuration change leaves the container: the whole configuration is
// saved 600 ms after the last change; a change of what "config.update" carries is sent 600 ms
// after the last such change; a change of anything else in the patch (or of the two network
// flags the generated configuration depends on) schedules a full re-apply. Their owners (the
// application-state manager and the core container) hold them for the whole run.

#include <functional>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/debounce.h"
#include "korvel_app/models/config.h"
#include "platform/base/subscription_group.h"
#include "platform/container/container.h"

namespace korvel::common {
class Preferences;
}

namespace korvel::providers {

class GlobalState;

// Saves the configuration under "config" once changes have paused for 600 ms (debouncer tag
// savePreferences). The save reads the configuration of the moment it runs. Listening also
// keeps the configuration notifiers alive.
class ConfigSaves {
 public:
  using Save = std::function<void(const models::Config&)>;

  ConfigSaves(container::ProviderContainer& container, common::Debouncer& debouncer, Save save);
  ~ConfigSaves();
  ConfigSaves(const ConfigSaves&) = delete;
  ConfigSaves& operator=(const ConfigSaves&) = delete;

  // Writes through Preferences.saveConfig. A failed write is logged and shown as an error
  // banner through `state`; the configuration in memory stays as it is, and the next change
  // saves again. An unavailable store is no failure.
  static Save toPreferences(common::Preferences& preferences, GlobalState& state);

 private:
  container::ProviderContainer& _container;
  common::Debouncer& _debouncer;
  Save _save;
  Subscription _subscription;
};

// Sends "config.update" 600 ms after the last change of the update parameters (debouncer tag
// updateConfig), and asks for a full re-apply on every change of the setup patch.
class CoreConfigRoads {
 public:
  struct Actions {
    std::function<QCoro::Task<>()> updateConfig;    // sends the update built at sending time
    std::function<void()> applyProfileDebounce;      // schedules the re-apply (it debounces itself)
  };

  CoreConfigRoads(container::ProviderContainer& container, common::Debouncer& debouncer, Actions actions);
  ~CoreConfigRoads();

  // The container's SetupAction: its updateConfig and applyProfileDebounce.
  static Actions setupActions(container::ProviderContainer& container);
  CoreConfigRoads(const CoreConfigRoads&) = delete;
  CoreConfigRoads& operator=(const CoreConfigRoads&) = delete;

 private:
  common::Debouncer& _debouncer;
  Actions _actions;
  SubscriptionGroup _listening;
};

// Sends "config.update" through the container's core handler with the parameters of this
// moment, built from the effective patch (TUN only when authorised; in safe mode TUN off and
// the controller closed).
QCoro::Task<> sendConfigUpdate(container::ProviderContainer& container, bool safeMode);

}  // namespace korvel::providers
