#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QTest>

#include <deque>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/shell/tabs/shop/tests/shop_fixture.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/base/soft_assert.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::minetest {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kGb = 1073741824;

// The account read, answered at once or held until the test lets it go.
using AccountScript = shoptest::Script<XbDomainSubscription>;

struct MineFixture : ::testing::Test {
  bool signedIn = true;
  AccountScript account;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{
      authStateProvider.overrideWithBuild([this](container::Ref, AuthStateHolder&) {
        return signedIn ? AuthState::authenticated : AuthState::unauthenticated;
      }),
      xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
      userProfileProvider.overrideWithBuild([this](container::Ref) { return account.answer(); }),
      diskDisplayProvider.overrideWithBuild(
          [](container::Ref) -> QCoro::Task<std::optional<AccountDisplay>> { co_return std::nullopt; }),
  }, nullptr, &clock};

  xbtest::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = nullptr;
  MineTab* tab = nullptr;
  int logins = 0;
  std::vector<QString> opened;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    account.value = XbDomainSubscription{.email = "mia@example.org", .planName = "标准套餐", .totalBytes = 100 * kGb,
                                         .usedBytes = 20 * kGb};
  }
  void releaseAccount() {
    account.hold = false;
    account.release();
  }
  void TearDown() override {
    releaseAccount();
    for (auto& read : service->inviteReads) read.complete(testing::failed<XbInviteInfo>(testing::serverError(400)));
    settle();
    delete navigator;
    navigator = nullptr;
  }

  XbMinePageFactory page(const QString& name) {
    return [this, name] {
      opened.push_back(name);
      auto* made = new QWidget;
      made->setObjectName(name);
      return made;
    };
  }
  void show(QSize size = {560, 1100}, bool active = true) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    tab = new MineTab(container, {.onLogin = [this] { ++logins; },
                                  .active = active,
                                  .orderListPage = page("orders"),
                                  .inviteCommissionPage = page("invite"),
                                  .tutorialListPage = page("tutorials"),
                                  .shareFriendPage = page("share"),
                                  .settingsPage = page("settings"),
                                  .supportConfigured = true});
    navigator = xbtest::showInNavigator(window, tab, size);
    settle();
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
      frames.advance(100ms);
      clock.advance(20ms);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void answerRebate(std::int64_t rate) {
    while (!service->inviteReads.empty()) {
      service->inviteReads.front().complete(XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{XbInviteInfo{.commissionRate = rate}}));
      service->inviteReads.pop_front();
    }
    settle();
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isVisible());
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  void reload(bool retry) {
    async::detach(tab->reloadAccount(retry));
    settle();
  }
  QString toast() {
    QWidget* shown = XbCenterToast::current();
    return shown ? shown->accessibleName() : QString();
  }
  void clearToast() {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
    settle();
  }
  XbConfirmContent* confirmation() {
    for (QWidget* child : window.findChildren<QWidget*>())
      if (auto* found = dynamic_cast<XbConfirmContent*>(child); found && found->isVisible()) return found;
    return nullptr;
  }
  std::vector<QString> rowNames() {
    std::vector<QString> names;
    for (QWidget* row : tab->rows()) names.push_back(row->objectName());
    return names;
  }
};

TEST_F(MineFixture, TheReloadChecksInOrder) {
  show();
  ASSERT_EQ(tab->body(), MineTab::Body::card);
  const int first = account.calls;

  reload(false);
  EXPECT_EQ(account.calls, first + 1);
  EXPECT_EQ(toast(), QStringLiteral("个人信息已安全更新"));
  EXPECT_EQ(tab->throttleSecondsLeft(), 60);
  EXPECT_EQ(service->inviteChecks.size(), 2u) << "the rebate is read again after a reload";
  clearToast();

  // Within the minute: the hint, nothing read, the countdown as it was.
  clock.advance(3s);
  settle();
  const int seconds = tab->throttleSecondsLeft();
  reload(false);
  EXPECT_EQ(account.calls, first + 1);
  EXPECT_EQ(toast(), QStringLiteral("信息刚刷新过，请稍后再试"));
  EXPECT_EQ(tab->throttleSecondsLeft(), seconds);
  clearToast();

  // Offline is said first, even while the throttle runs.
  container.read(interfaceUnavailableProvider.notifier())->set(true);
  reload(false);
  EXPECT_EQ(toast(), QStringLiteral("未检测到网络连接，请连接网络后重试"));
  EXPECT_EQ(account.calls, first + 1);
  reload(true);
  EXPECT_EQ(account.calls, first + 1);
  container.read(interfaceUnavailableProvider.notifier())->set(false);
  clearToast();

  // A retry: not throttled, no new throttle, no rebate read.
  const std::size_t rebates = service->inviteChecks.size();
  reload(true);
  EXPECT_EQ(account.calls, first + 2);
  EXPECT_EQ(service->inviteChecks.size(), rebates);
  EXPECT_LE(tab->throttleSecondsLeft(), seconds);
}

