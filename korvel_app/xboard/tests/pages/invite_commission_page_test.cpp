#include "korvel_app/xboard/pages/invite_commission_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <limits>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/commission_dialog_openers.h"
#include "korvel_app/xboard/pages/commission_dialogs.h"
#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/pages/commission_records_page.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/pages/invite_commission_sections.h"
#include "korvel_app/xboard/pages/share_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_share_link_row.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::invitepagetest {
namespace {

using namespace std::chrono_literals;
using detail::InviteContent;
using detail::RecordsEntry;
using Records = List<XbCommissionRecord>;

XbInviteInfo invite(std::optional<std::string> code, double commission = 12.5, double balance = 3) {
  XbInviteInfo info;
  info.code = std::move(code);
  info.registeredCount = 4;
  info.totalCommissionYuan = 88;
  info.commissionRate = 20;
  info.commissionBalanceYuan = commission;
  info.balanceYuan = balance;
  return info;
}

XbCommissionRecord record(std::int64_t id, double yuan = 1.5) {
  return XbCommissionRecord{.id = id, .amountYuan = yuan, .createdAt = *DateTime::parse("2025-04-01T10:20:00Z")};
}

Records records(int count) {
  std::vector<XbCommissionRecord> out;
  for (int i = 1; i <= count; ++i) out.push_back(record(i));
  return Records(std::move(out));
}

std::shared_ptr<const XbDomainError> timeout() {
  return std::make_shared<XbNetwork>("超时", panelkit::NetworkErrorKind::timeout);
}

// The widgets of type T inside `root` (the kit's widgets carry no meta-object of their own).
template <class T>
std::vector<T*> findAll(QWidget* root) {
  std::vector<T*> out;
  if (!root) return out;
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child)) out.push_back(typed);
  return out;
}
template <class T>
T* findOne(QWidget* root) {
  const std::vector<T*> all = findAll<T>(root);
  return all.empty() ? nullptr : all.front();
}

QString toast() {
  QWidget* shown = XbCenterToast::current();
  return shown ? shown->accessibleName() : QString();
}

struct InvitePagesFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();
  container::ProviderContainer container{
      {xboardServiceProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
       isOfflineProvider.overrideWithBuild([](container::Ref) { return false; })},
      nullptr,
      &clock};
  xbtest::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = nullptr;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    signIn("token-a");
  }
  void TearDown() override {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
    delete navigator;
    navigator = nullptr;
    settle();
    // Whatever is still waiting ends, so that no read outlives the test.
    for (auto& read : service->inviteReads)
      read.complete(XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite("END")}));
    for (auto& read : service->recordReads) read.complete(XbResult<Records>(XbSuccess<Records>{Records{}}));
    for (auto& read : service->generations) read.complete(testing::failed<std::string>(testing::serverError(500)));
    settle();
  }

  std::shared_ptr<AuthStateNotifier> session() { return container.read(authStateProvider.notifier())->session(); }
  void signIn(std::string token) {
    ASSERT_TRUE(korvel::testing::runUntilComplete(session()->establish(std::nullopt, std::move(token))));
    settle();
  }
  void signOut() {
    korvel::testing::runUntilComplete(session()->clearSession(false));
    settle();
  }
  void settle() {
    for (int i = 0; i < 6; ++i) xbtest::stepClockAndFrames(clock, frames);
  }
  template <class Page>
  Page* show(Page* page, QSize size = {560, 1200}) {
    navigator = xbtest::showInNavigator(window, page, size);
    settle();
    return page;
  }
  void answerInvite(XbInviteInfo info) {
    ASSERT_FALSE(service->inviteReads.empty());
    auto read = service->inviteReads.front();
    service->inviteReads.pop_front();
    read.complete(XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{std::move(info)}));
    settle();
  }
  void answerRecords(XbResult<Records> result) {
    ASSERT_FALSE(service->recordReads.empty());
    auto read = service->recordReads.front();
    service->recordReads.pop_front();
    read.complete(std::move(result));
    settle();
  }
  void answerRecords(Records list) { answerRecords(XbResult<Records>(XbSuccess<Records>{std::move(list)})); }
  void answerGeneration(XbResult<std::string> result) {
    ASSERT_FALSE(service->generations.empty());
    auto call = service->generations.front();
    service->generations.pop_front();
    call.complete(std::move(result));
    settle();
  }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isVisible());
    xbtest::clickAt(window, target->mapTo(&window, target->rect().center()));
    settle();
  }
  // A drag down from the top of the view, as a finger or a mouse pulls it.
  void pull(detail::CommissionReadState* view) {
    QWidget* viewport = view->scrollArea()->viewport();
    const QPoint from(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 200; dy += 10) QTest::mouseMove(viewport, from + QPoint(0, dy));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 200));
    settle();
  }
  // A click on a share link row's copy button.
  void copyLink(XbShareLinkRow* row) {
    ASSERT_TRUE(row);
    QGuiApplication::clipboard()->clear();
    const QPoint at = row->copyArea().center().toPoint();
    xbtest::clickAt(window, row->mapTo(&window, at));
    settle();
  }
  void networkBack() {
    container.read(networkRecoveryProvider.notifier())->bump();
    settle();
  }
};

