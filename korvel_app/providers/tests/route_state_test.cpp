#include "korvel_app/providers/route_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "korvel_app/providers/tests/route_fixture.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"

namespace korvel::providers::testing {
namespace {

using RouteTrackerTest = RouteFixture;

TEST_F(RouteTrackerTest, AFailedWatchIsRetriedWithBackOffUntilOneSucceeds) {
  failWatch();
  container.read(initProvider.notifier())->setValue(true);
  container.read(coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
  tracker().retain();
  settle();
  ASSERT_EQ(watchCalls(), 1u);
  std::size_t calls = 1;
  for (const auto delay : {1s, 2s, 5s, 10s, 30s, 30s}) {
    advance(delay - 1ms);
    EXPECT_EQ(watchCalls(), calls) << "before " << delay.count() << " s";
    advance(1ms);
    EXPECT_EQ(watchCalls(), ++calls) << "after " << delay.count() << " s";
  }
  EXPECT_FALSE(route().live);

  answerWatch(4, 9);
  advance(30s);
  EXPECT_EQ(route(), (RouteState{.coreEpoch = 4, .routeVersion = 9, .hostEpoch = 1, .synced = true, .live = true}));

  // The success reset the sequence: the next failure waits 1 s again.
  failWatch();
  tracker().watch();
  settle();
  calls = watchCalls();
  advance(1s);
  EXPECT_EQ(watchCalls(), calls + 1);
}

TEST_F(RouteTrackerTest, LosingTheCoreEndsTheSyncAndTheNextSyncStartsANewHostEpoch) {
  connect(1, 1);
  tracker().retain();
  settle();
  EXPECT_EQ(route(), (RouteState{.coreEpoch = 1, .routeVersion = 1, .hostEpoch = 1, .synced = true, .live = true}));

  // A snapshot while synced keeps the host epoch.
  routeChanged(1, 5);
  EXPECT_EQ(route().hostEpoch, 1);
  EXPECT_EQ(route().routeVersion, 5);

  // A retry pending when the core goes is dropped with it.
  failWatch();
  tracker().watch();
  settle();
  const std::size_t calls = watchCalls();
  setCoreStatus(models::CoreStatus::disconnected);
  EXPECT_FALSE(route().synced);
  EXPECT_FALSE(route().live);
  advance(60s);
  EXPECT_EQ(watchCalls(), calls);

  answerWatch(2, 1);
  setCoreStatus(models::CoreStatus::connected);
  EXPECT_EQ(route(), (RouteState{.coreEpoch = 2, .routeVersion = 1, .hostEpoch = 2, .synced = true, .live = true}));
}

TEST_F(RouteTrackerTest, WatchingFollowsItsHolders) {
  connect();
  tracker().release();  // nobody holds it: nothing happens
  settle();
  EXPECT_EQ(watchCalls(), 0u);
  EXPECT_FALSE(route().live);

  tracker().retain();
  tracker().retain();
  settle();
  EXPECT_EQ(watchCalls(), 1u);
  EXPECT_TRUE(route().live);

  tracker().release();
  settle();
  EXPECT_EQ(watchCalls(), 1u);
  EXPECT_TRUE(route().live);

  tracker().release();
  settle();
  ASSERT_EQ(watchCalls(), 2u);
  EXPECT_EQ(core->last(CoreMethod::routeWatch)->arguments, Json::parse(R"({"watch":false})"));
  EXPECT_FALSE(route().live);
  EXPECT_TRUE(route().synced);
}

TEST_F(RouteTrackerTest, WatchingPausesWhileTheApplicationIsHidden) {
  connect();
  setVisible(false);
  tracker().retain();
  tracker().watch();
  settle();
  EXPECT_EQ(watchCalls(), 0u);

  setVisible(true);
  EXPECT_EQ(watchCalls(), 1u);
  EXPECT_TRUE(route().live);

  setVisible(false);
  EXPECT_EQ(watchCalls(), 2u);
  EXPECT_EQ(core->last(CoreMethod::routeWatch)->arguments, Json::parse(R"({"watch":false})"));
  EXPECT_FALSE(route().live);

  setVisible(true);
  EXPECT_EQ(watchCalls(), 3u);
  EXPECT_TRUE(route().live);
}

TEST_F(RouteTrackerTest, AWatchAnsweredAfterAStopAppliesNothing) {
  connect();
  core->hold(CoreMethod::routeWatch);
  tracker().retain();
  tracker().release();
  settle();
  ASSERT_EQ(watchCalls(), 2u);
  core->release(CoreMethod::routeWatch);
  settle();
  EXPECT_EQ(route(), RouteState{});
}

TEST_F(RouteTrackerTest, AWatchAskedForDuringOneRunsOnceMoreAfterIt) {
  connect(1, 1);
  core->hold(CoreMethod::routeWatch);
  tracker().retain();
  tracker().watch();
  tracker().watch();
  settle();
  EXPECT_EQ(watchCalls(), 1u);
  answerWatch(1, 2);
  core->release(CoreMethod::routeWatch);
  settle();
  EXPECT_EQ(watchCalls(), 2u);
  EXPECT_EQ(route().routeVersion, 2);
  EXPECT_TRUE(route().live);
}

TEST_F(RouteTrackerTest, ProxiedFollowsTheRunningProxyAndTheSuspension) {
  EXPECT_FALSE(route().proxied);
  container.read(runTimeProvider.notifier())->setValue(1000);
  settle();
  EXPECT_TRUE(route().proxied);
  container.read(currentSSIDProvider.notifier())->setValue(std::string("Cafe"));
  container.read(excludeSSIDsProvider.notifier())->setValue(List<std::string>{"Cafe"});
  settle();
  EXPECT_FALSE(route().proxied);
}

}  // namespace
}  // namespace korvel::providers::testing
