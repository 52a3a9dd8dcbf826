#include "korvel_app/xboard/pages/commission_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "korvel_app/xboard/models/xb_domain_types.h"

#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/xboard/tests/pages/commission_fixture.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"

namespace korvel::xboard::commissiontest {
namespace {

using detail::TransferDialog;

struct TransferFixture : CommissionFixture {
  TransferDialog* dialog = nullptr;
  void openTransfer(XbInviteInfo shown) {
    dialog = open<TransferDialog>([this, shown] {
      return static_cast<TransferDialog*>(makeTransferDialog(container, shown, service, session()));
    });
    ASSERT_NE(dialog, nullptr);
  }
};

TEST_F(TransferFixture, ATransferChecksTheFreshBalanceThenSendsCents) {
  openTransfer(invite(50));
  EXPECT_EQ(dialog->amountField()->text(), q("50.00"));
  type(dialog->amountField(), q("40"));
  click(dialog->confirmButton());
  EXPECT_TRUE(dialog->busy());
  EXPECT_EQ(dialog->statusText(), q("正在核对最新余额…"));
  answerInvite(ok(invite(50)));
  ASSERT_EQ(transferAmounts.size(), 1u);
  EXPECT_EQ(transferAmounts[0], 40.0);
  answer(transfers, ok(true));
  EXPECT_EQ(toast(), q("划转成功，已转入账户余额"));
  EXPECT_FALSE(xbOpenSheetIn(&window));
  EXPECT_FALSE(session()->writeInFlight());
}


TEST_F(TransferFixture, AllFillsTheWholeBalanceWithTwoDecimals) {
  openTransfer(invite(0.1));
  type(dialog->amountField(), q("0.05"));
  click(dialog->allButton());
  EXPECT_EQ(dialog->amountField()->text(), q("0.10"));
  click(dialog->confirmButton());
  answerInvite(ok(invite(0.1)));
  ASSERT_EQ(transferAmounts.size(), 1u);
  EXPECT_EQ(yuanToCents(transferAmounts[0]), 10);
  answer(transfers, ok(true));
}

// Refused before anything is read or sent: the form stays as it was.
TEST_F(TransferFixture, AnAmountTheRuleOrThePageRefusesIsNeverChecked) {
  struct Case {
    const char* typed;
    const char* toast;
  };
  const Case cases[] = {
      {"", "请输入有效的划转金额，最多两位小数"},       {"0", "请输入有效的划转金额，最多两位小数"},
      {"0.00", "请输入有效的划转金额，最多两位小数"},   {"1.234", "请输入有效的划转金额，最多两位小数"},
      {"-1", "请输入有效的划转金额，最多两位小数"},     {"abc", "请输入有效的划转金额，最多两位小数"},
      // 2^53 - 1 cents parse, but cents / 100 does not read back as the same cents.
      {"90071992547409.91", "请输入有效的划转金额，最多两位小数"},
      {"50.01", "划转金额不能超过佣金余额"},             {"60", "划转金额不能超过佣金余额"},
  };
  openTransfer(invite(50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    if (QWidget* shown = XbCenterToast::current()) delete shown;
    type(dialog->amountField(), q(c.typed));
    click(dialog->confirmButton());
    EXPECT_EQ(toast(), q(c.toast));
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(dialog->statusText(), QString());
  }
  EXPECT_TRUE(service->inviteReads.empty());
  EXPECT_TRUE(transferAmounts.empty());
  EXPECT_FALSE(session()->writeInFlight());
  // Spaces around a valid amount are no fault.
  type(dialog->amountField(), q("  12.5  "));
  click(dialog->confirmButton());
  answerInvite(ok(invite(50)));
  ASSERT_EQ(transferAmounts.size(), 1u);
  EXPECT_EQ(yuanToCents(transferAmounts[0]), 1250);
  answer(transfers, ok(true));
}

TEST_F(TransferFixture, NothingIsSentWhenTheFreshBalanceIsLowerOrUnreadable) {
  struct Case {
    const char* what;
    XbResult<XbInviteInfo> fresh;
    const char* status;
  };
  const Case cases[] = {
      {"lower now", ok(invite(30)), "最新佣金余额不足，未提交划转。"},
      {"unreadable", failure<XbInviteInfo>(serverDown()), "暂时无法核实最新余额，未提交划转。"},
      {"not a number", ok(invite(std::nan(""))), "暂时无法核实最新余额，未提交划转。"},
  };
  openTransfer(invite(50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    type(dialog->amountField(), q("40"));
    click(dialog->confirmButton());
    answerInvite(c.fresh);
    EXPECT_EQ(dialog->statusText(), q(c.status));
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->form());
    EXPECT_FALSE(session()->writeInFlight());
  }
  EXPECT_TRUE(transferAmounts.empty());
  EXPECT_FALSE(session()->pendingLabel());
}

TEST_F(TransferFixture, TwoQuickPressesMakeOneRequestAndTheDialogStaysOpenWhileBusy) {
  openTransfer(invite(50));
  type(dialog->amountField(), q("40"));
  click(dialog->confirmButton());
  click(dialog->confirmButton());
  EXPECT_EQ(service->inviteReads.size(), 1u);
  EXPECT_EQ(dialog->confirmButton()->look(), XbGradientAction::Look::busy);
  answerInvite(ok(invite(50)));
  click(dialog->confirmButton());
  EXPECT_EQ(transferAmounts.size(), 1u);
  EXPECT_EQ(dialog->statusText(), q("正在提交并核对结果，请勿重复操作。"));
  // Neither Escape nor "取消" closes it while the transfer runs.
  QTest::keyClick(dialog, Qt::Key_Escape);
  click(dialog->cancelButton());
  settle();
  EXPECT_TRUE(xbOpenSheetIn(&window));
  answer(transfers, failure<bool>(refusedBy("Insufficient commission balance")));
  EXPECT_EQ(transferAmounts.size(), 1u);
  EXPECT_EQ(dialog->statusText(), q("Insufficient commission balance"));
  EXPECT_TRUE(dialog->form()) << "a refusal keeps the form";
  EXPECT_FALSE(session()->pendingLabel());
  QTest::keyClick(dialog->amountField()->input(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(xbOpenSheetIn(&window));
}

// The request left and its answer was lost, or came without confirmation: the review takes the
// form's place, and both balance-card dialogs show it until a new login.
TEST_F(TransferFixture, AnOutcomeThePanelDidNotConfirmMakesTheLoginPending) {
  struct Case {
    const char* what;
    std::function<void(TransferFixture&)> end;
  };
  const Case cases[] = {
      {"connection dropped", [](TransferFixture& f) { f.answer(f.transfers, failure<bool>(std::make_shared<XbNetwork>(
                                                                               "断开", panelkit::NetworkErrorKind::connectionFailed))); }},
      {"unconfirmed", [](TransferFixture& f) { f.answer(f.transfers, failure<bool>(unconfirmed())); }},
      {"server failure", [](TransferFixture& f) { f.answer(f.transfers, failure<bool>(serverDown(502))); }},
      {"thrown after sending", [](TransferFixture& f) {
         f.transfers.front().answer.completeError(std::make_exception_ptr(std::runtime_error("lost")));
         f.transfers.pop_front();
         f.settle();
       }},
  };
  int login = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signIn("token-" + std::to_string(++login));
    openTransfer(invite(50));
    type(dialog->amountField(), q("40"));
    click(dialog->confirmButton());
    answerInvite(ok(invite(50)));
    ASSERT_EQ(transfers.size(), 1u);
    c.end(*this);
    EXPECT_EQ(session()->pendingLabel(), std::optional<std::string>("划转"));
    EXPECT_EQ(session()->pendingCents(), 4000);
    EXPECT_FALSE(session()->writeInFlight());
    EXPECT_FALSE(dialog->form());
    ASSERT_TRUE(dialog->review());
    EXPECT_TRUE(dialog->review()->isVisible());
    EXPECT_TRUE(dialog->review()->text().startsWith(q("划转结果尚未确认，金额 ¥40.00。")));
    click(dialog->review()->closeButton());

    // Both dialogs of the balance card open on the review from now on.
    auto* again = open<TransferDialog>(
        [this] { return static_cast<TransferDialog*>(makeTransferDialog(container, invite(50), service, session())); });
    EXPECT_FALSE(again->form());
    click(again->review()->closeButton());
    auto* withdrawal = open<WithdrawCommissionDialog>(
        [this] { return new WithdrawCommissionDialog(container, service, xbSessionRevision(container)); });
    ASSERT_TRUE(withdrawal->review());
    EXPECT_TRUE(withdrawal->review()->isVisible());
    EXPECT_TRUE(countReads.empty()) << "no condition check while pending";
    click(withdrawal->review()->closeButton());
    EXPECT_EQ(transferAmounts.size(), 1u) << "never sent again";
    transferAmounts.clear();
    signOut();
  }
  // A new login starts without a pending operation.
  signIn("token-fresh");
  openTransfer(invite(50));
  EXPECT_TRUE(dialog->form());
}


TEST_F(TransferFixture, ALogoutWhileTheFreshBalanceIsReadSendsNothing) {
  openTransfer(invite(50));
  type(dialog->amountField(), q("40"));
  click(dialog->confirmButton());
  ASSERT_EQ(service->inviteReads.size(), 1u);
  const std::shared_ptr<CommissionSession> own = session();
  signOut();
  EXPECT_FALSE(dialog->form());
  ASSERT_TRUE(dialog->review());
  EXPECT_EQ(dialog->review()->text(), q("账号已变化，请关闭。"));
  answerInvite(ok(invite(50)));
  EXPECT_TRUE(transferAmounts.empty());
  EXPECT_FALSE(own->writeInFlight());
  EXPECT_FALSE(own->pendingLabel());
}

struct WithdrawFixture : CommissionFixture {
  WithdrawCommissionDialog* dialog = nullptr;
  void openWithdrawal() {
    dialog = open<WithdrawCommissionDialog>([this] {
      return new WithdrawCommissionDialog(container, service, xbSessionRevision(container),
                                          {.recovery = &recovery, .lifecycle = &lifecycle});
    });
    ASSERT_NE(dialog, nullptr);
  }
  XbGradientAction* primary() { return dialog->actions() ? dialog->actions()->confirmButton() : nullptr; }
  // Both checks answered.
  void conditions(XbResult<XbInviteInfo> amount, XbResult<std::int64_t> count) {
    answerInvite(std::move(amount));
    answer(countReads, std::move(count));
  }
  void reachForm(std::vector<std::string> methods = {"支付宝", "USDT"}) {
    openWithdrawal();
    conditions(ok(invite(200)), ok<std::int64_t>(10));
    click(primary());
    ASSERT_TRUE(dialog->formStage());
    answer(methodReads, ok(List<std::string>(std::move(methods))));
  }
  void pick(const QString& method) {
    click(dialog->methodChooser());
    brisel::PopupMenu* menu = nullptr;
    ASSERT_TRUE(korvel::testing::processEventsUntil(
        [&] {
          settle();
          brisel::AnchoredPopup* popup = dialog->methodPopup();
          menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
          return menu && !menu->platter();
        },
        korvel::testing::kSafetyTimeout));
    ASSERT_TRUE(screens::pickMenuRow(menu, method));
    settle();
    ASSERT_TRUE(korvel::testing::processEventsUntil(
        [&] {
          settle();
          return dialog->selectedMethod() == method;
        },
        korvel::testing::kSafetyTimeout));
  }
  void tick() { click(dialog->confirmBox()->region()); }
};

TEST_F(WithdrawFixture, BothChecksRunSideBySideInOneSlotHolding) {
  openWithdrawal();
  EXPECT_EQ(service->inviteReads.size(), 1u);
  EXPECT_EQ(countReads.size(), 1u);
  EXPECT_TRUE(session()->writeInFlight());
  EXPECT_EQ(dialog->amountRowStatus(), q("检测中…"));
  EXPECT_EQ(dialog->countRowStatus(), q("检测中…"));
  EXPECT_EQ(dialog->summaryText(), q("正在检测提现条件…"));
  EXPECT_EQ(primary()->look(), XbGradientAction::Look::busy);
  answerInvite(ok(invite(200)));
  EXPECT_TRUE(session()->writeInFlight()) << "held until the count is in as well";
  answer(countReads, ok<std::int64_t>(10));
  EXPECT_FALSE(session()->writeInFlight());
}

// The thresholds are whole cents and a count of commission bookings on the first page of ten.
TEST_F(WithdrawFixture, TheConditionsAtAndJustBelowTheirThresholds) {
  struct Case {
    const char* what;
    XbResult<XbInviteInfo> amount;
    XbResult<std::int64_t> count;
    const char* tile;
    const char* amountRow;
    const char* countRow;
    const char* summary;
    bool met;
  };
  const Case cases[] = {
      {"exactly both", ok(invite(200)), ok<std::int64_t>(10), "¥200.00", "已达标", "至少 10 次 · 已达标",
       "两项条件均已满足。", true},
      {"one cent short", ok(invite(199.99)), ok<std::int64_t>(10), "¥199.99", "未达标", "至少 10 次 · 已达标",
       "暂未满足提现条件。", false},
      {"seven bookings", ok(invite(500)), ok<std::int64_t>(7), "¥500.00", "已达标", "7 次 · 未达标",
       "暂未满足提现条件。", false},
      {"a zero balance cannot be verified", ok(invite(0)), ok<std::int64_t>(10), "—", "无法核实",
       "至少 10 次 · 已达标", "暂时无法核实提现条件。", false},
      {"the count failed", ok(invite(300)), failure<std::int64_t>(refusedBy("返佣记录分页响应无效")), "¥300.00",
       "已达标", "读取失败", "暂时无法核实提现条件。", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWithdrawal();
    conditions(c.amount, c.count);
    EXPECT_EQ(dialog->amountTileText(), q(c.tile));
    EXPECT_EQ(dialog->amountRowStatus(), q(c.amountRow));
    EXPECT_EQ(dialog->countRowStatus(), q(c.countRow));
    EXPECT_EQ(dialog->summaryText(), q(c.summary));
    EXPECT_EQ(dialog->conditionsMet(), c.met);
    EXPECT_EQ(enabled(primary()), c.met);
    EXPECT_EQ(dialog->retryButton() != nullptr, !c.met && QString(c.summary) == q("暂时无法核实提现条件。"));
    EXPECT_EQ(dialog->noticeText(), QString()) << "no failure here is the network's";
    click(dialog->actions()->cancelButton());
    EXPECT_FALSE(xbOpenSheetIn(&window));
  }
}

TEST_F(WithdrawFixture, AfterATimeOutOfTheCountOnlyTheCountRunsAgainOnRecovery) {
  openWithdrawal();
  conditions(ok(invite(250)), failure<std::int64_t>(timedOut()));
  EXPECT_EQ(dialog->noticeText(), q("网络暂时不可用，恢复连接后会重新核对失败项。"));
  EXPECT_EQ(dialog->amountTileText(), q("¥250.00"));
  recovery.set(1);
  settle();
  EXPECT_TRUE(service->inviteReads.empty()) << "the amount stands";
  ASSERT_EQ(countReads.size(), 1u);
  EXPECT_EQ(dialog->amountTileText(), q("¥250.00"));
  EXPECT_EQ(dialog->countRowStatus(), q("检测中…"));
  answer(countReads, ok<std::int64_t>(10));
  EXPECT_TRUE(dialog->conditionsMet());
  // "重新检测" after a final failure reads both again.
  openWithdrawal();
  conditions(failure<XbInviteInfo>(refusedBy("拒绝")), ok<std::int64_t>(10));
  EXPECT_EQ(dialog->noticeText(), QString());
  recovery.set(2);
  settle();
  EXPECT_TRUE(service->inviteReads.empty()) << "a final failure waits for the user";
  click(dialog->retryButton());
  EXPECT_EQ(service->inviteReads.size(), 1u);
  EXPECT_EQ(countReads.size(), 1u);
  conditions(ok(invite(200)), ok<std::int64_t>(10));
}

TEST_F(WithdrawFixture, TheFormOffersTheMethodsAndTheTickFollowsEveryChange) {
  openWithdrawal();
  conditions(ok(invite(200)), ok<std::int64_t>(12));
  click(primary());
  EXPECT_TRUE(dialog->formStage());
  EXPECT_TRUE(dialog->methodsLoading());
  EXPECT_EQ(primary()->look(), XbGradientAction::Look::busy);
  EXPECT_TRUE(session()->writeInFlight());
  answer(methodReads, ok(List<std::string>({"支付宝", " ", "USDT", "支付宝", "银行卡 "})));
  EXPECT_FALSE(session()->writeInFlight());
  EXPECT_EQ(dialog->methods(), QStringList({q("支付宝"), q("USDT"), q("银行卡 ")}));
  EXPECT_FALSE(enabled(primary()));
  EXPECT_FALSE(dialog->confirmBox()->isEnabled()) << "nothing to confirm yet";

  pick(q("支付宝"));
  EXPECT_EQ(dialog->methodNoteText(), q("支付宝提现请联系在线客服提供收款码。"));
  type(dialog->accountField(), q("  pay@example.org "));
  EXPECT_TRUE(dialog->confirmBox()->isEnabled());
  tick();
  EXPECT_TRUE(dialog->confirmed());
  EXPECT_TRUE(enabled(primary()));
  pick(q("USDT"));
  EXPECT_EQ(dialog->methodNoteText(), QString());
  EXPECT_FALSE(dialog->confirmed()) << "a new method clears the tick";
  tick();
  QTest::keyClicks(dialog->accountField()->input(), q("x"));
  settle();
  EXPECT_FALSE(dialog->confirmed()) << "an edit of the account clears the tick";
  type(dialog->accountField(), q(" T-wallet "));
  tick();
  click(primary());
  EXPECT_TRUE(dialog->submitting());
  EXPECT_EQ(primary()->look(), XbGradientAction::Look::busy);
  ASSERT_EQ(withdrawalsAsked.size(), 1u);
  EXPECT_EQ(withdrawalsAsked[0], (std::pair<std::string, std::string>("USDT", "T-wallet")));
  QTest::keyClick(dialog, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(xbOpenSheetIn(&window)) << "no way out while the application is sent";
  answer(withdrawals, ok(true));
  EXPECT_EQ(toast(), q("提现申请已提交，请等待人工审核。"));
  EXPECT_FALSE(xbOpenSheetIn(&window));
  EXPECT_FALSE(session()->pendingLabel());
  EXPECT_FALSE(session()->writeInFlight());
}

TEST_F(WithdrawFixture, ARefusalToastsAndKeepsTheFormAnUnconfirmedOneTurnsIntoTheReview) {
  reachForm();
  pick(q("USDT"));
  type(dialog->accountField(), q("T-wallet"));
  tick();
  click(primary());
  answer(withdrawals, failure<bool>(refusedBy("Unsupported withdrawal method")));
  EXPECT_EQ(toast(), q("Unsupported withdrawal method"));
  EXPECT_TRUE(dialog->formStage());
  EXPECT_FALSE(dialog->submitting());
  EXPECT_FALSE(session()->pendingLabel());
  EXPECT_TRUE(enabled(primary())) << "the same application may be sent again after a refusal";

  click(primary());
  answer(withdrawals, failure<bool>(unconfirmed()));
  EXPECT_EQ(session()->pendingLabel(), std::optional<std::string>("提现申请"));
  EXPECT_EQ(session()->pendingCents(), 20000);
  ASSERT_TRUE(dialog->review());
  EXPECT_TRUE(dialog->review()->isVisible());
  EXPECT_TRUE(dialog->review()->text().startsWith(q("提现申请结果尚未确认，金额 ¥200.00。")));
  EXPECT_EQ(withdrawalsAsked.size(), 2u);
}

TEST_F(WithdrawFixture, MethodsThatFailOrAreNoneOfferARetry) {
  openWithdrawal();
  conditions(ok(invite(200)), ok<std::int64_t>(10));
  click(primary());
  answer(methodReads, failure<List<std::string>>(timedOut()));
  EXPECT_EQ(dialog->noticeText(), q("网络异常，暂时无法核实可用收款方式。"));
  recovery.set(1);
  settle();
  ASSERT_EQ(methodReads.size(), 1u) << "a transient failure is read again on recovery";
  answer(methodReads, ok(List<std::string>({"  "})));
  EXPECT_EQ(dialog->noticeText(), q("暂时无法核实可用收款方式。"));
  click(dialog->retryButton());
  answer(methodReads, ok(List<std::string>({"USDT"})));
  EXPECT_EQ(dialog->noticeText(), QString());
  EXPECT_EQ(dialog->methods(), QStringList({q("USDT")}));
}

TEST_F(WithdrawFixture, AnotherLoginLeavesOnlyTheMessageAndClose) {
  openWithdrawal();
  signOut();
  signIn("token-b");
  EXPECT_EQ(dialog->noticeText(), q("账号状态已变化，请关闭后重新检测。"));
  EXPECT_FALSE(dialog->actions());
  conditions(ok(invite(200)), ok<std::int64_t>(10));
  EXPECT_EQ(dialog->noticeText(), q("账号状态已变化，请关闭后重新检测。"));
  click(dialog->closeOnlyButton());
  EXPECT_FALSE(xbOpenSheetIn(&window));
}

TEST(CommissionDialogFrame, ANarrowScreenKeepsTenFromItsEdges) {
  for (const int width : {359, 360}) {
    QWidget window;
    window.resize(width, 640);
    const XbDialogFrame frame = commissionDialogFrame(&window);
    EXPECT_EQ(frame.insets.has_value(), width < 360) << width;
    EXPECT_EQ(frame.insets.value_or(QMargins()), width < 360 ? QMargins(10, 10, 10, 10) : QMargins());
  }
}

}  // namespace
}  // namespace korvel::xboard::commissiontest
