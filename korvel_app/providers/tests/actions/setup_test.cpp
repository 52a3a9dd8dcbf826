#include "korvel_app/providers/actions/setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

using korvel::testing::TaskProbe;
using models::TunAuthorizationState;

class SetupActionTest : public ActionsTest {
 protected:
  std::size_t polls() const { return core->count(CoreMethod::trafficCurrent); }
  container::FixedList<models::Traffic> traffics() { return container().read(trafficsProvider); }
  models::Traffic totalTraffic() { return container().read(totalTrafficProvider); }
};

// ---- run requests ----

TEST_F(SetupActionTest, AStartBeforeTheApplicationIsInitialisedChangesNothing) {
  EXPECT_TRUE(finish(setup()->updateStatus(true)));
  EXPECT_EQ(runTime(), std::nullopt);
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(SetupActionTest, AStartSupersededByAStopIsNotRolledBackByItsLateFailure) {
  setInitialized();
  core->hold(CoreMethod::listenerStart);
  core->fail(CoreMethod::listenerStart, coreFailure(CoreErrorCode::invalidArguments, "listener refused"));
  TaskProbe<bool> start(setup()->updateStatus(true));
  EXPECT_EQ(runTime(), 0);  // shown at once
  TaskProbe<bool> stop(setup()->updateStatus(false));
  EXPECT_EQ(runTime(), std::nullopt);

  core->release(CoreMethod::listenerStart);
  settle([&] { return start.done() && stop.done(); });
  EXPECT_THROW(start.get(), CoreMethodException);
  EXPECT_TRUE(stop.get());
  const std::size_t pollsAtStop = polls();
  clock.advance(3s);
  EXPECT_EQ(runTime(), std::nullopt);
  EXPECT_EQ(polls(), pollsAtStop);  // no ticker came back
}

TEST_F(SetupActionTest, AFailedStopKeepsTheOldStartTime) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->applyProfile()));
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  clock.advance(5s);
  EXPECT_EQ(runTime(), 5000);

  core->fail(CoreMethod::listenerStop, coreFailure(CoreErrorCode::invalidArguments, "listener busy"));
  EXPECT_THROW(finish(setup()->updateStatus(false)), CoreMethodException);
  EXPECT_EQ(runTime(), 5000);
  clock.advance(2s);  // the ticker is on again and counts from the first start
  EXPECT_EQ(runTime(), 7000);
}

TEST_F(SetupActionTest, AStopClearsTheTrafficOnlyWhileItIsTheNewestRequest) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->applyProfile()));
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  ASSERT_FALSE(traffics().empty());

  // A start made while the stop waits for the core takes over.
  core->hold(CoreMethod::listenerStop);
  TaskProbe<bool> stop(setup()->updateStatus(false));
  TaskProbe<bool> start(setup()->updateStatus(true));
  core->release(CoreMethod::listenerStop);
  settle([&] { return stop.done() && start.done(); });
  EXPECT_TRUE(stop.get());
  EXPECT_FALSE(traffics().empty());
  EXPECT_EQ(totalTraffic(), (models::Traffic{.up = 10, .down = 20}));
  EXPECT_EQ(core->count(CoreMethod::trafficReset), 0u);

  // A core that is gone still gets the buffers cleared, and the caller hears of it after.
  core->fail(CoreMethod::listenerStop, coreFailure(CoreErrorCode::coreUnavailable, "Core is not connected"));
  EXPECT_THROW(finish(setup()->updateStatus(false)), CoreMethodException);
  EXPECT_TRUE(traffics().empty());
  EXPECT_EQ(totalTraffic(), models::Traffic{});
  EXPECT_EQ(core->count(CoreMethod::trafficReset), 1u);
  EXPECT_EQ(runTime(), std::nullopt);
}

