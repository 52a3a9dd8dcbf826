#include "korvel_app/providers/actions/store.h"

#include "korvel_app/common/debounce.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"

namespace korvel::providers {

const container::NotifierProvider<StoreAction> storeActionProvider("storeActionProvider");

void StoreAction::build() {
  // A save still pending would reach for this action.
  common::Debouncer* debouncer = ref().read(actionEnvironmentProvider)->debouncer;
  ref().onDispose([debouncer] { debouncer->cancel(models::FunctionTag::savePreferences); });
}

void StoreAction::savePreferences() {
  const auto environment = ref().read(actionEnvironmentProvider);
  const container::MountedFlag alive = mountedFlag();
  environment->debouncer->call(models::FunctionTag::savePreferences, [this, alive, environment] {
    if (!alive) return;
    ConfigSaves::toPreferences(*environment->preferences, *environment->state)(ref().read(configProvider));
  });
}

}  // namespace korvel::providers