TEST_F(MineFixture, ABusyReloadIsNotStartedTwiceAndTheButtonSaysSo) {
  show();
  account.hold = true;
  reload(false);
  EXPECT_TRUE(tab->isRefreshing());
  EXPECT_EQ(tab->refreshLabel(), QStringLiteral("刷新中…"));
  reload(false);
  EXPECT_EQ(account.calls, 2);
  releaseAccount();
  settle();
  EXPECT_FALSE(tab->isRefreshing());
  EXPECT_EQ(tab->refreshLabel(), QStringLiteral("刷新信息 60s"));
}

TEST_F(MineFixture, ASessionChangeDuringTheReloadLeavesNoToastAndNoBusyButton) {
  show();
  account.hold = true;
  reload(false);
  ASSERT_TRUE(tab->isRefreshing());
  // The session ends: a new generation, then the tab sees the signed-out state.
  async::detach(container.read(authStateProvider.notifier())->session()->clearSession(false));
  signedIn = false;
  container.invalidate(authStateProvider);
  settle();
  releaseAccount();
  settle();
  EXPECT_EQ(toast(), QString());
  EXPECT_FALSE(tab->isRefreshing());
  EXPECT_EQ(tab->refreshLabel(), QString());
  EXPECT_EQ(tab->body(), MineTab::Body::guest);
  EXPECT_EQ(tab->throttleSecondsLeft(), 0);
}

TEST_F(MineFixture, AReloadFinishedAwayFromTheTabShowsNoToast) {
  show();
  account.hold = true;
  reload(false);
  tab->setProps({.active = false, .supportConfigured = true});
  account.value->usedBytes = 70 * kGb;
  releaseAccount();
  settle();
  EXPECT_EQ(toast(), QString());
  ASSERT_TRUE(tab->accountCard());
  EXPECT_EQ(tab->accountCard()->props().display.usedBytes, 70 * kGb);
}

TEST_F(MineFixture, AFailedReloadSaysSoAndShowsTheNotice) {
  show();
  account.error = std::make_exception_ptr(XbServer("bad", 400));
  reload(false);
  EXPECT_EQ(toast(), QStringLiteral("个人信息刷新失败，请稍后重试"));
  EXPECT_EQ(tab->body(), MineTab::Body::notice);
  EXPECT_FALSE(tab->noticeShowsStale());
  EXPECT_EQ(tab->throttleSecondsLeft(), 0);
}

TEST_F(MineFixture, TheBodyFollowsTheAccountRead) {
  struct Case {
    const char* name;
    bool hold;
    std::exception_ptr error;
    bool last;
    MineTab::Body body;
    bool staleNotice;
  };
  const auto network = std::make_exception_ptr(XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed));
  const Case cases[] = {
      {"loading without a last account", true, nullptr, false, MineTab::Body::skeleton, false},
      {"loading with the last account", true, nullptr, true, MineTab::Body::staleCard, false},
      {"a network failure with the last account", false, network, true, MineTab::Body::staleCard, true},
      {"a network failure without one", false, network, false, MineTab::Body::notice, false},
      {"a refusal hides the last account", false, std::make_exception_ptr(XbServer("bad", 401)), true,
       MineTab::Body::notice, false},
      {"the account", false, nullptr, false, MineTab::Body::card, false},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    releaseAccount();
    account.hold = c.hold;
    account.error = c.error;
    const int g = container.read(authStateProvider.notifier())->session()->sessionGeneration();
    container.read(lastAccountDisplayProvider.notifier());
    container.invalidate(lastAccountDisplayProvider);
    if (c.last) container.read(lastAccountDisplayProvider.notifier())->remember(g, service, *account.value);
    container.invalidate(userProfileProvider);
    settle();
    EXPECT_EQ(tab->body(), c.body);
    if (c.body == MineTab::Body::staleCard) {
      ASSERT_TRUE(tab->accountCard());
      EXPECT_TRUE(tab->accountCard()->props().stale);
      EXPECT_EQ(tab->accountCard()->accessibleName(), QStringLiteral("上次同步的账号资料"));
      EXPECT_EQ(tab->syncNotice() != nullptr, c.staleNotice);
    }
    if (c.body == MineTab::Body::notice) {
      EXPECT_TRUE(tab->syncNotice());
    }
  }
}

