#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/container/container.h"
#include "platform/container/state_error.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;

std::string stateErrorOf(container::ProviderContainer& container) {
  try {
    container.read(subscriptionServiceProvider);
  } catch (const container::StateError& error) {
    return error.what();
  }
  return "<no state error>";
}

TEST(SubscriptionServiceProvider, RefusesUntilTheTokenStorageIsInstalled) {
  container::ProviderContainer container;
  EXPECT_EQ(stateErrorOf(container), "subscriptionService 在 tokenStorage 注入前被访问 —— 应先 gate bootstrap 完成");
}

TEST(SubscriptionServiceProvider, WithTheTokenStorageButNoLibraryTheFacadeRefuses) {
  container::ProviderContainer container;
  container.read(injectedTokenStorageProvider.notifier())->set(std::make_shared<panelkit::MemoryTokenStorage>());
  EXPECT_EQ(stateErrorOf(container), "XboardService 在 SDK initialize 前被访问 —— UI 应先 gate bootstrapReadyProvider");
}

TEST(XboardDatabaseProvider, TheDatabaseIsClosedWhenTheContainerEnds) {
  std::shared_ptr<XboardDatabase> database;
  {
    container::ProviderContainer container;
    database = container.read(xboardDatabaseProvider);
    ASSERT_TRUE(database);
    EXPECT_EQ(container.read(xboardDatabaseProvider), database);
  }
  // A closed database refuses statements without trying to open its file.
  std::string failure = "<no failure>";
  try {
    runUntilComplete(database->profileIdsFor("owner"));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  EXPECT_EQ(failure, "The database is closed");
}

TEST(EncryptedSubscriptionServiceProvider, OneServicePerContainer) {
  container::ProviderContainer first;
  container::ProviderContainer second;
  const auto service = first.read(encryptedSubscriptionServiceProvider);
  ASSERT_TRUE(service);
  EXPECT_EQ(first.read(encryptedSubscriptionServiceProvider), service);
  // A failed build of the sync service leaves the download service as it was.
  EXPECT_NE(stateErrorOf(first), "<no state error>");
  EXPECT_EQ(first.read(encryptedSubscriptionServiceProvider), service);
  EXPECT_NE(second.read(encryptedSubscriptionServiceProvider), service);
}

TEST(SubscriptionSyncStates, InitialStates) {
  container::ProviderContainer container;
  EXPECT_EQ(container.read(nodeReadPhaseProvider), NodeReadPhase::idle);
  EXPECT_EQ(container.read(subscriptionSyncStatusProvider), std::nullopt);
  EXPECT_EQ(container.read(subscriptionSyncStatusProvider.notifier())->reportCount(), 0u);
  const HeldSubscription held = container.read(nodeProfileHoldProvider);
  EXPECT_EQ(held.subscription, std::nullopt);
  EXPECT_EQ(held.revision, std::nullopt);
}

struct ReportCase {
  const char* name;
  XbSyncOutcome outcome;
  std::uint64_t revision;
  bool stored;
  NodeReadPhase phase;
};

TEST(SubscriptionSyncStates, ReportsReachTheStatusAndThePhase) {
  // The sign-in state starts at generation 0; the phase is loading when the report comes.
  const ReportCase cases[] = {
      {"ok of the current sign-in", XbSyncOutcome::ok, 0, true, NodeReadPhase::idle},
      {"no subscription is stored", XbSyncOutcome::noSubscription, 0, true, NodeReadPhase::idle},
      {"failed is not stored", XbSyncOutcome::failed, 0, false, NodeReadPhase::failed},
      {"skipped is not stored", XbSyncOutcome::skipped, 0, false, NodeReadPhase::idle},
      {"an earlier sign-in's report", XbSyncOutcome::ok, 3, false, NodeReadPhase::loading},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    container::ProviderContainer container;
    container.read(injectedAuthStateProvider.notifier())->set(std::make_shared<AuthStateNotifier>());
    container.read(nodeReadPhaseProvider.notifier())->set(NodeReadPhase::loading);
    ASSERT_EQ(container.read(nodeReadPhaseProvider), NodeReadPhase::loading);

    container.read(subscriptionSyncStatusProvider.notifier())->report(c.outcome, c.revision);

    const std::optional<SubscriptionSyncStatus> status = container.read(subscriptionSyncStatusProvider);
    if (c.stored)
      EXPECT_EQ(status, (SubscriptionSyncStatus{c.outcome, c.revision}));
    else
      EXPECT_EQ(status, std::nullopt);
    EXPECT_EQ(container.read(subscriptionSyncStatusProvider.notifier())->reportCount(), c.stored ? 1u : 0u);
    EXPECT_EQ(container.read(nodeReadPhaseProvider), c.phase);
  }
}

TEST(SubscriptionSyncStates, AHoldIsSeenWithItsRevisionAndReleasedOnSignInChange) {
  container::ProviderContainer container;
  XbDomainSubscription subscription;
  subscription.email = "a@example.com";
  subscription.planId = 1;
  container.read(nodeProfileHoldProvider.notifier())->hold(subscription, 4);
  HeldSubscription held = container.read(nodeProfileHoldProvider);
  ASSERT_TRUE(held.subscription);
  EXPECT_EQ(held.subscription->email, "a@example.com");
  EXPECT_EQ(held.revision, 4u);

  container.read(nodeProfileHoldProvider.notifier())->authStateChanged();
  held = container.read(nodeProfileHoldProvider);
  EXPECT_EQ(held.subscription, std::nullopt);
  EXPECT_EQ(held.revision, std::nullopt);
}

}  // namespace
}  // namespace korvel::xboard
