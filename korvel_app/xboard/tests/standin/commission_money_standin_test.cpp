// The commission dialogs over the real panel service and the stand-in panel, signed in, driven by
// real input: a transfer moves the stand-in's balances, a balance lowered behind the page sends
// nothing, a withdrawal with both conditions met is applied for, and one whose answer is lost
// ends in the review until the next login.

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonObject>
#include <QTest>
#include <cmath>

#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/commission_dialogs.h"
#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/tests/standin/signed_in_container.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;
using outside::panel::Fault;

constexpr const char* kTransfer = "POST /api/v1/user/transfer";
constexpr const char* kWithdraw = "POST /api/v1/user/ticket/withdraw";

QString q(const char* text) { return QString::fromUtf8(text); }

struct CommissionStandIn : panelkit::testing::SignedInPanelTest {
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  QWidget* root = nullptr;

  void SetUp() override {
    SignedInPanelTest::SetUp();
    container = testing::signedInContainer(
        *sdk, clock, tokens, {isOfflineProvider.overrideWithBuild([](container::Ref) { return false; })});
    frames.frames.setReducedMotion(true);
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    root = new QWidget;
    xbtest::showInNavigator(*window, root, {1000, 900});
    step();
  }
  void TearDown() override {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    container.reset();
    SignedInPanelTest::TearDown();
  }
  outside::panel::Purse& purse() { return server->money().purse(QString::fromLatin1(kEmail)); }
  std::shared_ptr<XboardService> service() { return container->read(xboardServiceProvider); }
  std::shared_ptr<CommissionSession> session() { return container->read(commissionSessionProvider); }
  void step() { xbtest::stepClockAndFrames(clock, frames); }
  bool waitFor(const std::function<bool()>& done) { return xbtest::stepUntil(clock, frames, done); }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(*window, target->mapTo(window.get(), target->rect().center()));
    step();
  }
  void type(brisel::TextField* field, const QString& text) {
    field->input()->setFocus();
    QTest::keyClick(field->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->input(), Qt::Key_Delete);
    QTest::keyClicks(field->input(), text);
    step();
  }
  template <class W>
  W* open(std::function<W*()> make) {
    W* made = nullptr;
    async::detach([](QWidget* context, std::function<QWidget*()> builder) -> QCoro::Task<void> {
      co_await showXbDialog(context, builder, kXbDefaultBrand, false);
    }(root, [&made, make]() -> QWidget* {
      made = make();
      return made;
    }));
    step();
    return made;
  }
  // The invitation page's figures, as the page read them.
  XbInviteInfo shownFigures() {
    const XbResult<XbInviteInfo> read = runUntilComplete(service()->getInviteInfo({}));
    EXPECT_TRUE(read.isSuccess());
    return read.isSuccess() ? read.value() : XbInviteInfo{};
  }
  detail::TransferDialog* openTransfer() {
    const XbInviteInfo figures = shownFigures();
    return open<detail::TransferDialog>([this, figures] {
      return static_cast<detail::TransferDialog*>(makeTransferDialog(*container, figures, service(), session()));
    });
  }
  WithdrawCommissionDialog* openWithdrawal() {
    return open<WithdrawCommissionDialog>(
        [this] { return new WithdrawCommissionDialog(*container, service(), xbSessionRevision(*container)); });
  }
  bool dialogOpen() { return xbOpenSheetIn(window.get()).has_value(); }
  // Signed in again, as the sign-in sheet does it: a new session of the account, bound anew.
  void freshLogin() {
    newSession();
    const std::shared_ptr<AuthStateNotifier> auth = container->read(authStateProvider.notifier())->session();
    ASSERT_TRUE(runUntilComplete(auth->establish()));
    step();
  }
  void bookings(int count) {
    for (int i = 1; i <= count; ++i)
      purse().commissions.push_back(QJsonObject{{"id", i}, {"order_amount", 19900}, {"get_amount", 1990},
                                                {"created_at", 1767225600 + i}});
  }
};

TEST_F(CommissionStandIn, ATransferOfFortyMovesTheStandInsBalances) {
  purse().commissionBalance = 5000;
  purse().balance = 800;
  detail::TransferDialog* dialog = openTransfer();
  ASSERT_TRUE(dialog);
  type(dialog->amountField(), q("40"));
  click(dialog->confirmButton());
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  EXPECT_EQ(purse().commissionBalance, 1000);
  EXPECT_EQ(purse().balance, 4800);
  EXPECT_EQ(sentTo(kTransfer), 1u);
  EXPECT_EQ(lastBody(), R"({"transfer_amount":4000})");
  const XbInviteInfo after = shownFigures();
  EXPECT_EQ(after.commissionBalanceYuan, 10.0);
  EXPECT_EQ(after.balanceYuan, 48.0);
}

TEST_F(CommissionStandIn, ABalanceLoweredBehindThePageSendsNoTransfer) {
  purse().commissionBalance = 5000;
  detail::TransferDialog* dialog = openTransfer();
  ASSERT_TRUE(dialog);
  purse().commissionBalance = 3000;
  type(dialog->amountField(), q("40"));
  click(dialog->confirmButton());
  ASSERT_TRUE(waitFor([&] { return !dialog->busy(); }));
  EXPECT_EQ(dialog->statusText(), q("最新佣金余额不足，未提交划转。"));
  EXPECT_EQ(sentTo(kTransfer), 0u);
  EXPECT_EQ(purse().commissionBalance, 3000);
}

