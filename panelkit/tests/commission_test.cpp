// The commission settings and the two commission writes against the stand-in panel: the settings'
// reading rules, the amount and argument checks, and the confirmation of each write, sent once.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panelkit/src/adapters/xboard/xboard_invite_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kCommissionConfigRoute = "GET /api/v1/user/comm/config";
constexpr const char* kTransferRoute = "POST /api/v1/user/transfer";
constexpr const char* kWithdrawRoute = "POST /api/v1/user/ticket/withdraw";
constexpr const char* kInvitee = "ada@example.org";

class CommissionTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn(kInvitee);
    purse().commissionBalance = 5000;
  }
  outside::panel::Purse& purse() { return server->money().purse(kInvitee); }
  XBoardInviteAdapter& invites() { return *sdk->inviteAdapter(); }
  static std::string yes(const bool& b) { return b ? "true" : "false"; }
  // The settings as written back, or the failure.
  std::string settings() {
    XBoardBalanceApi api(sdk->httpService());
    return testing::outcomeOf<SystemConfig>(api.getSystemConfig(),
                                            [](const SystemConfig& c) { return c.toJson().dump(); });
  }
  std::string transfer(double amount) { return testing::outcomeOf<bool>(invites().transferCommission(amount), yes); }
  std::string withdraw(const std::string& method, const std::string& account) {
    return testing::outcomeOf<bool>(invites().withdrawCommission(method, account), yes);
  }
};

TEST_F(CommissionTest, SettingsAreReadByTheirRules) {
  // The list as the panel holds it, blank and repeated entries included: the withdrawal dialog
  // decides what to offer.
  EXPECT_EQ(
      settings(),
      R"(ok {"withdraw_methods":["支付宝"," ","USDT","支付宝"],"withdraw_close":false,"currency":"CNY","currency_symbol":"¥"})");
  EXPECT_EQ(korvel::testing::runUntilComplete(invites().getWithdrawMethods()),
            List<std::string>({"支付宝", " ", "USDT", "支付宝"}));

  const std::string rest = R"("currency":"CNY","currency_symbol":"¥")";
  const struct {
    std::string data;
    std::string expected;
  } cases[] = {
      {R"({"withdraw_methods":[],"withdraw_close":1,)" + rest + "}",
       R"(ok {"withdraw_methods":[],"withdraw_close":true,)" + rest + "}"},
      {R"({"withdraw_methods":[],"withdraw_close":0.5,)" + rest + "}",
       R"(ok {"withdraw_methods":[],"withdraw_close":false,)" + rest + "}"},
      {R"({"withdraw_methods":[],"withdraw_close":false,)" + rest + "}",
       "api(-): 获取系统配置失败: withdraw_close: type 'bool' is not a subtype of type 'num'"},
      {R"({"withdraw_methods":[],)" + rest + "}",
       "api(-): 获取系统配置失败: withdraw_close: missing required key \"withdraw_close\""},
      {R"({"withdraw_methods":[1],"withdraw_close":0,)" + rest + "}",
       "api(-): 获取系统配置失败: withdraw_methods.[0]: type 'int' is not a subtype of type 'String'"},
      {R"({"withdraw_methods":[],"withdraw_close":0,"currency":"CNY"})",
       "api(-): 获取系统配置失败: currency_symbol: missing required key \"currency_symbol\""},
      {R"([])", "api(-): 系统配置响应缺少 data 字段"},
      {R"(null)", "api(-): 系统配置响应缺少 data 字段"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string body = R"({"status":"success","data":)" + c.data + "}";
    answerOnce(kCommissionConfigRoute, body.c_str());
    EXPECT_EQ(settings(), c.expected);
  }
}

TEST_F(CommissionTest, ATransferMovesCommissionIntoTheBalanceOnceConfirmed) {
  EXPECT_EQ(transfer(1200), "ok true");
  EXPECT_EQ(lastBody(), R"({"transfer_amount":1200})");
  EXPECT_EQ(purse().commissionBalance, 3800);
  EXPECT_EQ(purse().balance, 1200);
  EXPECT_EQ(transfer(3801), "api(400): Insufficient commission balance");
  EXPECT_EQ(transfer(9007199254740991.0), "api(400): Insufficient commission balance");
  EXPECT_EQ(purse().commissionBalance, 3800);
}

TEST_F(CommissionTest, AnAmountThatIsNoExactPositiveWholeNumberIsRefusedBeforeSending) {
  const double amounts[] = {0,
                            -1,
                            12.5,
                            std::nan(""),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            9007199254740992.0};
  for (const double amount : amounts) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(transfer(amount), "parameter: amount must be a positive exact integer (cents)");
  }
  XBoardBalanceApi api(sdk->httpService());
  EXPECT_EQ(testing::outcomeOf<TransferResult>(api.transferCommission(0), [](const auto&) { return std::string(); }),
            "parameter: transfer amount must be positive (cents), got 0");
  EXPECT_EQ(sentTo(kTransferRoute), 0U);
}

