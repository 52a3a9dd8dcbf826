#include "korvel_app/providers/app_state.h"

#include <utility>

#include "korvel_app/providers/config.h"

namespace korvel::providers {

namespace {

template <class N, class V>
container::Override seed(const container::NotifierProvider<N>& provider, V value) {
  return provider.overrideWithBuild([value = std::move(value)](container::Ref, N&) { return value; });
}

}  // namespace

detail::AppState makeInitialAppState(std::int64_t systemVersion, Brightness platformBrightness) {
  detail::AppState state;
  state.version = systemVersion;
  state.systemBrightness = platformBrightness;
  return state;
}

std::vector<container::Override> buildAppStateOverrides(const detail::AppState& state) {
  std::vector<container::Override> overrides;
  overrides.reserve(20);
  overrides.push_back(seed(initProvider, state.init));
  overrides.push_back(seed(currentPageLabelProvider, state.currentPageLabel));
  overrides.push_back(seed(packagesProvider, state.packages));
  overrides.push_back(seed(sortNumProvider, state.sortNum));
  overrides.push_back(seed(viewSizeProvider, state.viewSize));
  overrides.push_back(seed(sideWidthProvider, state.sideWidth));
  overrides.push_back(seed(delayDataSourceProvider, state.delayDataSource));
  overrides.push_back(seed(groupsProvider, state.groups));
  overrides.push_back(seed(systemBrightnessProvider, state.systemBrightness));
  overrides.push_back(seed(runTimeProvider, state.runTime));
  overrides.push_back(seed(providersProvider, state.providers));
  overrides.push_back(seed(localIpProvider, state.localIp));
  overrides.push_back(seed(requestsProvider, state.requests));
  overrides.push_back(seed(versionProvider, state.version));
  overrides.push_back(seed(logsProvider, state.logs));
  overrides.push_back(seed(trafficsProvider, state.traffics));
  overrides.push_back(seed(totalTrafficProvider, state.totalTraffic));
  overrides.push_back(seed(authorizedTunEnableProvider, state.authorizedTunEnable));
  overrides.push_back(seed(systemUiOverlayStyleStateProvider, state.systemUiOverlayStyleState));
  overrides.push_back(seed(coreStatusProvider, state.coreStatus));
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