TEST_F(MineFixture, TheWideLayoutStartsAt840AndLeavesOutTheSettingsRow) {
  struct Case {
    int width;
    bool wide;
  };
  for (const Case c : {Case{839, false}, Case{840, true}}) {
    SCOPED_TRACE(c.width);
    if (!tab) show({c.width, 1000});
    window.resize(c.width, 1000);
    navigator->setGeometry(window.rect());
    settle();
    EXPECT_EQ(tab->isWide(), c.wide);
    EXPECT_EQ(tab->row(QStringLiteral("设置")) != nullptr, !c.wide);
    EXPECT_TRUE(tab->row(QStringLiteral("退出登录")));
  }
}

TEST_F(MineFixture, AGuestSeesTheSignInCardAndLockedRows) {
  signedIn = false;
  show();
  EXPECT_EQ(tab->body(), MineTab::Body::guest);
  EXPECT_EQ(tab->refreshButton(), nullptr);
  EXPECT_EQ(rowNames(), (std::vector<QString>{"我的订单", "邀请返佣", "使用教程", "mine-support", "mine-site", "设置",
                                              "分享好友", "mine-about"}));
  for (const char* title : {"我的订单", "邀请返佣", "使用教程"}) {
    auto* row = dynamic_cast<XbListRow*>(tab->row(QString::fromUtf8(title)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->trailingKind(), XbListRow::Trailing::text);
    EXPECT_EQ(row->graphicsEffect(), nullptr) << "its texts stay readable";
    auto* badge = brisel::childOfType<XbIconBadge>(row);
    ASSERT_TRUE(badge);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(badge->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.45);
    click(row);
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("mine-terms")));
  click(tab->findChild<QWidget*>(QStringLiteral("mine-login")));
  EXPECT_EQ(logins, 1);
}

TEST_F(MineFixture, TheRebateBadgeShowsFromOnePercent) {
  show();
  answerRebate(0);
  auto* invite = dynamic_cast<XbListRow*>(tab->row(QStringLiteral("邀请返佣")));
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->trailingKind(), XbListRow::Trailing::chevron);
  container.invalidate(rebateRateProvider);
  settle();
  answerRebate(15);
  invite = dynamic_cast<XbListRow*>(tab->row(QStringLiteral("邀请返佣")));
  ASSERT_TRUE(invite);
  ASSERT_EQ(invite->trailingKind(), XbListRow::Trailing::component);
  EXPECT_EQ(static_cast<XbRebateBadge*>(invite->trailingPart())->text(), QStringLiteral("返 15%"));
}

TEST_F(MineFixture, ClickingRefreshReloadsAndARowOpensItsPage) {
  show();
  const int first = account.calls;
  click(tab->refreshButton());
  EXPECT_EQ(account.calls, first + 1);
  EXPECT_EQ(toast(), QStringLiteral("个人信息已安全更新"));
  click(tab->row(QStringLiteral("我的订单")));
  EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("orders")});
}

TEST_F(MineFixture, SigningOutAsksFirstAndAlwaysTakesTheProgressAway) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the clean-up fails" : "the clean-up ends");
    if (!tab) show();
    int ended = 0;
    async::Completer<void> ending;
    MineTab::Props next = {.active = true, .supportConfigured = true};
    next.endSession = [&]() -> QCoro::Task<void> {
      ++ended;
      co_await ending.future();
      if (fails) throw std::runtime_error("clean-up failed");
    };
    tab->setProps(next);
    click(tab->row(QStringLiteral("退出登录")));
    XbConfirmContent* confirm = confirmation();
    ASSERT_TRUE(confirm);
    click(confirm->cancelButton());
    EXPECT_EQ(ended, 0) << "a cancel ends nothing";

    click(tab->row(QStringLiteral("退出登录")));
    confirm = confirmation();
    ASSERT_TRUE(confirm);
    click(confirm->confirmButton());
    EXPECT_EQ(ended, 1);
    QWidget* progress = window.findChild<QWidget*>(QStringLiteral("mine-signing-out"));
    ASSERT_TRUE(progress);
    // The barrier does not close it.
    xbtest::clickAt(window, QPoint(5, 5));
    settle();
    EXPECT_TRUE(xbSheetHolds(progress));
    // A failure is not the tab's to show: it reaches the application's error reporting.
    std::vector<std::exception_ptr> reported;
    const QByteArray fatal = qgetenv("KORVEL_SOFT_ASSERT_FATAL");
    qunsetenv("KORVEL_SOFT_ASSERT_FATAL");
    UncaughtErrorHook previous = setUncaughtErrorHook([&](const std::exception_ptr& error) { reported.push_back(error); });
    ending.complete();
    settle();
    setUncaughtErrorHook(previous);
    if (!fatal.isNull()) qputenv("KORVEL_SOFT_ASSERT_FATAL", fatal);
    EXPECT_EQ(reported.size(), fails ? 1u : 0u);
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("mine-signing-out")) &&
                 xbSheetHolds(window.findChild<QWidget*>(QStringLiteral("mine-signing-out"))));
  }
}

}  // namespace
}  // namespace korvel::xboard::minetest