TEST_F(CommissionStandIn, AWithdrawalWithBothConditionsMetIsAppliedFor) {
  purse().commissionBalance = 20000;
  bookings(10);
  WithdrawCommissionDialog* dialog = openWithdrawal();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(waitFor([&] { return dialog->summaryText() == q("两项条件均已满足。"); }));
  EXPECT_EQ(dialog->countRowStatus(), q("至少 10 次 · 已达标"));
  click(dialog->actions()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return !dialog->methodsLoading() && !dialog->methods().isEmpty(); }));
  EXPECT_EQ(dialog->methods(), QStringList({q("支付宝"), q("USDT")})) << "the blank and the repeat are dropped";
  click(dialog->methodChooser());
  brisel::PopupMenu* menu = nullptr;
  ASSERT_TRUE(waitFor([&] {
    brisel::AnchoredPopup* popup = dialog->methodPopup();
    menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
    return menu && !menu->platter();
  }));
  ASSERT_TRUE(screens::pickMenuRow(menu, q("USDT")));
  ASSERT_TRUE(waitFor([&] { return dialog->selectedMethod() == q("USDT"); }));
  type(dialog->accountField(), q("T-wallet"));
  click(dialog->confirmBox()->region());
  click(dialog->actions()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));
  ASSERT_EQ(purse().withdrawals.size(), 1u);
  EXPECT_EQ(purse().withdrawals[0].method, q("USDT"));
  EXPECT_EQ(purse().withdrawals[0].account, q("T-wallet"));
  EXPECT_EQ(purse().withdrawals[0].amount, 20000);
  EXPECT_FALSE(session()->pendingLabel());
}

// A fresh login first; its withdrawal takes effect and its answer is lost with the connection.
TEST_F(CommissionStandIn, AWithdrawalWhoseAnswerIsLostEndsInTheReviewUntilTheNextLogin) {
  freshLogin();
  const std::shared_ptr<CommissionSession> first = session();
  purse().commissionBalance = 25000;
  bookings(12);
  server->addFaults(QString::fromLatin1(kWithdraw), {Fault::dropped()});
  WithdrawCommissionDialog* dialog = openWithdrawal();
  ASSERT_TRUE(waitFor([&] { return dialog->conditionsMet(); }));
  click(dialog->actions()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return !dialog->methods().isEmpty(); }));
  dialog->chooseMethod(q("支付宝"));
  type(dialog->accountField(), q("alipay@example.org"));
  click(dialog->confirmBox()->region());
  click(dialog->actions()->confirmButton());
  ASSERT_TRUE(waitFor([&] { return dialog->review() && dialog->review()->isVisible(); }));
  EXPECT_TRUE(dialog->review()->text().startsWith(q("提现申请结果尚未确认，金额 ¥250.00。")));
  EXPECT_EQ(sentTo(kWithdraw), 1u);
  EXPECT_EQ(purse().withdrawals.size(), 1u) << "applied on the panel";
  click(dialog->review()->closeButton());
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));

  detail::TransferDialog* transfer = openTransfer();
  ASSERT_TRUE(transfer);
  EXPECT_FALSE(transfer->form());
  click(transfer->review()->closeButton());
  ASSERT_TRUE(waitFor([&] { return !dialogOpen(); }));

  EXPECT_EQ(first->pendingLabel(), std::optional<std::string>("提现申请"));
  freshLogin();
  EXPECT_NE(session(), first);
  EXPECT_FALSE(session()->pendingLabel());
  transfer = openTransfer();
  ASSERT_TRUE(transfer);
  EXPECT_TRUE(transfer->form());
  EXPECT_EQ(sentTo(kWithdraw), 1u) << "never sent again";
}

// The service sends whole cents, and nothing for an amount the amount rule refuses.
TEST_F(CommissionStandIn, TheServiceSendsTheTransferInCents) {
  purse().commissionBalance = 100;
  for (const double refused : {1.234, 0.0, -1.0, std::nan("")}) {
    const XbResult<bool> answer = runUntilComplete(service()->transferCommissionToBalance(refused));
    ASSERT_FALSE(answer.isSuccess()) << refused;
    EXPECT_EQ(answer.error().kind(), XbErrorKind::business);
    EXPECT_EQ(answer.error().userMessage(), "请输入有效的划转金额，最多两位小数");
  }
  EXPECT_EQ(sentTo(kTransfer), 0u);
  const XbResult<bool> moved = runUntilComplete(service()->transferCommissionToBalance(0.1));
  ASSERT_TRUE(moved.isSuccess());
  EXPECT_EQ(lastBody(), R"({"transfer_amount":10})");
  EXPECT_EQ(purse().commissionBalance, 90);
  // Answered without confirmation: unconfirmed, and read back, never sent again.
  server->money().script.unconfirmedTransfers = 1;
  const XbResult<bool> unsure = runUntilComplete(service()->transferCommissionToBalance(0.5));
  ASSERT_FALSE(unsure.isSuccess());
  EXPECT_EQ(unsure.error().kind(), XbErrorKind::unconfirmed);
  EXPECT_EQ(sentTo(kTransfer), 2u);
}

}  // namespace
}  // namespace korvel::xboard
