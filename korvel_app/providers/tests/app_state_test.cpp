#include "korvel_app/providers/app_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "korvel_app/providers/config.h"

namespace korvel::providers {
namespace {

TEST(AppContainer, StartsFromTheInitialStateAndTheLoadedConfiguration) {
  const detail::AppState initial = makeInitialAppState(14, Brightness::light);
  models::Config loaded = models::defaultConfig();
  loaded.windowProps = {.width = 1280, .height = 800};
  auto container = createAppContainer(initial, loaded);

  EXPECT_EQ(container->read(coreStatusProvider), models::CoreStatus::connecting);
  EXPECT_EQ(container->read(versionProvider), 14);
  EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::light);
  EXPECT_EQ(container->read(currentPageLabelProvider), models::PageLabel::dashboard);
  const auto logs = container->read(logsProvider);
  EXPECT_TRUE(logs.empty());
  EXPECT_EQ(logs.maxLength(), kLogsCapacity);
  // The buffers are the very ones start-up made.
  EXPECT_TRUE(logs == initial.logs);
  EXPECT_TRUE(container->read(requestsProvider) == initial.requests);
  EXPECT_TRUE(container->read(trafficsProvider) == initial.traffics);

  EXPECT_EQ(container->read(windowSettingProvider).width, 1280);
  EXPECT_EQ(container->read(currentProfileIdProvider), std::nullopt);
  EXPECT_EQ(container->read(davSettingProvider), std::nullopt);
  EXPECT_EQ(container->read(hotKeyActionsProvider), loaded.hotKeyActions);
  EXPECT_EQ(container->read(configProvider), loaded);
}

TEST(AppContainer, AnInvalidatedProviderStartsAgainFromItsStartUpValue) {
  models::Config loaded = models::defaultConfig();
  loaded.windowProps = {.width = 900, .height = 700};
  auto container = createAppContainer(makeInitialAppState(13, Brightness::dark), loaded);
  container->read(coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
  container->read(windowSettingProvider.notifier())->setValue({.width = 10, .height = 10});
  container->invalidate(coreStatusProvider);
  container->invalidate(windowSettingProvider);
  EXPECT_EQ(container->read(coreStatusProvider), models::CoreStatus::connecting);
  EXPECT_EQ(container->read(windowSettingProvider).width, 900);
}

TEST(AppContainer, APanelBuildReadsAStoredDirectModeAsRule) {
  const bool previous = setPanelModeBuild(true);
  models::Config loaded = models::defaultConfig();
  loaded.patchClashConfig.mode = models::Mode::direct;
  auto container = createAppContainer(makeInitialAppState(14, Brightness::dark), loaded);
  EXPECT_EQ(container->read(patchClashConfigProvider).mode, models::Mode::rule);
  setPanelModeBuild(previous);
}

TEST(AppContainer, ThirtyOneProvidersAreSeededEachOnce) {
  auto overrides = buildAppStateOverrides(makeInitialAppState(14, Brightness::dark));
  for (auto& o : buildConfigOverrides(models::defaultConfig())) overrides.push_back(std::move(o));
  std::set<std::string> names;
  for (const auto& o : overrides) names.insert(o.meta()->name());
  EXPECT_EQ(overrides.size(), 31u);
  EXPECT_EQ(names.size(), 31u);
}

}  // namespace
}  // namespace korvel::providers