TEST_F(CommissionTest, AWriteIsSentOnceAndOnlyAConfirmationCounts) {
  const struct {
    Fault fault;
    const char* expected;
  } cases[] = {
      {Fault::json(200, R"({"success":true,"data":false})"), "endpoint(200): 操作结果尚未确认，请先核对结果"},
      {Fault::json(200, R"({"success":true,"data":"true"})"), "endpoint(200): 操作结果尚未确认，请先核对结果"},
      {Fault::json(200, R"({"status":"fail","message":"余额不足","data":true})"), "api(400): 余额不足"},
      {Fault::json(200, R"({"success":false})"), "api(400): 操作被服务端拒绝"},
      {Fault::rejected("Insufficient commission balance"), "api(400): Insufficient commission balance"},
      {Fault::serverStatus(502), "endpoint(502): 服务暂时不可用，请稍后重试（HTTP 502"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    for (const char* route : {kTransferRoute, kWithdrawRoute}) {
      // One fault: a second request would get the stand-in's own confirmation.
      server->addFaults(route, {c.fault});
      const std::size_t before = sentTo(route);
      const std::string outcome = route == kTransferRoute ? transfer(100) : withdraw("USDT", "T-addr");
      EXPECT_TRUE(outcome.starts_with(c.expected)) << route << ": " << outcome;
      EXPECT_EQ(sentTo(route), before + 1) << route;
    }
  }
}

TEST_F(CommissionTest, AWithdrawalChecksMethodThenAccountAndOpensATicket) {
  XBoardBalanceApi api(sdk->httpService());
  const auto apiWithdraw = [&](const std::string& method, const std::string& account) {
    return testing::outcomeOf<WithdrawResult>(api.withdrawCommission(method, account),
                                              [](const WithdrawResult& r) { return r.toJson().dump(); });
  };
  EXPECT_EQ(withdraw("", ""), "parameter: method cannot be empty");
  EXPECT_EQ(withdraw("USDT", ""), "parameter: account cannot be empty");
  EXPECT_EQ(apiWithdraw("", ""), "parameter: withdrawMethod cannot be empty");
  EXPECT_EQ(apiWithdraw("USDT", ""), "parameter: withdrawAccount cannot be empty");
  EXPECT_EQ(sentTo(kWithdrawRoute), 0U);

  // An account of one blank is the caller's to judge: it is sent.
  EXPECT_EQ(withdraw("支付宝", " "), "ok true");
  EXPECT_EQ(lastBody(), R"({"withdraw_method":"支付宝","withdraw_account":" "})");
  ASSERT_EQ(purse().withdrawals.size(), 1U);
  EXPECT_EQ(purse().withdrawals[0].account, " ");
  EXPECT_EQ(purse().withdrawals[0].amount, 5000);
  EXPECT_EQ(purse().commissionBalance, 0);
  EXPECT_EQ(withdraw("支付宝", "a@b.c"), "api(400): Insufficient commission balance");
  purse().commissionBalance = 10;
  EXPECT_EQ(apiWithdraw("银行卡", "6222"), "api(400): Unsupported withdrawal method");
  EXPECT_EQ(apiWithdraw("USDT", "T-addr"), R"(ok {"success":true,"message":"操作成功","withdrawId":null})");
}

}  // namespace
}  // namespace korvel::panelkit