// ---- the read view, on the records page ----

TEST_F(InvitePagesFixture, TheRecordsPageListsTheRecordsInTheirOrderOrItsEmptyState) {
  auto* page = show(new CommissionRecordsPage(container));
  ASSERT_TRUE(page->view()->asyncView());
  EXPECT_EQ(page->view()->asyncView()->state(), XbAsyncView::State::loading);
  answerRecords(Records{record(7, 2), record(3, 0.5), record(9, 10)});
  auto* list = findOne<XbListCard>(page->view()->content());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->dividerCount(), 2);
  const std::vector<detail::RecordRow*> rows = findAll<detail::RecordRow>(list);
  ASSERT_EQ(rows.size(), 3);
  QStringList amounts;
  for (auto* row : rows) amounts << row->amountText();
  EXPECT_EQ(amounts, (QStringList{QStringLiteral("+¥2.00"), QStringLiteral("+¥0.50"), QStringLiteral("+¥10.00")}));

  pull(page->view());
  answerRecords(Records{});
  auto* empty = page->view()->content();
  ASSERT_TRUE(dynamic_cast<XbEmptyState*>(empty));
  QStringList texts;
  for (auto* label : findAll<XbLabel>(empty)) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("暂无返佣记录")));
}

TEST_F(InvitePagesFixture, AFailedRefreshKeepsTheLastDataWithItsRetryAndAnotherLoginDropsThem) {
  auto* page = show(new CommissionRecordsPage(container));
  answerRecords(records(3));
  detail::CommissionReadState* view = page->view();
  EXPECT_FALSE(view->progressBar());
  EXPECT_FALSE(view->retryButton());

  pull(view);
  ASSERT_EQ(service->recordReads.size(), 1u);
  EXPECT_TRUE(view->progressBar()) << "the bar shows over the last data while the refresh runs";
  pull(view);
  EXPECT_EQ(service->recordReads.size(), 1u) << "a pull while the read loads starts nothing";
  answerRecords(testing::failed<Records>(testing::serverError(503)));
  ASSERT_TRUE(view->hasLastData());
  EXPECT_EQ(page->view()->lastData()->size(), 3u);
  auto* retry = dynamic_cast<brisel::TextButton*>(view->retryButton());
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text(), QStringLiteral("加载返佣记录失败，当前显示上次数据 · 重试"));
  EXPECT_FALSE(view->progressBar());

  click(retry);
  ASSERT_EQ(service->recordReads.size(), 1u) << "the retry reads again";
  answerRecords(records(4));
  EXPECT_EQ(page->view()->lastData()->size(), 4u);
  EXPECT_FALSE(view->retryButton());

  signOut();
  signIn("token-b");
  EXPECT_FALSE(view->hasLastData()) << "one login's records never show under another";
  EXPECT_TRUE(view->asyncView());
  // The reads of the signed-out moment and of the new login.
  while (!service->recordReads.empty()) answerRecords(records(2));
  ASSERT_TRUE(view->hasLastData());
  EXPECT_EQ(page->view()->lastData()->size(), 2u);
  EXPECT_FALSE(view->progressBar());
  pull(view);
  EXPECT_TRUE(view->progressBar()) << "the new login's data have their own bar";
  answerRecords(records(2));
}

TEST_F(InvitePagesFixture, TheNetworkBackDuringALoadThatTimesOutReadsOnceMore) {
  auto* page = show(new CommissionRecordsPage(container));
  networkBack();
  EXPECT_TRUE(page->view()->recheckAfterLoad());
  answerRecords(testing::failed<Records>(timeout()));
  ASSERT_EQ(service->recordReads.size(), 1u) << "one automatic read after the failed load";
  answerRecords(testing::failed<Records>(timeout()));
  EXPECT_TRUE(service->recordReads.empty()) << "and only one";

  // A final failure waits for the user, even when the network comes back.
  networkBack();
  ASSERT_EQ(service->recordReads.size(), 1u) << "a transient failure is read again on recovery";
  answerRecords(testing::failed<Records>(std::make_shared<XbBusiness>("拒绝", panelkit::BusinessErrorKind::generic)));
  networkBack();
  EXPECT_TRUE(service->recordReads.empty());
}

