#include "korvel_app/providers/app_state.h"

#include <utility>

#include "korvel_app/providers/config.h"

namespace korvel::providers {

detail::AppState makeInitialAppState(std::int64_t systemVersion, Brightness platformBrightness) {
  detail::AppState state;
  state.version = systemVersion;
  state.systemBrightness = platformBrightness;
  return state;
}

std::vector<container::Override> buildAppStateOverrides(const detail::AppState& state) {
  std::vector<container::Override> overrides;
  overrides.reserve(20);
  overrides.push_back(seededWith(initProvider, state.init));
  overrides.push_back(seededWith(currentPageLabelProvider, state.currentPageLabel));
  overrides.push_back(seededWith(packagesProvider, state.packages));
  overrides.push_back(seededWith(sortNumProvider, state.sortNum));
  overrides.push_back(seededWith(viewSizeProvider, state.viewSize));
  overrides.push_back(seededWith(sideWidthProvider, state.sideWidth));
  overrides.push_back(seededWith(delayDataSourceProvider, state.delayDataSource));
  overrides.push_back(seededWith(groupsProvider, state.groups));
  overrides.push_back(seededWith(systemBrightnessProvider, state.systemBrightness));
  overrides.push_back(seededWith(runTimeProvider, state.runTime));
  overrides.push_back(seededWith(providersProvider, state.providers));
  overrides.push_back(seededWith(localIpProvider, state.localIp));
  overrides.push_back(seededWith(requestsProvider, state.requests));
  overrides.push_back(seededWith(versionProvider, state.version));
  overrides.push_back(seededWith(logsProvider, state.logs));
  overrides.push_back(seededWith(trafficsProvider, state.traffics));
  overrides.push_back(seededWith(totalTrafficProvider, state.totalTraffic));
  overrides.push_back(seededWith(authorizedTunEnableProvider, state.authorizedTunEnable));
  overrides.push_back(seededWith(systemUiOverlayStyleStateProvider, state.systemUiOverlayStyleState));
  overrides.push_back(seededWith(coreStatusProvider, state.coreStatus));
  return overrides;
}

std::unique_ptr<container::ProviderContainer> createAppContainer(const detail::AppState& state,
                                                                 const models::Config& config,
                                                                 std::vector<container::Override> extra,
                                                                 async::Clock* clock) {
  std::vector<container::Override> overrides = buildAppStateOverrides(state);
  for (auto& override : buildConfigOverrides(config)) overrides.push_back(std::move(override));
  for (auto& override : extra) overrides.push_back(std::move(override));
  return std::make_unique<container::ProviderContainer>(std::move(overrides), nullptr, clock);
}

}  // namespace korvel::providers
