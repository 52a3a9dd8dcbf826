// The account tab over the real facade and a stand-in panel: signing out with the mouse, and an
// unpaid order paid from the order list to its plan's profile.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/prefs_subscription_cache.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/pages/order_list_groups.h"
#include "korvel_app/xboard/pages/order_list_page.h"
#include "korvel_app/xboard/pages/order_payment_page.h"
#include "korvel_app/xboard/tests/standin/order_flow_fixture.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/tests/standin/signed_in_container.h"
#include "korvel_app/xboard/tests/standin/sync_fixture.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard::minestandin {
namespace {

using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct MineStandIn : testing::EncryptedSyncTest {
  korvel::testing::TempDir dir;
  std::filesystem::path root = std::filesystem::path(dir.path().toStdString());
  std::shared_ptr<testing::FakeProfileHost> host = std::make_shared<testing::FakeProfileHost>(root / "profiles");
  std::shared_ptr<XboardDatabase> database =
      std::make_shared<XboardDatabase>([d = root.string()] { return d; });
  QString prefsPath = dir.filePath("prefs.json");
  prefs::PrefsStore store{prefsPath};
  std::shared_ptr<PrefsSubscriptionCache> cache = std::make_shared<PrefsSubscriptionCache>(store);
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::string token;
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  MineTab* tab = nullptr;

  void SetUp() override {
    EncryptedSyncTest::SetUp();
    token = runUntilComplete(sdk->getToken()).value_or("");
    ASSERT_FALSE(token.empty());
    // The sync on the stand-in's subscription endpoint, onto profile files of this test.
    SubscriptionSyncHooks hooks;
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
      std::vector<std::int64_t> ids;
      for (const auto& [id, p] : host->rows) ids.push_back(id);
      co_return ids;
    };
    service = makeService(std::make_shared<MarletProfileSyncPort>(host), database, std::move(hooks));
    container = testing::signedInContainer(
        *sdk, clock, tokens,
        {
            xbSubscriptionCacheProvider.overrideWithBuild(
                [this](container::Ref) -> std::shared_ptr<PrefsSubscriptionCache> { return cache; }),
            subscriptionServiceProvider.overrideWithBuild(
                [this](container::Ref) -> std::shared_ptr<XboardSubscriptionService> { return service; }),
        });
    frames.frames.setReducedMotion(true);
  }
  void TearDown() override {
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    container.reset();
    service->dispose();
    service.reset();
    runUntilComplete(database->close());
    EncryptedSyncTest::TearDown();
  }
  // The tab as the navigator's first route in a shown window.
  void showTab(MineTab::Props props) {
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({}));
    tab = new MineTab(*container, std::move(props));
    navigator = xbtest::showInNavigator(*window, tab, {560, 1100});
  }
  void step() { xbtest::stepClockAndFrames(clock, frames); }
  bool waitFor(const std::function<bool()>& done) { return xbtest::stepUntil(clock, frames, done); }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(*window, target->mapTo(window.get(), target->rect().center()));
    for (int i = 0; i < 4; ++i) step();
  }
  XbConfirmContent* confirmation() {
    for (QWidget* child : window->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<XbConfirmContent*>(child); found && found->isVisible()) return found;
    return nullptr;
  }
  bool cached() const { return store.contains(kSubscriptionCachePrefix + userIdHash(token)); }
  std::vector<std::int64_t> indexed(const std::string& ownerKey) {
    return runUntilComplete(database->profileIdsFor(ownerKey));
  }
};

TEST_F(MineStandIn, SigningOutWithTheMouseLeavesTheGuestTabAndNoTokenBehind) {
  // The signed-in account's profile synced from the stand-in, and another owner's profile beside it.
  ASSERT_EQ(syncNow(), XbSyncOutcome::ok);
  ASSERT_EQ(host->rows.size(), 1u);
  const std::int64_t mine = host->rows.begin()->first;
  const std::string signedIn = owner();
  ASSERT_EQ(indexed(signedIn), std::vector<std::int64_t>{mine});
  const std::int64_t theirs = mine + 100;
  const std::string other = userIdHash(std::string("another account's token"));
  models::Profile foreign = host->rows.at(mine);
  foreign.id = theirs;
  host->rows[theirs] = foreign;
  runUntilComplete(database->insertProfileIndex(theirs, other));

  showTab({.active = true, .supportConfigured = false});
  ASSERT_TRUE(waitFor([&] { return tab->body() == MineTab::Body::card; }));
  EXPECT_EQ(tab->accountCard()->props().display.email, kEmail);
  ASSERT_TRUE(waitFor([&] { return cached(); }));
  ASSERT_TRUE(host->rows.contains(mine));

  click(tab->row(QStringLiteral("退出登录")));
  XbConfirmContent* confirm = confirmation();
  ASSERT_TRUE(confirm);
  click(confirm->confirmButton());
  ASSERT_TRUE(waitFor([&] { return tab->body() == MineTab::Body::guest; }));
  EXPECT_EQ(container->read(authStateProvider), AuthState::unauthenticated);
  EXPECT_FALSE(tab->row(QStringLiteral("退出登录")));
  EXPECT_FALSE(cached());
  EXPECT_EQ(runUntilComplete(sdk->getToken()).value_or(""), "");
  // Neither the token nor anything keyed by it in the clear lies in the preferences file.
  QFile file(prefsPath);
  const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  EXPECT_FALSE(written.contains(QByteArray::fromStdString(token)));
  QWidget* progress = window->findChild<QWidget*>(QStringLiteral("mine-signing-out"));
  EXPECT_FALSE(progress && xbSheetHolds(progress));
  // The signed-out account's profile, its file and index row are gone; the other owner's stay.
  ASSERT_TRUE(waitFor([&] { return !host->rows.contains(mine); }));
  EXPECT_FALSE(std::filesystem::exists(host->profilePath(mine)));
  EXPECT_TRUE(indexed(signedIn).empty());
  EXPECT_TRUE(host->rows.contains(theirs));
  EXPECT_EQ(indexed(other), std::vector<std::int64_t>{theirs});
  EXPECT_NE(host->current, std::optional<std::int64_t>(mine));
}