TEST_F(InvitePagesFixture, TheReadAfterALoadThatFailedWaitsForTheApplicationInTheForeground) {
  auto* page = show(new CommissionRecordsPage(container));
  networkBack();
  XbAppLifecycle::shared().report(XbAppLifecycle::State::background);
  answerRecords(testing::failed<Records>(timeout()));
  const bool none = service->recordReads.empty();
  XbAppLifecycle::shared().report(XbAppLifecycle::State::resumed);
  EXPECT_TRUE(none) << "nothing is read for a page in the background";
  EXPECT_FALSE(page->view()->recheckAfterLoad()) << "the look at the load's outcome was used up";
}

// ---- the invitation page ----

TEST_F(InvitePagesFixture, APullNeverCreatesACodeAndTheRetryButtonMayOnce) {
  auto* page = show(new InviteCommissionPage(container));
  // The first load of a login may create the code: the one it tries fails.
  answerInvite(invite(std::nullopt));
  ASSERT_EQ(service->generationCalls, 1);
  answerGeneration(
      testing::failed<std::string>(std::make_shared<XbBusiness>("拒绝", panelkit::BusinessErrorKind::generic)));
  ASSERT_TRUE(page->content());
  answerRecords(Records{});
  auto* card = page->content()->inviteCodeCard();
  ASSERT_FALSE(card->hasCode());
  EXPECT_EQ(card->retryText(), QStringLiteral("重新获取邀请码"));

  pull(page->view());
  answerInvite(invite(std::nullopt));
  EXPECT_EQ(service->generationCalls, 1) << "a pull-to-refresh only reads";
  if (!service->recordReads.empty()) answerRecords(Records{});

  card = page->content()->inviteCodeCard();
  click(card->retryButton());
  EXPECT_EQ(card->retryText(), QStringLiteral("正在获取邀请码…"));
  EXPECT_FALSE(card->retryButton()->isEnabled());
  answerInvite(invite(std::nullopt));
  ASSERT_EQ(service->generationCalls, 2) << "the button lets the next load create a code";
  answerGeneration(XbResult<std::string>(XbSuccess<std::string>{"NEW1"}));
  answerInvite(invite("NEW1"));
  ASSERT_TRUE(page->content()->inviteCodeCard()->hasCode());
  EXPECT_EQ(page->content()->inviteCodeCard()->tipText(), QStringLiteral("该邀请码可以无限次使用"));
}

TEST_F(InvitePagesFixture, AnUnconfirmedCreationTurnsTheButtonIntoAQueryThatCreatesNothing) {
  auto* page = show(new InviteCommissionPage(container));
  answerInvite(invite(std::nullopt));
  answerGeneration(testing::failed<std::string>(std::make_shared<XbUnconfirmed>("未确认", "generateInviteCode")));
  auto* card = page->content()->inviteCodeCard();
  EXPECT_EQ(card->retryText(), QStringLiteral("生成结果未确认，查询邀请码"));
  click(card->retryButton());
  answerInvite(invite(std::nullopt));
  EXPECT_EQ(service->generationCalls, 1);
}

TEST_F(InvitePagesFixture, TheCopyButtonPutsTheCodeOnTheClipboard) {
  auto* page = show(new InviteCommissionPage(container));
  answerInvite(invite("ABCD2025"));
  answerRecords(Records{});
  auto* card = page->content()->inviteCodeCard();
  ASSERT_TRUE(card->hasCode());
  EXPECT_FALSE(card->retryButton());
  QGuiApplication::clipboard()->clear();
  click(card->copyButton());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD2025"));
  EXPECT_EQ(toast(), QStringLiteral("邀请码已复制"));
  EXPECT_FALSE(card->copying());
}

