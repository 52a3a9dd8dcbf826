// The coupon check against the stand-in panel: the argument checks and their order, the coupon
// record, and the order adapter answering no coupon for a refusal while other failures pass.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kCouponRoute = "POST /api/v1/user/coupon/check";

class CouponTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn("ada@example.org");
  }
  static std::string show(const std::optional<CouponModel>& c) {
    if (!c) return "none";
    std::string plans = "-";
    if (c->limitPlanIds) {
      plans.clear();
      for (const std::string& id : *c->limitPlanIds) plans += id + ";";
    }
    return c->code.value_or("?") + " " + std::to_string(c->type.value_or(-1)) + " " +
           std::to_string(c->value.value_or(-1)) + " " + plans + " " + (c->limitPeriod ? c->limitPeriod->text() : "-") +
           " " + (c->show ? "shown" : "hidden");
  }
  // "ok" and the coupon ("none", or "code type value plans period shown|hidden"), or the failure.
  std::string check(const std::string& code, std::int64_t planId, PlanPeriod period = PlanPeriod::monthly) {
    return testing::outcomeOf<std::optional<CouponModel>>(sdk->orderAdapter()->checkCoupon(code, planId, period), show);
  }
  // The kind of failure of a check the HTTP service retries, the clock moved on for its waits.
  std::string retriedFailure() {
    auto run = [this]() -> QCoro::Task<std::string> {
      try {
        co_return "ok " + show(co_await sdk->orderAdapter()->checkCoupon("SAVE10", 1, PlanPeriod::monthly));
      } catch (const EndpointException& e) {
        co_return "endpoint(" + testing::statusText(e) + ")";
      } catch (const NetworkException& e) {
        co_return "network";
      }
    };
    return withRetries(run());
  }
};

TEST_F(CouponTest, TheStandInsCouponsAndRefusals) {
  const struct {
    const char* code;
    std::int64_t planId;
    PlanPeriod period;
    const char* expected;
  } cases[] = {
      {"SAVE10", 1, PlanPeriod::monthly, "ok SAVE10 2 10 - - shown"},
      {"PRO-YEAR", 2, PlanPeriod::yearly, R"(ok PRO-YEAR 1 500 2; ["year_price"] shown)"},
      // Refusals with their reason.
      {"PRO-YEAR", 2, PlanPeriod::monthly, "api(400): The coupon code cannot be used for this period"},
      {"PRO-YEAR", 1, PlanPeriod::yearly, "api(400): The coupon code cannot be used for this subscription"},
      {"OLD", 1, PlanPeriod::monthly, "api(400): This coupon has expired"},
      {"NOPE", 1, PlanPeriod::onetime, "api(400): Invalid coupon"},
      {"SAVE10", 3, PlanPeriod::resetTraffic, "ok SAVE10 2 10 - - shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(check(c.code, c.planId, c.period), c.expected);
  }
  EXPECT_EQ(lastBody(), R"({"code":"SAVE10","plan_id":3,"period":"reset_price"})");
}

TEST_F(CouponTest, ArgumentsAreCheckedInOrderBeforeAnythingIsSent) {
  const std::string periods =
      "{month_price, quarter_price, half_year_price, year_price, two_year_price, three_year_price, onetime_price, "
      "reset_price}";
  XBoardCouponApi api(sdk->httpService());
  const struct {
    const char* code;
    std::int64_t planId;
    const char* period;
    std::string expected;
  } cases[] = {
      {"", 0, "month", "parameter: code cannot be empty"},
      {"X", 0, "month", "parameter: planId must be positive, got 0"},
      {"X", -4, "month_price", "parameter: planId must be positive, got -4"},
      {"X", 1, "month", "parameter: period must be one of " + periods + R"( (F338 legacy *_price), got "month")"},
      {"X", 1, "", "parameter: period must be one of " + periods + R"( (F338 legacy *_price), got "")"},
  };
  const std::size_t before = requestCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(testing::outcomeOf<ApiResponse<CouponData>>(api.checkCoupon(c.code, c.planId, c.period),
                                                          [](const auto&) { return std::string(); }),
              c.expected);
  }
  EXPECT_EQ(requestCount(), before);
  // A blank code is a code: it is sent.
  EXPECT_EQ(check(" ", 1), "api(400): Invalid coupon");
  EXPECT_EQ(requestCount(), before + 1);
}

TEST_F(CouponTest, AnswersAndRefusalsGiveACouponNoneOrAFailure) {
  const struct {
    Fault fault;
    const char* expected;
  } cases[] = {
      {Fault::json(200, R"({"status":"success","data":{"code":"A","show":1,"limitPeriod":{"a":[1]}}})"),
       R"(ok A -1 -1 - {"a":[1]} shown)"},
      {Fault::json(200, R"({"status":"success","data":{"code":"A","show":"1","id":3.9,"type":1.5}})"),
       "ok A 1 -1 - - hidden"},
      {Fault::json(200, R"({"status":"success","data":{"code":"A"}})"), "ok A -1 -1 - - hidden"},
      {Fault::json(200, R"({"status":"success","data":null})"), "ok none"},
      {Fault::json(200, R"({"status":"fail","message":"x","data":{"code":"A"}})"), "ok A -1 -1 - - hidden"},
      {Fault::json(200, R"({"status":"success","data":{"limit_plan_ids":[1]}})"),
       "api(-): 验证优惠券失败: limit_plan_ids.[0]: type 'int' is not a subtype of type 'String'"},
      {Fault::json(200, R"({"status":"success","data":[1]})"), "api(-): 验证优惠券失败: ..."},
      // A refusal the panel names keeps its reason, in either language; any other only says the
      // code does not apply.
      {Fault::invalid(QJsonObject{{"code", QJsonArray{"Coupon cannot be empty"}}}), "api(422): Coupon cannot be empty"},
      {Fault::rejected("Invalid coupon"), "api(400): Invalid coupon"},
      {Fault::rejected("优惠券已过期"), "api(400): 优惠券已过期"},
      {Fault::rejected("该订阅无法使用此优惠码"), "api(400): 该订阅无法使用此优惠码"},
      {Fault::rejected("Something else"), "ok none"},
      {Fault::invalid(QJsonObject{{"code", QJsonArray{"The code field is required."}}}), "ok none"},
      {Fault::rateLimited(1), "ok none"},
      {Fault::notFound(true), "ok none"},
      {Fault::unauthenticated(401), "auth(401): Unauthenticated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    server->addFaults(kCouponRoute, {c.fault});
    const std::string outcome = check("SAVE10", 1);
    const std::string expected = c.expected;
    if (expected.ends_with("...")) {
      EXPECT_TRUE(outcome.starts_with(expected.substr(0, expected.size() - 3))) << outcome;
    } else {
      EXPECT_EQ(outcome, expected);
    }
    EXPECT_EQ(server->pendingFaults(kCouponRoute), 0U);
  }
}

TEST_F(CouponTest, ServerAndNetworkFailuresReachTheCaller) {
  server->addFaults(kCouponRoute, std::vector<Fault>(6, Fault::serverStatus(500)));
  EXPECT_EQ(retriedFailure(), "endpoint(500)");
  // No panel at all.
  server.reset();
  EXPECT_EQ(retriedFailure(), "network");
}

}  // namespace
}  // namespace korvel::panelkit
