#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
  triggers.networkBack();
  EXPECT_EQ(reads, 1);  // its failure is swallowed
  EXPECT_EQ(profileReads, 1);
  EXPECT_FALSE(triggers.deferredRevision());

  // Signed out, or signed in again, before the network came back: nothing.
  online = false;
  triggers.syncAfterSignIn();
  triggers.reset();
  online = true;
  triggers.networkBack();
  online = false;
  triggers.syncAfterSignIn();
  revision = 4;
  online = true;
  triggers.networkBack();
  EXPECT_EQ(reads, 1);

  authenticated = false;
  triggers.syncAfterPurchase();
  EXPECT_EQ(reads, 1);
  authenticated = true;
  triggers.syncAfterPurchase();
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(profileReads, 2);
}

}  // namespace
}  // namespace korvel::xboard