TEST_F(InvitePagesFixture, TheSectionsStandInOneColumnTo759AndInTwoFrom760) {
  auto* page = show(new InviteCommissionPage(container), {1100, 1200});
  answerInvite(invite("ABCD"));
  answerRecords(Records{});
  InviteContent* content = page->content();
  ASSERT_TRUE(content);
  for (const int width : {759, 760, 759}) {
    content->setFixedWidth(width);
    settle();
    const bool wide = width >= 760;
    EXPECT_EQ(content->isWide(), wide) << width;
    const QWidget* balance = reinterpret_cast<QWidget*>(content->balanceCard());
    const QWidget* code = reinterpret_cast<QWidget*>(content->inviteCodeCard());
    if (wide) {
      EXPECT_GT(code->x(), balance->x() + balance->width()) << "the code card stands in the right column";
      EXPECT_LT(code->y(), balance->y() + balance->height());
    } else {
      EXPECT_EQ(code->x(), balance->x());
      EXPECT_GT(code->y(), balance->y());
    }
  }
}

TEST_F(InvitePagesFixture, TheRecordsEntryCountsOnlyAVerifiedList) {
  struct Case {
    const char* what;
    Records list;
    std::optional<QString> expected;
  } cases[] = {
      {"fifty", records(50), QStringLiteral("至少 50 条")},
      {"forty-nine", records(49), QStringLiteral("共 49 条")},
      {"one", records(1), QStringLiteral("共 1 条")},
      {"empty", Records{}, std::nullopt},
      {"a repeated id", Records{record(1), record(2), record(1)}, std::nullopt},
      {"an id of 0", Records{record(0)}, std::nullopt},
      {"a negative id", Records{record(-3)}, std::nullopt},
      {"an amount of 0", Records{record(1, 0)}, std::nullopt},
      {"a negative amount", Records{record(1, -1)}, std::nullopt},
      {"no number", Records{record(1, std::numeric_limits<double>::quiet_NaN())}, std::nullopt},
      {"infinite", Records{record(1, std::numeric_limits<double>::infinity())}, std::nullopt},
  };
  for (const Case& one : cases) {
    const std::optional<std::size_t> count = RecordsEntry::verifiedRecordCount(one.list);
    EXPECT_EQ(count ? std::optional(RecordsEntry::countText(*count)) : std::nullopt, one.expected) << one.what;
  }

  auto* page = show(new InviteCommissionPage(container));
  answerInvite(invite("ABCD"));
  RecordsEntry* entry = page->content()->recordsEntry();
  EXPECT_FALSE(entry->shownCount()) << "nothing while the records load";
  answerRecords(records(3));
  EXPECT_EQ(entry->shownCount(), QStringLiteral("共 3 条"));
  auto* count = entry->findChild<QWidget*>(QStringLiteral("invite-records-count"));
  ASSERT_TRUE(count);
  EXPECT_TRUE(count->isVisible());

  click(entry->row());
  ASSERT_TRUE(navigator->currentPage());
  EXPECT_TRUE(findOne<CommissionRecordsPage>(navigator->currentPage())) << "the row opens the records";
}

TEST_F(InvitePagesFixture, APullAlsoReadsTheShareLinksAndTheRecordsAgain) {
  container.read(bootstrapReadyProvider.notifier())->set(true);
  service->shareLink = XbShareLink{true, "https://a.example/dl", ""};
  auto* page = show(new InviteCommissionPage(container));
  answerInvite(invite("ABCD"));
  answerRecords(records(2));
  ASSERT_TRUE(page->content()->shareLinks()->card());
  EXPECT_EQ(service->shareLinkCalls, 1);
  pull(page->view());
  EXPECT_EQ(service->recordReads.size(), 1u) << "the records are read again";
  answerInvite(invite("ABCD"));
  answerRecords(records(2));
  // The link comes from the five-minute cache, so the count stays; the section still shows it.
  ASSERT_TRUE(page->content()->shareLinks()->card());
  EXPECT_EQ(page->content()->shareLinks()->card()->rows().size(), 1u);
}

TEST_F(InvitePagesFixture, TheShareLinksSectionWaitsForThePanelAndTakesNoRoomWithoutALink) {
  auto* page = show(new InviteCommissionPage(container));
  answerInvite(invite("ABCD"));
  answerRecords(Records{});
  auto* section = page->content()->shareLinks();
  EXPECT_TRUE(section->preparingLine()) << "the panel connection is not ready";
  EXPECT_FALSE(section->card());

  container.read(bootstrapReadyProvider.notifier())->set(true);
  service->shareLink = XbShareLink{false, "", ""};
  settle();
  EXPECT_FALSE(section->isVisible()) << "a service without a link: no section at all";

  service->shareLink.reset();
  container.invalidate(shareLinkProvider);
  settle();
  EXPECT_TRUE(section->isVisible());
  ASSERT_TRUE(section->retryButton());
  service->shareLink = XbShareLink{true, "https://a.example/dl", "https://b.example/dl"};
  click(section->retryButton());
  ASSERT_TRUE(section->card());
  EXPECT_EQ(section->card()->rows().size(), 2u);
  copyLink(section->card()->rows().back());
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            shareLinkCopyText(QStringLiteral("https://b.example/dl"), QStringLiteral("ABCD")))
      << "the invitation page's links carry the invite code";
}

