// The plan records: the price rule both readers share, the two boolean rules, the billing periods
// and what a plan writes back.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "panelkit/src/api/models/plan_model.h"
#include "panelkit/src/api/models/plan_period.h"
#include "panelkit/src/panels/xboard/models/xboard_plan_models.h"
#include "platform/records/json.h"

namespace korvel::panelkit::plan_model_test {
namespace {

Json parsed(std::string_view text) { return records::parseJson(text); }

// A plan with the four required keys and `extra` (a JSON member list, or empty).
Json planWith(const std::string& extra) {
  return parsed(R"({"id":1,"group_id":2,"transfer_enable":100,"name":"Basic")" + (extra.empty() ? "" : "," + extra) +
                "}");
}

TEST(PlanPriceRule, CentsBecomeUnitsInBothReaders) {
  const struct {
    const char* json;
    std::optional<double> units;
  } cases[] = {
      {"1990", 19.9},       {"\"1990\"", 19.9},  {"\" 1990 \"", 19.9}, {"\"19.5e2\"", 19.5},
      {"0", 0.0},           {"-250", -2.5},      {"199.5", 1.995},     {"\"abc\"", std::nullopt},
      {"\"\"", std::nullopt}, {"\"12abc\"", std::nullopt}, {"\"inf\"", std::nullopt}, {"\"nan\"", std::nullopt},
      {"\"1e999\"", std::nullopt}, {"null", std::nullopt}, {"true", std::nullopt},     {"[1990]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json json = planWith(std::string(R"("month_price":)") + c.json);
    const std::optional<Real> expected = c.units ? std::optional<Real>(*c.units) : std::nullopt;
    EXPECT_EQ(Plan::fromJson(json).monthPrice, expected);
    EXPECT_EQ(PlanModel::fromJson(json).monthPrice, expected);
  }
  EXPECT_EQ(Plan::fromJson(planWith("")).monthPrice, std::nullopt);
}

TEST(PlanPriceRule, UnitsWriteBackAsWholeCentsRoundedHalfAwayFromZero) {
  const struct {
    std::optional<double> units;
    const char* cents;
  } cases[] = {{19.9, "1990"}, {0.125, "13"}, {-0.125, "-13"}, {0.124, "12"}, {1e300, "1e+302"}, {std::nullopt, "null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cents);
    const std::optional<Real> price = c.units ? std::optional<Real>(*c.units) : std::nullopt;
    EXPECT_EQ(priceToCents(price).dump(), c.cents);
    const PlanModel model{.id = 1, .name = "Basic", .yearPrice = price};
    EXPECT_EQ(model.toJson()["year_price"].dump(), c.cents);
  }
  // Read and written back, a text price comes back as the number.
  EXPECT_EQ(Plan::fromJson(planWith(R"("month_price":"1990")")).toJson()["month_price"], 1990);
}

TEST(PlanBooleanRules, ThePanelRecordTakesOnlyBooleansAndOneTheStoredModelAlsoText) {
  const struct {
    const char* json;
    bool plan;
    bool model;
  } cases[] = {
      {"true", true, true},     {"false", false, false}, {"1", true, true},       {"0", false, false},
      {"2", false, false},      {"1.0", false, false},   {"\"1\"", false, true},  {"\"true\"", false, true},
      {"\"TRUE\"", false, true}, {"\"yes\"", false, false}, {"\"0\"", false, false}, {"\" 1\"", false, false},
      {"[]", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    for (const char* key : {"show", "sell", "renew"}) {
      const Json json = planWith("\"" + std::string(key) + "\":" + c.json);
      const Plan plan = Plan::fromJson(json);
      const PlanModel model = PlanModel::fromJson(json);
      const std::string k = key;
      EXPECT_EQ(k == "show" ? plan.show : k == "sell" ? plan.sell : plan.renew, c.plan) << key;
      EXPECT_EQ(k == "show" ? model.show : k == "sell" ? model.sell : model.renew, c.model) << key;
    }
  }
  // Absent or null: only "sell" defaults to true.
  for (const std::string extra : {"", R"("show":null,"sell":null,"renew":null)"}) {
    const Plan plan = Plan::fromJson(planWith(extra));
    EXPECT_FALSE(plan.show) << extra;
    EXPECT_TRUE(plan.sell) << extra;
    EXPECT_FALSE(plan.renew) << extra;
    EXPECT_TRUE(PlanModel::fromJson(planWith(extra)).sell) << extra;
  }
}

TEST(PlanReading, AMissingRequiredKeyOrAWrongTagIsAConversionError) {
  const char* cases[] = {
      R"({"group_id":2,"transfer_enable":100,"name":"Basic"})",
      R"({"id":1,"transfer_enable":100,"name":"Basic"})",
      R"({"id":1,"group_id":2,"name":"Basic"})",
      R"({"id":1,"group_id":2,"transfer_enable":100})",
      R"({"id":"1","group_id":2,"transfer_enable":100,"name":"Basic"})",
      R"({"id":1,"group_id":2,"transfer_enable":100,"name":"Basic","tags":["a",2]})",
      R"({"id":1,"group_id":2,"transfer_enable":100,"name":"Basic","sort":"1"})",
      R"([])",
  };
  for (const char* json : cases) {
    EXPECT_THROW(Plan::fromJson(parsed(json)), records::DecodeError) << json;
    EXPECT_THROW(PlanModel::fromJson(parsed(json)), records::DecodeError) << json;
  }
  // Whole numbers are truncated; the capacity limit is taken as sent.
  const Plan plan = Plan::fromJson(planWith(R"("speed_limit":10.9,"capacity_limit":{"a":[1]},"created_at":1700000000.5)"));
  EXPECT_EQ(plan.speedLimit, 10);
  EXPECT_EQ(plan.capacityLimit, AnyValue(parsed(R"({"a":[1]})")));
  EXPECT_EQ(plan.createdAt, 1700000000);
}

TEST(PlanWriting, WritesAllTwentyFourKeysInFieldOrder) {
  const Plan plan = Plan::fromJson(planWith(R"("tags":["hot"],"month_price":1990,"capacity_limit":"50","renew":1)"));
  EXPECT_EQ(plan.toJson().dump(),
            R"({"id":1,"group_id":2,"transfer_enable":100.0,"name":"Basic","tags":["hot"],"speed_limit":null,)"
            R"("show":false,"content":null,"onetime_price":null,"month_price":1990,"quarter_price":null,)"
            R"("half_year_price":null,"year_price":null,"two_year_price":null,"three_year_price":null,)"
            R"("reset_price":null,"capacity_limit":"50","device_limit":null,"sell":true,"renew":true,)"
            R"("reset_traffic_method":null,"sort":null,"created_at":null,"updated_at":null})");
  EXPECT_EQ(PlanModel::fromJson(plan.toJson()).toJson(), plan.toJson());
}

TEST(PlanRecords, ValueOperationsFollowTheFieldList) {
  const Plan plan = Plan::fromJson(planWith(R"("month_price":1990)"));
  EXPECT_EQ(plan.toString(),
            "Plan(id: 1, groupId: 2, transferEnable: 100.0, name: Basic, tags: null, speedLimit: null, show: false, "
            "content: null, onetimePrice: null, monthPrice: 19.9, quarterPrice: null, halfYearPrice: null, "
            "yearPrice: null, twoYearPrice: null, threeYearPrice: null, resetPrice: null, capacityLimit: null, "
            "deviceLimit: null, sell: true, renew: false, resetTrafficMethod: null, sort: null, createdAt: null, "
            "updatedAt: null)");
  EXPECT_TRUE(PlanModel::fromJson(planWith("")).toString().starts_with("PlanModel(id: 1, groupId: 2,"));
  // Absent tags are not an empty list.
  const Plan withEmptyTags = plan.with(&Plan::tags, List<std::string>{});
  EXPECT_NE(withEmptyTags, plan);
  EXPECT_EQ(Plan::fromJson(planWith(R"("month_price":"1990")")), plan);
  EXPECT_EQ(std::hash<Plan>{}(Plan::fromJson(planWith(R"("month_price":"1990")"))), std::hash<Plan>{}(plan));
}

TEST(PlanPeriods, EachPeriodIsNamedByItsPriceKey) {
  const struct {
    PlanPeriod period;
    const char* key;
    std::optional<Real> PlanModel::*price;
  } cases[] = {
      {PlanPeriod::monthly, "month_price", &PlanModel::monthPrice},
      {PlanPeriod::quarterly, "quarter_price", &PlanModel::quarterPrice},
      {PlanPeriod::halfYearly, "half_year_price", &PlanModel::halfYearPrice},
      {PlanPeriod::yearly, "year_price", &PlanModel::yearPrice},
      {PlanPeriod::twoYearly, "two_year_price", &PlanModel::twoYearPrice},
      {PlanPeriod::threeYearly, "three_year_price", &PlanModel::threeYearPrice},
      {PlanPeriod::onetime, "onetime_price", &PlanModel::onetimePrice},
      {PlanPeriod::resetTraffic, "reset_price", &PlanModel::resetPrice},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(panelKeyOf(c.period), c.key);
    EXPECT_EQ(planPeriodKeys()[n++], c.key);
    EXPECT_EQ(planPeriodFromKey(c.key), c.period);
    // Only the period's own field answers for it.
    const PlanModel plan = PlanModel{}.with(c.price, Real(7));
    for (const auto& other : cases) {
      EXPECT_EQ(plan.getPriceForPeriod(other.period), other.period == c.period ? std::optional<Real>(7) : std::nullopt);
    }
  }
  for (const std::optional<std::string_view> key :
       {std::optional<std::string_view>("yearly"), std::optional<std::string_view>("Year_price"),
        std::optional<std::string_view>(" year_price"), std::optional<std::string_view>()}) {
    EXPECT_EQ(planPeriodFromKey(key), std::nullopt) << key.value_or("(none)");
  }
}

}  // namespace
}  // namespace korvel::panelkit::plan_model_test
