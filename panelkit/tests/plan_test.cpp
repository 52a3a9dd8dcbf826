// The plan catalogue read from the stand-in panel: each answer against what the adapter gives.

#include <gtest/gtest.h>

#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using outside::panel::Fault;

constexpr const char* kPlans = "GET /api/v1/user/plan/fetch";

class PlanApiTest : public testing::SignedInPanelTest {
 protected:
  List<PlanModel> plans() { return korvel::testing::runUntilComplete(sdk->planAdapter()->getPlans()); }
  // The adapter's plans for a scripted answer body.
  List<PlanModel> plansFor(const QByteArray& body) {
    server->addFaults(kPlans, {Fault::json(200, body)});
    return plans();
  }
};

TEST_F(PlanApiTest, ReadsTheCatalogueInItsOrderWithPricesInUnits) {
  const List<PlanModel> catalogue = plans();
  ASSERT_EQ(catalogue.size(), 3U);
  EXPECT_EQ(catalogue[0].id, 1);
  EXPECT_EQ(catalogue[0].monthPrice, Real(19.9));
  EXPECT_EQ(catalogue[0].getPriceForPeriod(PlanPeriod::resetTraffic), Real(9.9));
  EXPECT_EQ(catalogue[0].halfYearPrice, std::nullopt);
  EXPECT_EQ(catalogue[0].tags, (List<std::string>{"热销"}));
  EXPECT_TRUE(catalogue[0].renew);
  EXPECT_FALSE(catalogue[1].renew);
  EXPECT_TRUE(catalogue[1].sell);
  EXPECT_EQ(catalogue[2].onetimePrice, Real(0));
  EXPECT_EQ(catalogue[2].name, "体验套餐");
  EXPECT_EQ(sentTo(kPlans), 1U);
  EXPECT_TRUE(server->requests().back().header("Authorization").has_value());
}

TEST_F(PlanApiTest, EachAnswerShapeGivesItsPlans) {
  const struct {
    const char* what;
    QByteArray body;
    std::size_t count;
    std::optional<Real> monthPrice;
    bool renew;
  } cases[] = {
      {"a number", R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A","month_price":1990}]})",
       1, Real(19.9), false},
      {"numeric text", R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A","month_price":"1990"}]})",
       1, Real(19.9), false},
      {"text that is no number", R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A","month_price":"n/a"}]})",
       1, std::nullopt, false},
      {"renew as the number 1", R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A","renew":1}]})",
       1, std::nullopt, true},
      {"renew as the text 1", R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A","renew":"1"}]})",
       1, std::nullopt, false},
      {"data null", R"({"status":"success","data":null})", 0, std::nullopt, false},
      {"no data", R"({"status":"success"})", 0, std::nullopt, false},
      {"the success envelope", R"({"success":true,"data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A"}]})", 1,
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const List<PlanModel> result = plansFor(c.body);
    ASSERT_EQ(result.size(), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(result[0].monthPrice, c.monthPrice);
    EXPECT_EQ(result[0].renew, c.renew);
  }
}

TEST_F(PlanApiTest, OneMalformedPlanFailsTheWholeList) {
  const std::string prefix = "api(-): 获取套餐列表失败: ";
  const struct {
    const char* what;
    QByteArray body;
  } cases[] = {
      {"a plan without group_id",
       R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A"},{"id":2,"transfer_enable":1,"name":"B"}]})"},
      {"a tag that is no text",
       R"({"status":"success","data":[{"id":1,"group_id":1,"transfer_enable":1,"name":"A","tags":[1]}]})"},
      {"data that is no list", R"({"status":"success","data":{"id":1}})"},
      {"an element that is no object", R"({"status":"success","data":[1]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server->addFaults(kPlans, {Fault::json(200, c.body)});
    const std::string failure = failureOf(sdk->planAdapter()->getPlans());
    EXPECT_TRUE(failure.starts_with(prefix)) << failure;
  }
  // The service's own failures pass unchanged.
  server->addFaults(kPlans, {Fault::unauthenticated(401)});
  EXPECT_EQ(failureOf(sdk->planAdapter()->getPlans()).find("获取套餐列表失败"), std::string::npos);
}

}  // namespace
}  // namespace korvel::panelkit