TEST_F(InvitePagesFixture, TheBalanceCardOpensOneWithdrawalDialogAndTheReviewWhileALoginIsPending) {
  auto* page = show(new InviteCommissionPage(container));
  answerInvite(invite("ABCD", 250, 3));
  answerRecords(Records{});
  auto* balance = page->content()->balanceCard();
  const auto withdrawals = [&] { return findAll<WithdrawCommissionDialog>(&window).size(); };

  click(balance->withdrawButton());
  ASSERT_EQ(withdrawals(), 1u);
  EXPECT_TRUE(commissionWithdrawalOpen(page));
  openCommissionWithdrawal(page, container);
  settle();
  EXPECT_EQ(withdrawals(), 1u) << "a second opening on the same navigator changes nothing";
  ASSERT_TRUE(closeXbSheet(findOne<WithdrawCommissionDialog>(&window)));
  settle();
  EXPECT_FALSE(commissionWithdrawalOpen(page));
  EXPECT_EQ(withdrawals(), 0u);
  // What the closed dialog's checks still wait for ends here.
  for (auto& read : service->inviteReads)
    read.complete(XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite("ABCD")}));
  service->inviteReads.clear();
  settle();

  // While a commission write holds the slot, neither button opens anything.
  const std::shared_ptr<CommissionSession> session = container.read(commissionSessionProvider);
  ASSERT_TRUE(session->tryBeginWrite());
  click(balance->transferButton());
  openCommissionWithdrawal(page, container);
  settle();
  EXPECT_FALSE(xbOpenSheetIn(&window));
  session->endWrite();

  // An unconfirmed transfer earlier in the login: both open the review instead of their forms.
  session->markUnconfirmed("划转", 4000);
  click(balance->transferButton());
  ASSERT_TRUE(findOne<CommissionPendingReview>(&window));
  EXPECT_FALSE(findOne<detail::TransferDialog>(&window));
  closeXbSheet(findOne<CommissionPendingReview>(&window));
  settle();
  openCommissionWithdrawal(page, container);
  settle();
  ASSERT_TRUE(findOne<CommissionPendingReview>(&window));
  EXPECT_FALSE(findOne<WithdrawCommissionDialog>(&window));
  closeXbSheet(findOne<CommissionPendingReview>(&window));
  settle();

  signOut();
  openCommissionTransfer(page, container, invite("ABCD"));
  settle();
  EXPECT_FALSE(xbOpenSheetIn(&window)) << "signed out: nothing opens";
}

// ---- the share page ----

TEST_F(InvitePagesFixture, TheSharePageShowsTheLinkOrSaysThereIsNone) {
  auto* page = show(new ShareFriendPage(container), {700, 900});
  EXPECT_TRUE(page->preparing()) << "before the panel connection is ready";
  EXPECT_FALSE(page->view());

  container.read(bootstrapReadyProvider.notifier())->set(true);
  service->shareLink = XbShareLink{true, "https://a.example/dl", "https://b.example/dl"};
  container.invalidate(shareLinkProvider);
  settle();
  ASSERT_TRUE(page->view());
  ASSERT_TRUE(page->view()->content());
  auto* card = findOne<XbShareLinksCard>(page->view()->content());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->rows().size(), 2u);
  EXPECT_LE(card->width(), 440);
  copyLink(card->rows().front());
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            shareLinkCopyText(QStringLiteral("https://a.example/dl"), std::nullopt))
      << "the share page copies no invite code";

  service->shareLink = XbShareLink{false, "", ""};
  pull(page->view());
  EXPECT_TRUE(page->view()->content()->findChild<QWidget*>(QStringLiteral("share-none-wide")));
  window.resize(599, 900);
  navigator->setGeometry(window.rect());
  settle();
  EXPECT_TRUE(page->view()->content()->findChild<QWidget*>(QStringLiteral("share-none-narrow")));
  EXPECT_FALSE(page->view()->content()->findChild<QWidget*>(QStringLiteral("share-none-wide")));
}

}  // namespace
}  // namespace korvel::xboard::invitepagetest