TEST_F(SetupActionTest, TheTickerRunsOnlyWhileSomethingShowsTheRunTime) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->applyProfile()));
  struct Case {
    const char* name;
    bool visible;
    bool safe;
    bool trayTitle;
    bool ticks;
  };
  const Case cases[] = {
      {"visible window", true, false, false, true},
      {"visible window in safe mode", true, true, false, true},
      {"hidden window with the tray title", false, false, true, true},
      {"hidden window with the tray title in safe mode", false, true, true, false},
      {"hidden window without the tray title", false, false, false, false},
  };
  for (const auto& c : cases) {
    container().read(appVisibleProvider.notifier())->setValue(c.visible);
    safeMode = c.safe;
    container().invalidate(safeModeProvider);
    container().read(appSettingProvider.notifier())->updateState([&](models::AppSettingProps s) {
      s.showTrayTitle = c.trayTitle;
      return s;
    });
    const std::size_t before = polls();
    ASSERT_TRUE(finish(setup()->updateStatus(true))) << c.name;
    clock.advance(3s);
    // One tick at once, then one each second.
    EXPECT_EQ(polls() - before, c.ticks ? 4u : 0u) << c.name;
    EXPECT_EQ(runTime(), c.ticks ? 3000 : 0) << c.name;
    ASSERT_TRUE(finish(setup()->updateStatus(false))) << c.name;
  }
  // In safe mode the core's listeners were never touched.
  EXPECT_EQ(core->count(CoreMethod::listenerStart), 3u);

  // Showing the window of a running proxy ticks at once.
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  clock.advance(2500ms);
  const std::size_t before = polls();
  container().read(appVisibleProvider.notifier())->setValue(true);
  EXPECT_EQ(polls(), before + 1);
  EXPECT_EQ(runTime(), 2500);
  clock.advance(1s);
  EXPECT_EQ(polls(), before + 2);

  // Hiding it again (no tray title) stops the ticks; the run time stays where it was.
  container().read(appVisibleProvider.notifier())->setValue(false);
  clock.advance(5s);
  EXPECT_EQ(polls(), before + 2);
  EXPECT_EQ(runTime(), 3500);
}

TEST_F(SetupActionTest, WhileSuspendedTheListenersWaitForTheSuspensionToEnd) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->applyProfile()));
  container().read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"cafe"});
  container().read(currentSSIDProvider.notifier())->setValue(std::string("cafe"));
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  EXPECT_EQ(runTime(), 0);
  EXPECT_EQ(core->count(CoreMethod::listenerStart), 0u);

  container().read(currentSSIDProvider.notifier())->setValue(std::string("home"));
  setup()->onSuspendChanged();
  clock.advance(599ms);
  EXPECT_EQ(core->count(CoreMethod::listenerStart), 0u);
  clock.advance(1ms);
  settle([&] { return core->count(CoreMethod::listenerStart) == 1; });
}

TEST_F(SetupActionTest, TheStartUpStartsTheProxyOnlyWithAutomaticRun) {
  setInitialized();
  // Without automatic run: one forced application, and the proxy stays off.
  finish(setup()->runStartup());
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(runTime(), std::nullopt);
  EXPECT_TRUE(state.startupRunPending);

  container().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps s) {
    s.autoRun = true;
    return s;
  });
  finish(setup()->runStartup());
  EXPECT_EQ(runTime(), 0);
  EXPECT_EQ(core->count(CoreMethod::listenerStart), 1u);
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);  // a start applies with force
  EXPECT_FALSE(state.startupRunPending);

  // Once the first start is made, the step does nothing.
  finish(setup()->runStartup());
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
}

// ---- applying a profile ----

TEST_F(SetupActionTest, AMissingCurrentProfileFallsBackToTheFirstOne) {
  profiles = List<models::Profile>{models::Profile{.id = 3, .label = "Work"}, models::Profile{.id = 5, .label = "Home"}};
  container().invalidate(profilesProvider);
  container().read(currentProfileIdProvider.notifier())->setValue(99);
  common::testing::LogCapture log;
  ASSERT_TRUE(finish(setup()->applyProfile()));
  EXPECT_EQ(container().read(currentProfileIdProvider), 3);
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
    return line.level == common::LogLevel::warning && line.text == "[APP] profile 99 is missing, falling back to 3";
  }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const auto& line) { return line.text == "[APP] setup ===> Work"; }));
  // The core finds the folders of the profile's own providers.
  EXPECT_TRUE(QDir(dataDir.filePath("profiles/providers/3/proxies")).exists());
  EXPECT_TRUE(QDir(dataDir.filePath("profiles/providers/3/rules")).exists());
}

