// The nodes tab's refresh button, pressed with the mouse, against the sync of a signed-in
// stand-in account: the cool-down seen in the panel's request log, a failed refresh syncing
// again at once, a sync slower than 20 s on the tab's clock, and a sign-out mid-refresh.

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <filesystem>

#include "korvel_app/xboard/shell/tabs/nodes/tests/nodes_tab_fixture.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/tests/standin/sync_fixture.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

namespace fs = std::filesystem;
using namespace nodestest;
using View = NodesTab::View;

constexpr const char* kSubscribeRoute = "GET /api/v1/user/getSubscribe";

class NodesRefreshStandin : public testing::EncryptedSyncTest {
 protected:
  void SetUp() override {
    EncryptedSyncTest::SetUp();
    database = std::make_shared<XboardDatabase>([dir = root.string()] { return dir; });
    container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{
            accountReadOverride(script),
            subscriptionServiceProvider.overrideWithBuild(
                [this](container::Ref ref) -> std::shared_ptr<XboardSubscriptionService> {
                  SubscriptionSyncHooks hooks;
                  hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
                    std::vector<std::int64_t> ids;
                    for (const auto& [id, p] : host->rows) ids.push_back(id);
                    co_return ids;
                  };
                  auto made = makeService(std::make_shared<MarletProfileSyncPort>(host), database, std::move(hooks));
                  ref.onDispose([made] { made->dispose(); });
                  return made;
                })},
        nullptr, &clock);
    h = std::make_unique<TabHarness>(TabHarness{clock, *container});
    h->signIn();
    revision = std::uint64_t(h->generation());
    h->setGroups({group("Proxy", {"Tokyo", "Osaka"})});
    h->make(1280);
  }
  void TearDown() override {
    TabHarness::clearToast();
    h->w.reset();
    container->invalidate(subscriptionServiceProvider);
    h->settle();
    korvel::testing::runUntilComplete(database->close());
    h.reset();
    container.reset();
    EncryptedSyncTest::TearDown();
  }

  int subscribeRequests() const {
    return int(std::count_if(server->requests().begin(), server->requests().end(),
                             [](const auto& r) { return r.route() == QLatin1String(kSubscribeRoute); }));
  }
  void press() {
    QWidget* button = h->tab->refreshButton();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    h->settle();
  }
  // Presses and waits until the visible part of the refresh ended.
  void pressAndFinish() {
    press();
    ASSERT_TRUE(h->settleUntil([&] { return !h->tab->refreshing() && !TabHarness::toast().isEmpty(); }));
    h->settle();
  }
  static void waitReal(std::chrono::milliseconds time) {
    korvel::testing::processEventsUntil([] { return false; }, time);
  }

  korvel::testing::ManualClock clock;
  xbtest::ManualFrames frames;
  korvel::testing::TempDir temp;
  fs::path root = fs::path(temp.path().toStdString());
  std::shared_ptr<testing::FakeProfileHost> host = std::make_shared<testing::FakeProfileHost>(root / "profiles");
  std::shared_ptr<XboardDatabase> database;
  AccountScript script;
  std::unique_ptr<container::ProviderContainer> container;
  std::unique_ptr<TabHarness> h;
};

TEST_F(NodesRefreshStandin, WithinAMinuteOfARefreshTheButtonOnlyToastsAndRequestsNothing) {
  pressAndFinish();
  EXPECT_EQ(TabHarness::toast(), q("节点信息已安全更新"));
  EXPECT_EQ(subscribeRequests(), 1);
  EXPECT_EQ(endpoint->requests(), 1);
  EXPECT_EQ(h->tab->refreshButton()->accessibleName(), q("刷新节点 60s"));

  clock.advance(30s);
  h->settle();
  TabHarness::clearToast();
  press();
  EXPECT_EQ(TabHarness::toast(), q("节点刚刷新过，请稍后再试"));
  EXPECT_EQ(subscribeRequests(), 1);
  EXPECT_EQ(h->tab->refreshButton()->accessibleName(), q("刷新节点 30s"));

  clock.advance(30s);
  h->settle();
  EXPECT_EQ(h->tab->refreshButton()->accessibleName(), q("刷新节点"));
  TabHarness::clearToast();
  pressAndFinish();
  EXPECT_EQ(subscribeRequests(), 2);
}

TEST_F(NodesRefreshStandin, AFailedRefreshLeavesNoCooldownAndTheNextPressSyncsAtOnce) {
  server->encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::expired);
  pressAndFinish();
  EXPECT_EQ(TabHarness::toast(), q("套餐已过期，请前往续费 / 购买"));
  EXPECT_EQ(h->tab->view(), View::empty);
  EXPECT_EQ(h->tab->cooldownSeconds(), 0);
  const int before = subscribeRequests();
  ASSERT_GE(before, 1);

  server->encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::active);
  TabHarness::clearToast();
  pressAndFinish();
  EXPECT_EQ(TabHarness::toast(), q("节点信息已安全更新"));
  EXPECT_EQ(subscribeRequests(), before + 1);
  EXPECT_EQ(h->tab->view(), View::groups);
}

TEST_F(NodesRefreshStandin, ASyncSlowerThanTwentySecondsEndsTheSpinnerAndGoesOnInTheBackground) {
  server->addFaults(QLatin1String(kSubscribeRoute), {outside::panel::Fault::delayed(1500ms)});
  press();
  EXPECT_TRUE(h->tab->refreshing());
  EXPECT_EQ(h->tab->refreshButton()->accessibleName(), q("刷新中…"));
  EXPECT_FALSE(h->tab->refreshButton()->isEnabled());
  ASSERT_TRUE(h->settleUntil([&] { return subscribeRequests() == 1; }));
  clock.advance(19s);
  h->settle();
  EXPECT_TRUE(h->tab->refreshing());
  clock.advance(1s);
  h->settle();
  EXPECT_FALSE(h->tab->refreshing());
  EXPECT_TRUE(h->tab->refreshButton()->isEnabled());
  EXPECT_EQ(TabHarness::toast(), q("网络响应较慢，线路将在后台继续同步"));
  press();
  EXPECT_EQ(TabHarness::toast(), q("线路同步仍在后台进行，请稍候"));
  EXPECT_EQ(subscribeRequests(), 1);
  // The sync ends in the background with its own result.
  ASSERT_TRUE(h->settleUntil([&] { return TabHarness::toast() == q("节点信息已安全更新"); }));
  EXPECT_EQ(endpoint->requests(), 1);
}

TEST_F(NodesRefreshStandin, ASignOutMidRefreshShowsNoToastAndTheGuestPrompt) {
  server->addFaults(QLatin1String(kSubscribeRoute), {outside::panel::Fault::delayed(800ms)});
  press();
  ASSERT_TRUE(h->settleUntil([&] { return subscribeRequests() == 1; }));
  EXPECT_TRUE(h->tab->refreshing());
  h->signOut();
  EXPECT_FALSE(h->tab->refreshing());
  EXPECT_EQ(h->tab->view(), View::guest);
  // Past the delayed answer and whatever the sync does after it.
  waitReal(1500ms);
  h->settle();
  EXPECT_EQ(TabHarness::toast(), QString());
  EXPECT_EQ(h->tab->view(), View::guest);
  EXPECT_FALSE(h->tab->refreshing());
}

}  // namespace
}  // namespace korvel::xboard
