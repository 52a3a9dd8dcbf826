#include "korvel_app/xboard/pages/commission_dialogs.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvel::xboard::commissiontest