// A profile removed while it is applied (a sign-out removes the panel's) voids that
// application: before the core is asked, nothing is set up and no folder is made for it; once
// the core was asked, its failure to read the removed file is not shown.
TEST_F(SetupActionTest, AProfileRemovedWhileItIsAppliedVoidsTheApplicationWithoutAnError) {
  enum class When { beforeTheCore, whileTheCoreReadsIt };
  for (const When when : {When::beforeTheCore, When::whileTheCoreReadsIt}) {
    SCOPED_TRACE(when == When::beforeTheCore ? "before the core" : "while the core reads it");
    banners.clear();
    core->calls.clear();
    QDir(dataDir.filePath("profiles/providers")).removeRecursively();
    profiles = List<models::Profile>{models::Profile{.id = 7, .label = "Panel"}};
    container().invalidate(profilesProvider);
    container().read(currentProfileIdProvider.notifier())->setValue(7);
    nextBuild.md5 = when == When::beforeTheCore ? "a" : "b";
    const auto removeTheProfile = [this] {
      container().read(currentProfileIdProvider.notifier())->setValue(std::nullopt);
      profiles = List<models::Profile>{};
      container().invalidate(profilesProvider);
    };
    if (when == When::beforeTheCore) {
      editableEnvironment->buildProfile = [this, removeTheProfile](container::Ref, models::PatchClashConfig,
                                                                   models::SetupState) -> QCoro::Task<SetupBuild> {
        removeTheProfile();
        co_return nextBuild;
      };
      finish(setup()->applyProfile());
      EXPECT_EQ(core->count(CoreMethod::configSetup), 0u);
      EXPECT_FALSE(QDir(dataDir.filePath("profiles/providers/7")).exists());
    } else {
      editableEnvironment->buildProfile = [this](container::Ref, models::PatchClashConfig,
                                                 models::SetupState) -> QCoro::Task<SetupBuild> { co_return nextBuild; };
      core->hold(CoreMethod::configSetup);
      TaskProbe<bool> applying(setup()->applyProfile());
      settle([&] { return core->waiting(CoreMethod::configSetup) == 1; });
      removeTheProfile();
      ASSERT_TRUE(core->releaseOne(
          CoreMethod::configSetup,
          coreFailure(CoreErrorCode::configRejected,
                      "cannot read " + dataDir.filePath("profiles/7.yaml").toStdString() + ": No such file or directory")));
      settle([&] { return applying.done(); });
      core->release(CoreMethod::configSetup);
    }
    EXPECT_EQ(banners, std::vector<std::string>{});
  }
}

TEST_F(SetupActionTest, AnUnchangedApplicationSkipsTheFileAndTheCoreButNotThePreload) {
  int preloads = 0;
  const std::function<QCoro::Task<>()> preload = [&preloads]() -> QCoro::Task<> {
    ++preloads;
    co_return;
  };
  ASSERT_TRUE(finish(setup()->applyProfile()));
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(configText(), "mode: rule\n");
  EXPECT_EQ(state.appliedConfigMd5, nextBuild.md5);
  EXPECT_EQ(state.appliedConfigCounts, nextBuild.counts);
  ASSERT_TRUE(QFile::remove(configFile()));

  EXPECT_TRUE(finish(setup()->applyProfile({.preloadInvoke = preload})));
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(configText(), "<none>");
  EXPECT_EQ(preloads, 1);

  EXPECT_TRUE(finish(setup()->applyProfile({.force = true, .preloadInvoke = preload})));
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
  EXPECT_EQ(configText(), "mode: rule\n");
  EXPECT_EQ(preloads, 2);

  // A profile whose document stays with the core sends only the overlay; nothing is written.
  ASSERT_TRUE(QFile::remove(configFile()));
  nextBuild.base = models::SetupBase{.path = "/profiles/3.yaml", .overlay = "mode: rule\n"};
  nextBuild.md5 = "0cc175b9c0f1b6a831c399e269772661";
  EXPECT_TRUE(finish(setup()->applyProfile()));
  EXPECT_EQ(configText(), "<none>");
  EXPECT_EQ(core->last(CoreMethod::configSetup)->arguments.at("base").at("path"), "/profiles/3.yaml");
}

TEST_F(SetupActionTest, AFailedBuildLeavesTheLastConfigurationRunning) {
  ASSERT_TRUE(finish(setup()->applyProfile()));
  const auto applied = setup()->lastAppliedSetup();
  ASSERT_TRUE(applied);

  buildFails = true;
  common::testing::LogCapture log;
  EXPECT_FALSE(finish(setup()->applyProfile({.force = true})));
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(configText(), "mode: rule\n");
  EXPECT_EQ(state.appliedConfigMd5, nextBuild.md5);
  EXPECT_EQ(state.appliedConfigCounts, nextBuild.counts);
  EXPECT_EQ(setup()->lastAppliedSetup(), applied);
  EXPECT_EQ(banners, std::vector<std::string>{"the profile document is broken"});
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
    return line.level == common::LogLevel::warning &&
           line.text.find("build profile ===> the profile document is broken") != std::string::npos;
  }));

  // The first start of the proxy with a broken profile ends stopped, without listeners.
  setInitialized();
  EXPECT_FALSE(finish(setup()->requestRun(true, true)));
  EXPECT_EQ(runTime(), std::nullopt);
  EXPECT_EQ(core->count(CoreMethod::listenerStart), 0u);
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);

  // Once the profile builds again it is applied.
  buildFails = false;
  nextBuild.md5 = "92eb5ffee6ae2fec3ad71c777531578f";
  nextBuild.yaml = "mode: global\n";
  EXPECT_TRUE(finish(setup()->applyProfile()));
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
  EXPECT_EQ(configText(), "mode: global\n");
}

