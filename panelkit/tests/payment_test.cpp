// The payment methods against the stand-in panel: the number and fixed-fee rules, availability,
// ids as text, and that the adapter hands every method on.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_payment_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

constexpr const char* kPaymentRoute = "GET /api/v1/user/order/getPaymentMethod";

class PaymentTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn("ada@example.org");
  }
  QCoro::Task<List<PaymentMethodModel>> methods() { return sdk->paymentAdapter()->getPaymentMethods(); }
  // The first method of an answer with `methods` as its data, as "id payment fixed percent
  // available min", or the failure.
  std::string firstOf(const std::string& methodsJson) {
    const std::string body = R"({"status":"success","data":)" + methodsJson + "}";
    answerOnce(kPaymentRoute, body.c_str());
    return testing::outcomeOf<List<PaymentMethodModel>>(methods(), [](const List<PaymentMethodModel>& list) {
      if (list.empty()) return std::string("(none)");
      const PaymentMethodModel& m = list[0];
      return m.id + " " + m.paymentMethod + " " + std::to_string(static_cast<double>(m.handlingFeeFixed)) + " " +
             std::to_string(static_cast<double>(m.handlingFeePercent)) + " " + (m.isAvailable ? "yes" : "no") + " " +
             std::to_string(static_cast<double>(m.minAmount));
    });
  }
};

TEST_F(PaymentTest, TheStandInsMethodsComeInOrderUnfiltered) {
  const List<PaymentMethodModel> list = korvel::testing::runUntilComplete(methods());
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0].id, "1");
  EXPECT_EQ(list[0].paymentMethod, "AlipayF2F");
  EXPECT_EQ(list[0].handlingFeeFixed, 100);
  EXPECT_EQ(list[0].handlingFeePercent, 1.5);
  EXPECT_EQ(list[1].id, "usdt");
  EXPECT_EQ(list[1].handlingFeeFixed, 250);
  EXPECT_EQ(list[1].handlingFeePercent, 2.5);
  EXPECT_EQ(list[1].minAmount, 1000);
  EXPECT_TRUE(list[1].isAvailable);
  // Closed, and without "payment": the id stands in.
  EXPECT_EQ(list[2].paymentMethod, "3");
  EXPECT_FALSE(list[2].isAvailable);
  EXPECT_EQ(list[2].toJson().dump(),
            R"({"id":"3","name":"微信支付","payment":"3","handling_fee_fixed":0.0,"handling_fee_percent":0.0,)"
            R"("icon":null,"is_available":false,"config":null,"description":null,"min_amount":0.0,"max_amount":0.0})");
}

TEST_F(PaymentTest, AnswersGiveMethodsByTheReadingRules) {
  const struct {
    const char* methods;
    const char* expected;
  } cases[] = {
      {R"([{"id":3,"handling_fee_fixed":"100"}])", "ok 3 3 100.000000 0.000000 yes 0.000000"},
      {R"([{"id":3,"handling_fee_fixed":100.0}])", "ok 3 3 100.000000 0.000000 yes 0.000000"},
      {R"([{"id":3,"handling_fee_fixed":" 7 "}])", "ok 3 3 7.000000 0.000000 yes 0.000000"},
      {R"([{"id":3,"handling_fee_fixed":-100}])", "ok 3 3 -100.000000 0.000000 yes 0.000000"},
      {R"([{"id":3,"handling_fee_fixed":100000000000000}])", "ok 3 3 100000000000000.000000 0.000000 yes 0.000000"},
      {R"([{"id":"a","payment":7,"handling_fee_percent":null,"fee_percent":2.5}])",
       "ok a 7 0.000000 2.500000 yes 0.000000"},
      {R"([{"id":"a","handling_fee_percent":" 3.5 ","fee_percent":2.5}])", "ok a a 0.000000 3.500000 yes 0.000000"},
      {R"([{"id":"a","handling_fee_percent":true}])", "ok a a 0.000000 0.000000 yes 0.000000"},
      {R"([{"id":"a","is_available":0}])", "ok a a 0.000000 0.000000 yes 0.000000"},
      {R"([{"id":"a","is_available":null}])", "ok a a 0.000000 0.000000 yes 0.000000"},
      {R"([{"id":"a","is_available":false}])", "ok a a 0.000000 0.000000 no 0.000000"},
      {R"([{"id":"a","min_amount":"ten"}])", "ok a a 0.000000 0.000000 yes 0.000000"},
      {R"([{"id":"a","min_amount":"12.5"}])", "ok a a 0.000000 0.000000 yes 12.500000"},
      {R"([{"id":null}])", "ok   0.000000 0.000000 yes 0.000000"},
      {R"([])", "ok (none)"},
      {R"(null)", "ok (none)"},
      {R"([{"id":"a"},{"id":"b","handling_fee_fixed":1.5}])", "api(-): 获取支付方式失败: Invalid handling_fee_fixed"},
      {R"([{"id":"a","handling_fee_fixed":100000000000001}])", "api(-): 获取支付方式失败: Invalid handling_fee_fixed"},
      {R"([{"id":"a","handling_fee_fixed":"cheap"}])", "api(-): 获取支付方式失败: Invalid handling_fee_fixed"},
      {R"([{"id":"a","handling_fee_fixed":true}])", "api(-): 获取支付方式失败: Invalid handling_fee_fixed"},
      {R"([{"id":"a","icon":5}])", "api(-): 获取支付方式失败: ..."},
      {R"([{"id":"a","config":[]}])", "api(-): 获取支付方式失败: ..."},
      {R"([7])", "api(-): 获取支付方式失败: ..."},
      {R"({"id":"a"})", "api(-): 获取支付方式失败: ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.methods);
    const std::string outcome = firstOf(c.methods);
    const std::string expected = c.expected;
    if (expected.ends_with("...")) {
      EXPECT_TRUE(outcome.starts_with(expected.substr(0, expected.size() - 3))) << outcome;
    } else {
      EXPECT_EQ(outcome, expected);
    }
  }
}

}  // namespace
}  // namespace korvel::panelkit
