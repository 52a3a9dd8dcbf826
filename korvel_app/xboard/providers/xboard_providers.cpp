#include "korvel_app/xboard/providers/xboard_providers.h"

namespace korvel::xboard {

bool markFlagSet(StartupFlag& flag) {
  flag.set(true);
  return true;
}

const container::NotifierProvider<SubscriptionEndpoint> subscriptionEndpointProvider("subscriptionEndpointProvider");
const container::NotifierProvider<ApiEndpoint> apiEndpointProvider("apiEndpointProvider");
const container::NotifierProvider<FirstLaunch> firstLaunchProvider("firstLaunchProvider");
const container::NotifierProvider<BootstrapReady> bootstrapReadyProvider("bootstrapReadyProvider");
const container::NotifierProvider<XboardSdk> xboardSdkProvider("xboardSdkProvider");
const container::NotifierProvider<InjectedTokenStorage> injectedTokenStorageProvider("injectedTokenStorageProvider");
const container::NotifierProvider<InjectedRaceController> injectedRaceControllerProvider(
    "injectedRaceControllerProvider");

void AvailableUpdate::publish(std::shared_ptr<const panelkit::AppUpdateModel> update, bool prompt) {
  AvailableUpdateState next = state();
  next.prompt = prompt ? update : nullptr;
  if (next.prompt) ++next.promptCount;
  next.update = std::move(update);
  setState(std::move(next));
}

const container::NotifierProvider<AvailableUpdate> availableUpdateProvider("availableUpdateProvider");

}  // namespace korvel::xboard