TEST_F(SetupActionTest, ARejectedConfigurationZeroesTheCountsAndIsNotSkippedNextTime) {
  core->fail(CoreMethod::configSetup,
             coreFailure(CoreErrorCode::configRejected, "proxy group G refers to the missing proxy jp"));
  EXPECT_FALSE(finish(setup()->applyProfile()));
  EXPECT_EQ(state.appliedConfigCounts, AppliedConfigCounts{});
  EXPECT_EQ(state.appliedConfigMd5, std::nullopt);
  EXPECT_FALSE(setup()->lastAppliedSetup());
  EXPECT_EQ(banners, std::vector<std::string>{"proxy group G refers to the missing proxy jp"});
  // The groups and providers were reloaded from what the core kept.
  EXPECT_EQ(core->count(CoreMethod::proxyList), 1u);
  EXPECT_EQ(core->count(CoreMethod::providerList), 1u);

  core->answer(CoreMethod::configSetup, "null");
  setup()->scheduleApply();
  ASSERT_EQ(afterFrame.size(), 1u);
  afterFrame[0]();
  settle([&] { return core->count(CoreMethod::providerList) == 2; });
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
  EXPECT_EQ(state.appliedConfigCounts, nextBuild.counts);
}

TEST_F(SetupActionTest, AScheduledApplyRunsOnlyForAStaleSetup) {
  ASSERT_TRUE(finish(setup()->applyProfile()));
  EXPECT_TRUE(finish(setup()->isAppliedSetupCurrent()));
  setup()->scheduleApply();
  afterFrame.back()();
  clock.advance(0ms);
  EXPECT_EQ(builds, 1);

  ++revision;
  EXPECT_FALSE(finish(setup()->isAppliedSetupCurrent()));
  setup()->scheduleApply();
  afterFrame.back()();
  settle([&] { return core->count(CoreMethod::providerList) == 2; });
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);

  stateReadFails = true;
  EXPECT_FALSE(finish(setup()->isAppliedSetupCurrent()));
}

TEST_F(SetupActionTest, QuickDebouncedAppliesBecomeOneAndAForceIsKept) {
  setup()->applyProfileDebounce();
  clock.advance(1s);
  setup()->applyProfileDebounce();
  clock.advance(1999ms);
  EXPECT_EQ(builds, 0);
  clock.advance(1ms);
  settle([&] { return core->count(CoreMethod::providerList) == 1; });
  clock.advance(10s);
  EXPECT_EQ(builds, 1);

  // Nothing changed, but the forced call's force outlives the call that replaced it.
  setup()->applyProfileDebounce(true);
  clock.advance(1s);
  setup()->applyProfileDebounce();
  clock.advance(2s);
  settle([&] { return core->count(CoreMethod::providerList) == 2; });
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
  // Debounced applications are silent.
  EXPECT_FALSE(container().read(loadingProvider(models::LoadingTag::proxies)));

  // The delay follows the last setup's duration, at most 10 s.
  core->hold(CoreMethod::configSetup);
  TaskProbe<bool> slow(setup()->applyProfile({.force = true}));
  settle([&] { return core->count(CoreMethod::configSetup) == 3; });
  clock.advance(15s);
  core->release(CoreMethod::configSetup);
  settle([&] { return slow.done() && core->count(CoreMethod::providerList) == 3; });
  EXPECT_EQ(setup()->lastSetupDuration(), 15s);
  setup()->applyProfileDebounce(true);
  clock.advance(9999ms);
  EXPECT_EQ(builds, 3);
  clock.advance(1ms);
  settle([&] { return core->count(CoreMethod::providerList) == 4; });
}

TEST_F(SetupActionTest, AStartThatFindsTheSetupStaleReappliesUnlessAStopCancelsIt) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  ASSERT_TRUE(finish(setup()->updateStatus(false)));
  clock.advance(10s);
  EXPECT_EQ(builds, 0);

  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  clock.advance(2s);
  settle([&] { return core->count(CoreMethod::providerList) == 1; });
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
}

