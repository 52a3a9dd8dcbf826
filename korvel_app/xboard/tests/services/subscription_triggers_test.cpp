#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/subscription_service_hooks.h"
#include "korvel_app/xboard/services/subscription_triggers.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

TEST(SubscriptionWinnerReport, OnlyTheInstalledControllerOfTheSameNetworkAdoptsOneOfItsEndpoints) {
  korvel::testing::ManualClock clock;
  std::vector<std::string> winners;
  const auto make = [&] {
    return std::make_unique<EndpointRaceController>(
        EndpointRaceHooks{.onSubscriptionWinner = [&](const std::string& url) { winners.push_back(url); }},
        EndpointRaceSettings{.clock = &clock,
                             .probe = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return false; }});
  };
  auto controller = make();
  controller->setEndpoints({}, {{"https://sub-a.test", models::BootstrapRegion::cn},
                                {"https://sub-b.test", models::BootstrapRegion::overseas}});
  EndpointRaceController* installed = controller.get();
  bool alive = true;
  EXPECT_FALSE(makeSubscriptionWinnerReporter([] { return nullptr; }, [] { return true; }));

  auto report = makeSubscriptionWinnerReporter([&] { return installed; }, [&] { return alive; });
  ASSERT_TRUE(report);
  report("https://sub-b.test");
  report("https://sub-b.test");  // the same address again counts again
  report("https://elsewhere.test");
  EXPECT_EQ(winners, (std::vector<std::string>{"https://sub-b.test", "https://sub-b.test"}));
  EXPECT_EQ(controller->currentSubscription(), "https://sub-b.test");

  alive = false;
  report("https://sub-a.test");
  alive = true;
  auto replacement = make();
  replacement->setEndpoints({}, controller->subscriptionEndpoints());
  installed = replacement.get();
  report("https://sub-a.test");
  installed = controller.get();
  controller->onNetworkChanged();
  clock.advance(std::chrono::seconds(1));
  winners.clear();
  report("https://sub-a.test");
  EXPECT_TRUE(winners.empty());
  // One made after the change reports again.
  makeSubscriptionWinnerReporter([&] { return installed; }, {})("https://sub-a.test");
  EXPECT_EQ(winners, std::vector<std::string>{"https://sub-a.test"});
}

TEST(SubscriptionTriggers, ASignInWhileOfflineSyncsWhenTheNetworkComesBackForTheSameSignIn) {
  bool online = false;
  bool authenticated = true;
  std::uint64_t revision = 3;
  int reads = 0;
  int profileReads = 0;
  SubscriptionTriggers triggers({.bootstrapReady = [] { return true; },
                                 .authenticated = [&] { return authenticated; },
                                 .networkAvailable = [&] { return online; },
                                 .revision = [&] { return revision; },
                                 .readService = [&]() -> std::shared_ptr<XboardSubscriptionService> {
                                   ++reads;
                                   throw std::runtime_error("no service in this test");
                                 },
                                 .invalidateUserProfile = [&] { ++profileReads; }});
  triggers.syncAfterSignIn();
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(triggers.deferredRevision(), 3u);
  online = true;
  EXPECT_TRUE(triggers.runDeferred());
  EXPECT_EQ(reads, 1);  // its failure is swallowed
  EXPECT_EQ(profileReads, 1);
  EXPECT_FALSE(triggers.deferredRevision());

  // Signed out, or signed in again, before the network came back: nothing.
  online = false;
  triggers.syncAfterSignIn();
  triggers.reset();
  online = true;
  triggers.runDeferred();
  online = false;
  triggers.syncAfterSignIn();
  revision = 4;
  online = true;
  EXPECT_FALSE(triggers.runDeferred()) << "another sign-in's trigger";
  EXPECT_EQ(reads, 1);

  authenticated = false;
  triggers.syncAfterPurchase();
  EXPECT_EQ(reads, 1);
  authenticated = true;
  triggers.syncAfterPurchase();
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(profileReads, 2);

  // A confirmed recovery runs a waiting sign-in sync (which reads the profile again); without
  // one it reaches the service's own resync, and signed out nothing.
  online = false;
  triggers.syncAfterSignIn();
  online = true;
  triggers.networkRecovered(1);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(profileReads, 3);
  EXPECT_FALSE(triggers.deferredRevision());
  triggers.networkRecovered(2);
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(profileReads, 3);
  authenticated = false;
  triggers.networkRecovered(3);
  EXPECT_EQ(reads, 4);
}

TEST(SubscriptionServiceHooks, TheServiceSeesTheControllersEndpointsAndReportsOnlyForItsSignIn) {
  korvel::testing::ManualClock clock;
  EndpointRaceController controller(
      {}, {.clock = &clock, .probe = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return false; }});
  controller.setEndpoints({}, {{"https://cn.test", models::BootstrapRegion::cn},
                               {"https://far.test", models::BootstrapRegion::overseas},
                               {"https://cn.test", models::BootstrapRegion::cn}});
  AuthStateNotifier auth;
  NodeReadPhaseNotifier phase;
  SubscriptionSyncStatusNotifier status([&] { return std::uint64_t(auth.sessionGeneration()); }, phase);
  bool alive = true;
  EndpointRaceController* installed = &controller;
  const SubscriptionSyncHooks hooks = subscriptionServiceHooks(
      {.auth = &auth, .status = &status, .phase = &phase, .raceController = [&] { return installed; },
       .alive = [&] { return alive; }});

  const auto endpoints = hooks.subscriptionEndpoints();
  ASSERT_EQ(endpoints.size(), 2u);
  EXPECT_EQ(endpoints[0].url, "https://cn.test");
  EXPECT_EQ(endpoints[1].region, models::BootstrapRegion::overseas);
  EXPECT_FALSE(hooks.regionSplit());
  ASSERT_TRUE(hooks.winnerReporter);

  hooks.markLoading();
  EXPECT_EQ(phase.state(), NodeReadPhase::loading);
  const std::uint64_t revision = hooks.revision();
  hooks.outcomeSink(XbSyncOutcome::ok, revision + 1);  // another sign-in's
  EXPECT_FALSE(status.state());
  alive = false;
  hooks.outcomeSink(XbSyncOutcome::ok, revision);
  EXPECT_FALSE(status.state());
  alive = true;
  hooks.outcomeSink(XbSyncOutcome::ok, revision);
  EXPECT_EQ(status.state(), (SubscriptionSyncStatus{XbSyncOutcome::ok, revision}));

  installed = nullptr;
  EXPECT_TRUE(hooks.subscriptionEndpoints().empty());
  EXPECT_FALSE(hooks.regionSplit());
}

}  // namespace
}  // namespace korvel::xboard
