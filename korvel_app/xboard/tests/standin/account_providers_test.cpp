// The account providers over the real facade and a stand-in panel: what the account read leaves
// in the preferences for the next start, what a sign-out takes away, and which order is pending.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "korvel_app/xboard/providers/auth_expiry_notice_provider.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/pending_order_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/prefs_subscription_cache.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "outside/panel/panel_server.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;

struct StandInAccount : panelkit::testing::SignedInPanelTest {
  korvel::testing::TempDir dir;
  prefs::PrefsStore store{dir.filePath("prefs.json")};
  std::shared_ptr<PrefsSubscriptionCache> cache = std::make_shared<PrefsSubscriptionCache>(store);
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::string token;

  void SetUp() override {
    SignedInPanelTest::SetUp();
    token = runUntilComplete(sdk->getToken()).value_or("");
    ASSERT_FALSE(token.empty());
    runUntilComplete(tokens->writeToken(token));
  }

  // One run of the application: the holders as start-up fills them, the sign-in bound to the library.
  std::unique_ptr<container::ProviderContainer> start() {
    auto container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{xbSubscriptionCacheProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<PrefsSubscriptionCache> { return cache; })},
        nullptr, &clock);
    // The library belongs to the fixture; the holder does not own it.
    container->read(xboardSdkProvider.notifier())->set(std::shared_ptr<panelkit::XBoardSDK>(std::shared_ptr<void>(), sdk.get()));
    container->read(injectedTokenStorageProvider.notifier())->set(tokens);
    const std::shared_ptr<AuthStateNotifier> session = container->read(authStateProvider.notifier())->session();
    session->bindSdkSessions(*sdk);
    EXPECT_TRUE(runUntilComplete(session->establish()));
    return container;
  }
  static std::optional<AccountDisplay> diskDisplay(container::ProviderContainer& container) {
    Subscription watch = container.listen(diskDisplayProvider,
                                          [](const container::AsyncValue<std::optional<AccountDisplay>>&) {});
    return runUntilComplete(container.read(diskDisplayProvider.future()));
  }
  bool cached() const { return store.contains(kSubscriptionCachePrefix + userIdHash(token)); }
};

TEST_F(StandInAccount, TheAccountReadIsShownFromDiskAtTheNextStart) {
  XbDomainSubscription read;
  {
    auto first = start();
    EXPECT_EQ(diskDisplay(*first), std::nullopt);
    read = runUntilComplete(first->read(userProfileProvider.future()));
    EXPECT_EQ(read.email, kEmail);
    // Written once the account was handed on.
    EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return cached(); }, korvel::testing::kSafetyTimeout));
  }
  auto next = start();
  const std::optional<AccountDisplay> shown = diskDisplay(*next);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->data, maskedSubscription(read));
  EXPECT_EQ(shown->revision, next->read(authStateProvider.notifier())->session()->sessionGeneration());
  EXPECT_EQ(shown->service, next->read(xboardServiceProvider));
  // The proxy credential never lies in the preferences in the clear.
  EXPECT_NE(shown->data.uuid, read.uuid);
}

TEST_F(StandInAccount, ASignOutTakesTheCachedAccountAway) {
  auto container = start();
  runUntilComplete(container->read(userProfileProvider.future()));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return cached(); }, korvel::testing::kSafetyTimeout));
  runUntilComplete(container->read(authStateProvider.notifier())->session()->logout());
  EXPECT_EQ(container->read(authStateProvider), AuthState::unauthenticated);
  EXPECT_FALSE(cached());
  EXPECT_EQ(diskDisplay(*container), std::nullopt);
}

TEST_F(StandInAccount, APanelExpiryEndsTheSessionWithTheNoticeAndTheKeptAccounts) {
  auto container = start();
  runUntilComplete(container->read(userProfileProvider.future()));
  ASSERT_TRUE(container->read(lastAccountDisplayProvider));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return cached(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(container->read(authExpiryNoticeProvider), 0);

  server->addFaults("GET /api/v1/user/info", {outside::panel::Fault::unauthenticated(401)});
  EXPECT_THROW(withRetries(sdk->userAdapter()->getUserInfo()), panelkit::AuthException);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return container->read(authExpiryNoticeProvider) == 1; },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_EQ(container->read(authStateProvider), AuthState::unauthenticated);
  EXPECT_EQ(container->read(lastAccountDisplayProvider), std::nullopt);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return !cached(); }, korvel::testing::kSafetyTimeout));
  // The session's cleanup (its profiles, its index rows) ends before the run does, as it would
  // in the application: a run that ended first left it waiting for a turn of the loop for ever.
  runUntilComplete(container->read(authStateProvider.notifier())->session()->clearSession(true));
}

// The panel's own log tells how often a code was made.
TEST_F(StandInAccount, TwoInvitationLoadsOfOneSessionGenerateOneCode) {
  constexpr const char* kSaveRoute = "GET /api/v1/user/invite/save";
  auto container = start();
  // One visit of the invitation page; the provider goes with it.
  const auto load = [&] {
    std::optional<XbInviteInfo> info;
    {
      Subscription visit = container->listen(inviteInfoProvider, [](const container::AsyncValue<XbInviteInfo>&) {});
      info = runUntilComplete(container->read(inviteInfoProvider.future()));
    }
    async::drainMicrotasks();
    clock.advance(std::chrono::milliseconds(0));
    return *info;
  };
  const XbInviteInfo first = load();
  EXPECT_TRUE(first.code && !first.code->empty());
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  // The code is gone from the panel again: the next visit of the session only reads.
  server->money().purse(kEmail).codes.clear();
  const XbInviteInfo second = load();
  EXPECT_FALSE(second.code && !second.code->empty());
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
}

// The panel's list as it may come: entries without a period, a trade number or a total are passed
// over, as is one no longer pending.
TEST_F(StandInAccount, ThePendingOrderIsTheFirstCompletePendingEntryOfThePanelsList) {
  outside::panel::Shop& shop = server->shop();
  const QString real = shop.addOrder(kEmail, {.planId = 1, .period = "month_price", .totalAmount = 1990}).tradeNo;
  const QJsonObject complete = shop.orderJson(*shop.order(kEmail, real));
  const auto entry = [&](const char* tradeNo, const char* key, const QJsonValue& value) {
    QJsonObject changed = complete;
    changed.insert("trade_no", QString::fromLatin1(tradeNo));
    changed.insert(QLatin1String(key), value);
    return changed;
  };
  const QJsonArray list = {entry("A1", "period", QJsonValue()), entry("  ", "status", 0),
                           entry("A2", "total_amount", QJsonValue()), entry("A3", "status", 3), complete,
                           entry("A4", "status", 0)};
  server->addFaults("GET /api/v1/user/order/fetch",
                    {outside::panel::Fault::json(200, QJsonDocument(QJsonObject{{"status", "success"},
                                                                                {"message", ""},
                                                                                {"data", list}})
                                                          .toJson(QJsonDocument::Compact))});
  auto container = start();
  Subscription watch = container->listen(pendingOrderProvider,
                                         [](const container::AsyncValue<std::optional<OrderSummary>>&) {});
  const std::optional<OrderSummary> pending = runUntilComplete(container->read(pendingOrderProvider.future()));
  // Read from the list above.
  EXPECT_EQ(server->pendingFaults("GET /api/v1/user/order/fetch"), 0U);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->tradeNo, real.toStdString());
}

}  // namespace
}  // namespace korvel::xboard