TEST_F(SetupActionTest, AProviderChangeReappliesOnlyACustomCurrentProfileItAffects) {
  profiles = List<models::Profile>{models::Profile{.id = 7, .type = models::ProfileType::custom},
                                   models::Profile{.id = 8, .type = models::ProfileType::url}};
  container().invalidate(profilesProvider);
  auto providers = container().read(clashProvidersActionProvider.notifier());
  std::vector<std::int64_t> asked;
  const auto affects = [&asked](bool answer) {
    return [&asked, answer](std::int64_t id) -> QCoro::Task<bool> {
      asked.push_back(id);
      co_return answer;
    };
  };
  struct Case {
    const char* name;
    std::int64_t current;
    bool affected;
    bool reapplies;
  };
  const Case cases[] = {
      {"an affected custom profile", 7, true, true},
      {"an unaffected custom profile", 7, false, false},
      {"a subscription profile", 8, true, false},
  };
  for (const auto& c : cases) {
    container().read(currentProfileIdProvider.notifier())->setValue(c.current);
    const int before = builds;
    finish(providers->reapplyIfCurrentAffected(affects(c.affected), true));
    clock.advance(2s);
    settle([&] { return builds == before + (c.reapplies ? 1 : 0); });
    settle([&] { return core->count(CoreMethod::providerList) == static_cast<std::size_t>(builds); });
  }
  EXPECT_EQ(asked, (std::vector<std::int64_t>{7, 7}));
}

TEST_F(SetupActionTest, AModeChangeTravelsByConfigUpdateAlone) {
  ASSERT_TRUE(finish(setup()->applyProfile()));
  ASSERT_TRUE(QFile::remove(configFile()));
  CoreConfigRoads roads(container(), debouncer, CoreConfigRoads::setupActions(container()));

  setup()->changeMode(models::Mode::global);
  clock.advance(600ms);
  settle([&] { return core->count(CoreMethod::configUpdate) == 1; });
  EXPECT_EQ(core->last(CoreMethod::configUpdate)->arguments.at("mode"), "global");
  clock.advance(10s);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(configText(), "<none>");
}

// ---- TUN authorisation ----

TEST_F(SetupActionTest, NewlyGrantedTunRightsHandOffToOneCoreRestart) {
  changePatch([](models::PatchClashConfig& p) { p.tun.enable = true; });
  authorizeAnswer = models::AuthorizeCode::success;
  EXPECT_TRUE(finish(setup()->applyProfile()));
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(lifecycleRestarts, 1);
  EXPECT_EQ(container().read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
  EXPECT_EQ(container().read(coreStatusProvider), models::CoreStatus::connected);
  // The restarted core was set up once, with TUN.
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  ASSERT_EQ(builtPatches.size(), 1u);
  EXPECT_TRUE(builtPatches[0].tun.enable);
}

TEST_F(SetupActionTest, RefusedTunRightsTurnTunOffAndTheApplicationGoesOn) {
  changePatch([](models::PatchClashConfig& p) { p.tun.enable = true; });
  authorizeAnswer = models::AuthorizeCode::error;
  EXPECT_TRUE(finish(setup()->applyProfile()));
  EXPECT_EQ(prompts, 1);
  EXPECT_FALSE(container().read(patchClashConfigProvider).tun.enable);
  EXPECT_EQ(container().read(authorizedTunEnableProvider), TunAuthorizationState::none);
  EXPECT_EQ(banners, std::vector<std::string>{"TUN could not be authorized, so it was turned off."});
  EXPECT_EQ(lifecycleRestarts, 0);
  ASSERT_EQ(builtPatches.size(), 1u);
  EXPECT_FALSE(builtPatches[0].tun.enable);
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
}

// ---- the traffic poll ----

TEST_F(SetupActionTest, ATrafficPollNeverOverlapsAndKeepsWhatItGot) {
  core->hold(CoreMethod::trafficCurrent);
  core->fail(CoreMethod::trafficTotal, coreFailure(CoreErrorCode::invalidArguments, "no totals"));
  auto common = container().read(commonActionProvider.notifier());
  TaskProbe<void> first(common->pollTraffic());
  TaskProbe<void> second(common->pollTraffic());
  EXPECT_TRUE(second.done());
  EXPECT_EQ(core->count(CoreMethod::trafficCurrent), 1u);
  EXPECT_EQ(core->last(CoreMethod::trafficTotal)->arguments, Json::parse(R"({"only-proxy": false})"));

  core->release(CoreMethod::trafficCurrent);
  settle([&] { return first.done(); });
  first.get();
  ASSERT_EQ(traffics().size(), 1u);
  EXPECT_EQ(totalTraffic(), models::Traffic{});
  finish(common->pollTraffic());
  EXPECT_EQ(core->count(CoreMethod::trafficCurrent), 2u);
}

}  // namespace
}  // namespace korvel::providers::testing