// The system's browser, as far as the test can tell: the addresses it was handed.
QCoro::Task<bool> recordLaunch(std::vector<QString>* launched, QUrl url) {
  launched->push_back(url.toString());
  co_return true;
}

// Signed in with one unpaid order of the monthly basic plan, in a build against the stand-in,
// the account tab's "我的订单" opening the real order list and payment page.
struct MineOrderFlow : MineStandIn {
  std::optional<testing::PanelBaseForTest> base;
  testing::UnpaidOrder unpaid;
  std::vector<QString> launched;

  void SetUp() override {
    MineStandIn::SetUp();
    base.emplace(server->url().toString().toStdString());
    unpaid = testing::placeUnpaidOrder(*server, QString::fromLatin1(kEmail));
  }
  void TearDown() override {
    MineStandIn::TearDown();
    base.reset();
  }
  XbMinePageFactory orderList() {
    return [this]() -> QWidget* {
      return new OrderListPage(*container, {.paymentPage = [this](const std::string& tradeNo) -> QWidget* {
                                 return new OrderPaymentPage(
                                     {.container = container.get(),
                                      .tradeNo = tradeNo,
                                      .launch = [rec = &launched](QUrl url) { return recordLaunch(rec, std::move(url)); }});
                               }});
    };
  }
  // The page of that type within the navigator's current route, or null.
  template <class Page>
  Page* onTop() {
    QWidget* route = navigator ? navigator->currentPage() : nullptr;
    if (auto* page = dynamic_cast<Page*>(route)) return page;
    return route ? brisel::childOfType<Page>(route) : nullptr;
  }
};

TEST_F(MineOrderFlow, AnUnpaidOrderPaidFromTheListSettlesSyncsItsPlansProfileAndMovesToTheHistory) {
  showTab({.active = true, .orderListPage = orderList(), .supportConfigured = false});
  ASSERT_TRUE(waitFor([&] { return tab->body() == MineTab::Body::card; }));

  click(tab->row(QStringLiteral("我的订单")));
  ASSERT_TRUE(waitFor([&] { return onTop<OrderListPage>() != nullptr; }));
  OrderListPage* list = onTop<OrderListPage>();
  ASSERT_TRUE(waitFor([&] { return list->list() && list->list()->groups(); }));
  EXPECT_EQ(list->list()->groups()->groupTitles(), std::vector<QString>{QStringLiteral("需要处理")});
  ASSERT_EQ(list->list()->groups()->pendingCards().size(), 1u);
  EXPECT_EQ(list->list()->groups()->pendingCards()[0]->row()->order().tradeNo, unpaid.tradeNo);
  // A push within half a second of the last on the same navigator is taken for a double tap.
  std::this_thread::sleep_for(600ms);
  click(list->list()->groups()->pendingCards()[0]->payButton());

  ASSERT_TRUE(waitFor([&] { return onTop<OrderPaymentPage>() != nullptr; }));
  OrderPaymentPage* page = onTop<OrderPaymentPage>();
  EXPECT_EQ(page->tradeNo(), unpaid.tradeNo);
  ASSERT_TRUE(waitFor([&] { return page->canPay() && !page->pageState().methods.empty(); }));
  EXPECT_EQ(page->pageState().selectedMethodId, std::optional<std::string>("1")) << "the redirecting method";
  click(page->findChild<QWidget*>(QStringLiteral("order-pay")));
  ASSERT_TRUE(waitFor([&] { return !launched.empty(); }));
  EXPECT_EQ(launched, std::vector<QString>{server->url("/pay/" + QString::fromStdString(unpaid.tradeNo)).toString()});
  EXPECT_TRUE(host->rows.empty()) << "nothing to sync before the order is paid";

  // The provider's notice settles the order; the page's poll finds it.
  ASSERT_TRUE(waitFor([&] { return page->pollingActive(); }));
  ASSERT_TRUE(testing::settleOrder(*server, unpaid.tradeNo));
  ASSERT_TRUE(waitFor([&] {
    QWidget* shown = XbCenterToast::current();
    return shown && shown->accessibleName().contains(QStringLiteral("支付成功"));
  }));
  EXPECT_EQ(page->order()->summary.status, std::optional<XbOrderStatus>(XbOrderStatus::completed));
  ASSERT_TRUE(waitFor([&] { return host->rows.size() == 1u; }));
  std::ifstream file(host->profilePath(host->rows.begin()->first), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
            testing::planProfileConfiguration(unpaid.planName).toStdString());

  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return onTop<OrderListPage>() == list && list->list()->groups() &&
                                   list->list()->groups()->groupTitles() ==
                                       std::vector<QString>{QStringLiteral("历史订单")}; }));
  const std::vector<detail::OrderSummaryRow*> rows = list->list()->groups()->history()->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->order().tradeNo, unpaid.tradeNo);
  EXPECT_EQ(rows[0]->statusText(), QStringLiteral("已完成"));
  // One checkout reached the stand-in, nothing else was written.
  ASSERT_EQ(server->shop().writes().size(), 1u);
  EXPECT_EQ(server->shop().writes()[0].method, QStringLiteral("1"));
}

}  // namespace
}  // namespace korvel::xboard::minestandin
