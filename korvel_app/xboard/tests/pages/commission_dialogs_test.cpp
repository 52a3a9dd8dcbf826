#include "korvel_app/xboard/pages/commission_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "korvel_app/xboard/models/xb_domain_types.h"

#include "korvel_app/xboard/tests/pages/commission_fixture.h"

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

}  // namespace
}  // namespace korvel::xboard::commissiontest
