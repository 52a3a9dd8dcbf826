// The home screen's sync notice: its texts for each state of the two reads, and its refresh
// action under real clicks over reads that fail on demand.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVBoxLayout>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_home_sync_notice.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"

namespace korvel::xboard {
namespace {

TEST(HomeSyncNoticeContent, NamesWhatFailedAndOffersARefreshThatCanRun) {
  const QString none;
  const struct Case {
    const char* name;
    XbSyncNoticeInputs in;
    const char* title;  // null: nothing shown
    const char* message;
    const char* action;
    bool enabled;
  } cases[] = {
      {"nothing failed", {}, nullptr, "", "", false},
      {"reads running, nothing failed", {.accountLoading = true, .noticesLoading = true, .offline = true}, nullptr, "",
       "", false},
      {"account", {.accountFailed = true}, "账号资料暂未更新", "未能同步，可稍后刷新", "刷新", true},
      {"notices", {.noticesFailed = true}, "公告暂未更新", "未能同步，可稍后刷新", "刷新", true},
      {"both", {.accountFailed = true, .noticesFailed = true}, "资料暂未更新", "账号资料和公告未能同步", "刷新", true},
      {"notices offline", {.noticesFailed = true, .offline = true}, "公告暂未更新", "请连接网络后刷新", "刷新", false},
      {"both offline", {.accountFailed = true, .noticesFailed = true, .offline = true}, "资料暂未更新",
       "请连接网络后刷新", "刷新", false},
      {"failed account read again", {.accountFailed = true, .accountLoading = true}, "账号资料暂未更新",
       "未能同步，可稍后刷新", "刷新中", false},
      {"failed notices read again", {.accountFailed = true, .noticesFailed = true, .noticesLoading = true},
       "资料暂未更新", "账号资料和公告未能同步", "刷新中", false},
      // A first account read that runs is no refresh of a failure.
      {"account loading, notices failed", {.accountLoading = true, .noticesFailed = true}, "公告暂未更新",
       "未能同步，可稍后刷新", "刷新", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<XbSyncNoticeContent> content = homeSyncNoticeContent(c.in);
    if (!c.title) {
      EXPECT_EQ(content, std::nullopt);
      continue;
    }
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, (XbSyncNoticeContent{QString::fromUtf8(c.title), QString::fromUtf8(c.message),
                                             QString::fromUtf8(c.action), c.enabled}));
  }
}

// Each read fails while its flag is set; a gate holds the next read open.
struct SyncNoticeFixture : ::testing::Test {
  bool accountFails = true;
  bool noticesFail = false;
  std::optional<async::Completer<void>> accountGate;
  int accountReads = 0;
  int noticeReads = 0;

  container::ProviderContainer container{
      {userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
         ++accountReads;
         if (accountGate) {
           async::Completer<void> gate = *accountGate;
           co_await gate;
         }
         if (accountFails) throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
         co_return XbDomainSubscription{};
       }),
       noticeStateProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<std::shared_ptr<const XbNoticeState>> {
         ++noticeReads;
         if (noticesFail) throw XbServer("down", 503);
         co_return std::make_shared<const XbNoticeState>();
       })}};
  xbtest::PanelWindow w{{500, 300}};
  XbHomeSyncNotice* notice = nullptr;

  void SetUp() override {
    // The notice joins its column after it was made, as a tab places it.
    auto* holder = new QWidget(w.page);
    holder->setGeometry(0, 0, 480, 200);
    auto* column = new QVBoxLayout(holder);
    notice = new XbHomeSyncNotice(container, false);
    column->addWidget(notice);
    column->addStretch(1);
    holder->show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }
  QString title() const { return notice->content() ? notice->content()->title : QString(); }
  void clickCard() {
    ASSERT_NE(notice->card(), nullptr);
    XbPlanNoticeCard* card = notice->card();
    xbtest::clickAt(w.window, card->mapTo(&w.window, card->box().center().toPoint()));
    settle();
  }
};

TEST_F(SyncNoticeFixture, ARefreshReadsOnlyWhatFailedAndTheNoticeGoesOnceItSucceeds) {
  ASSERT_EQ(title(), QStringLiteral("账号资料暂未更新"));
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(accountReads, 1);
  EXPECT_EQ(noticeReads, 1);

  accountGate = async::Completer<void>{};
  clickCard();
  EXPECT_EQ(accountReads, 2);
  EXPECT_EQ(noticeReads, 1) << "the notices did not fail";
  EXPECT_EQ(notice->content()->actionLabel, QStringLiteral("刷新中"));
  clickCard();
  EXPECT_EQ(accountReads, 2) << "no second read while one runs";

  accountFails = false;
  accountGate->complete();
  settle();
  EXPECT_EQ(notice->content(), std::nullopt);
  EXPECT_EQ(notice->card(), nullptr);
  EXPECT_FALSE(notice->isVisible());
}

TEST_F(SyncNoticeFixture, OfflineTheActionIsDisabledAndOnlineItReadsBothFailures) {
  noticesFail = true;
  container.invalidate(noticeStateProvider);
  container.read(interfaceUnavailableProvider.notifier())->set(true);
  settle();
  ASSERT_EQ(title(), QStringLiteral("资料暂未更新"));
  EXPECT_EQ(notice->content()->message, QStringLiteral("请连接网络后刷新"));
  const int accountBefore = accountReads;
  const int noticesBefore = noticeReads;
  clickCard();
  EXPECT_EQ(accountReads, accountBefore);
  EXPECT_EQ(noticeReads, noticesBefore);

  container.read(interfaceUnavailableProvider.notifier())->set(false);
  settle();
  EXPECT_EQ(notice->content()->message, QStringLiteral("账号资料和公告未能同步"));
  accountFails = false;
  clickCard();
  EXPECT_EQ(accountReads, accountBefore + 1);
  EXPECT_EQ(noticeReads, noticesBefore + 1);
  EXPECT_EQ(title(), QStringLiteral("公告暂未更新"));
  EXPECT_TRUE(notice->isVisible());
}

}  // namespace
}  // namespace korvel::xboard
