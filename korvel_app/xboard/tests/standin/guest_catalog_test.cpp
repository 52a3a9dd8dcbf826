// The shop's plans: the mapping of a panel plan to its offers, and the catalog before login
// against the stand-in panel: its address, its strict reader, its own bounded read on an injected
// clock, and the answers that are not a catalog.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

#include "korvel_app/models/format_error.h"
#include "korvel_app/xboard/services/guest_catalog.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/api/models/plan_model.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using outside::panel::Fault;
using testing::describe;

constexpr auto kCatalogRoute = "GET /api/v1/guest/plan/fetch";

TEST(GuestCatalogAddressTest, OnlyAnHttpsPanelWithNothingButAPath) {
  struct Case {
    const char* base;
    std::optional<std::string> expected;
  } cases[] = {
      {"https://panel.example.org", "https://panel.example.org/api/v1/guest/plan/fetch"},
      {" https://panel.example.org/x// ", "https://panel.example.org/x/api/v1/guest/plan/fetch"},
      {"https://panel.example.org:8443/", "https://panel.example.org:8443/api/v1/guest/plan/fetch"},
      {"https://panel.example.org:8443/base/", "https://panel.example.org:8443/base/api/v1/guest/plan/fetch"},
      {"https://panel.example.org/panel/", "https://panel.example.org/panel/api/v1/guest/plan/fetch"},
      {"https://@panel.example.org", std::nullopt},
      {"https://user:secret@panel.example.org/x", std::nullopt},
      {"https://panel.example.org:0", std::nullopt},
      {"https://panel.example.org:65536", std::nullopt},
      {"https://panel.example.org/?", std::nullopt},
      {"ftp://panel.example.org", std::nullopt},
      {"panel.example.org", std::nullopt},
      {"http://panel.example.org", std::nullopt},
      {"http://127.0.0.1:8787", std::nullopt},
      {"https://user@panel.example.org", std::nullopt},
      {"https://panel.example.org/?a=1", std::nullopt},
      {"https://panel.example.org/#top", std::nullopt},
      {"https:///path", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto address = guestPlanFetchUri(c.base);
    EXPECT_EQ(address ? std::optional(address->toString().toStdString()) : std::nullopt, c.expected) << c.base;
  }
}

// One plan's prices as the app offers them: "period amount" in period order.
std::string offers(const PlanItem& plan) {
  std::string text;
  for (const PricePlan& price : plan.prices) {
    if (!text.empty()) text += ", ";
    text += std::string(records::enumName(price.period)) + " " +
            QString::number(double(price.amountYuan), 'g', 15).toStdString();
  }
  return text;
}

TEST(PlanMapping, OffersOnlyFinitePricesOfWholeCentsAboveZeroButAFreeReset) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::optional<double> month;
    std::optional<double> reset;
    std::string expected;
  } cases[] = {
      {"a reset of 0 is kept, a month of 0 is not", 0.0, 0.0, "resetTraffic 0"},
      {"two decimals", 19.99, 9.9, "monthly 19.99, resetTraffic 9.9"},
      {"three decimals", 19.999, std::nullopt, ""},
      {"negative", -1.0, -0.01, ""},
      {"just below a trillion", 999999999999.0, std::nullopt, "monthly 999999999999"},
      {"a trillion", 1e12, std::nullopt, ""},
      {"infinite and not a number", inf, std::numeric_limits<double>::quiet_NaN(), ""},
      {"none", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    panelkit::PlanModel model;
    model.id = 7;
    model.name = "Pro";
    model.content = "<p>x</p>";
    model.renew = true;
    model.transferEnable = 99.9;
    model.monthPrice = c.month ? std::optional<Real>(*c.month) : std::nullopt;
    model.resetPrice = c.reset ? std::optional<Real>(*c.reset) : std::nullopt;
    const PlanItem item = mapPlan(model);
    EXPECT_EQ(offers(item), c.expected) << c.what;
    EXPECT_EQ(item.transferEnableGb, 99) << c.what;
    EXPECT_EQ(item.id, 7);
    EXPECT_TRUE(item.renewable);
    EXPECT_EQ(item.description, "<p>x</p>");
  }
  panelkit::PlanModel all;
  all.onetimePrice = 1;
  all.monthPrice = 2;
  all.quarterPrice = 3;
  all.halfYearPrice = 4;
  all.yearPrice = 5;
  all.twoYearPrice = 6;
  all.threeYearPrice = 7;
  all.resetPrice = 8;
  EXPECT_EQ(offers(mapPlan(all)),
            "monthly 2, quarterly 3, halfYearly 4, yearly 5, twoYearly 6, threeYearly 7, onetime 1, resetTraffic 8");
}

// The guest catalog's answer of these plans, each a plain plan with the changes given ("<absent>"
// removes a key; a change that is no object stands for the whole plan), read.
std::string readGuest(const std::vector<Json>& changes) {
  Json data = Json::array();
  std::int64_t id = 0;
  for (const Json& change : changes) {
    if (!change.is_object()) {
      data.push_back(change);
      continue;
    }
    Json plan{{"id", ++id}, {"group_id", 1}, {"name", "P" + std::to_string(id)}, {"transfer_enable", 10},
              {"show", 1},  {"sell", true},  {"renew", 0},                       {"month_price", 1000}};
    for (const auto& [key, value] : change.items()) {
      if (value.is_string() && value == "<absent>") plan.erase(key);
      else plan[key] = value;
    }
    data.push_back(plan);
  }
  const std::string body = Json{{"status", "success"}, {"data", data}}.dump();
  try {
    std::string text = "ok";
    for (const PlanItem& plan : parseGuestCatalog(QByteArray::fromStdString(body), mapPlan))
      text += " " + plan.name + "(" + offers(plan) + ")";
    return text;
  } catch (const models::FormatError& e) {
    return e.what();
  }
}

TEST(GuestCatalogReader, KeepsTheOffersOfWellFormedPlansAndFailsOnAnyOther) {
  struct Case {
    const char* what;
    std::vector<Json> plans;
    std::string expected;
  } cases[] = {
      {"a plain plan", {Json::object()}, "ok P1(monthly 10)"},
      {"prices as numeric text",
       {{{"month_price", "1990"}, {"reset_price", " 0 "}}},
       "ok P1(monthly 19.9, resetTraffic 0)"},
      {"a price of a fraction of a cent", {{{"month_price", "19.5"}}}, "Invalid plan price"},
      {"a fraction as a number", {{{"month_price", 19.5}}}, "Invalid plan price"},
      {"within a millionth of a cent: read, but no offer", {{{"month_price", 1990.0000001}}}, "ok P1()"},
      {"negative", {{{"year_price", -100}}}, "Invalid plan price"},
      {"above 2^53 - 1", {{{"year_price", 9007199254740992.0}}}, "Invalid plan price"},
      {"text that is no number", {{{"month_price", "19,90"}}}, "Invalid plan price"},
      {"a flag as price", {{{"month_price", true}}}, "Invalid plan price"},
      {"a null price", {{{"month_price", nullptr}, {"year_price", 5000}}}, "ok P1(yearly 50)"},
      {"the same id twice", {Json::object(), {{"id", 1}}}, "Invalid plan"},
      {"id 0", {{{"id", 0}}}, "Invalid plan"},
      {"id as text", {{{"id", "1"}}}, "Invalid plan"},
      {"a blank name", {{{"name", " \t"}}}, "Invalid plan"},
      {"negative traffic", {{{"transfer_enable", -1}}}, "Invalid plan"},
      {"traffic as text", {{{"transfer_enable", "10"}}}, "Invalid plan"},
      {"show as text", {{{"show", "1"}}}, "Invalid plan"},
      {"sell absent", {{{"sell", "<absent>"}}}, "Invalid plan"},
      {"renew 2", {{{"renew", 2}}}, "Invalid plan"},
      {"a plan that is no object", {Json::array()}, "Invalid plan"},
      {"a bad plan after a good one", {Json::object(), {{"show", nullptr}}}, "Invalid plan"},
      // A panel sends null for a plan without a capacity: it is on sale.
      {"no capacity limit", {{{"capacity_limit", nullptr}}}, "ok P1(monthly 10)"},
      {"not sold, hidden, sold out: skipped",
       {{{"sell", 0}}, {{"show", false}}, {{"capacity_limit", 0}}, {{"capacity_limit", 5}}},
       "ok P4(monthly 10)"},
      {"nothing but a reset price, or free periods: skipped",
       {{{"month_price", nullptr}, {"reset_price", 500}}, {{"month_price", 0}, {"onetime_price", 0}}, Json::object()},
       "ok P3(monthly 10)"},
  };
  for (const Case& c : cases) EXPECT_EQ(readGuest(c.plans), c.expected) << c.what;

  const char* const envelopes[] = {"[]",
                                   "{\"status\":\"success\"}",
                                   "{\"status\":\"fail\",\"data\":[]}",
                                   "{\"status\":\"success\",\"data\":{}}",
                                   "{\"data\":[]}",
                                   "not json"};
  for (const char* body : envelopes) {
    try {
      parseGuestCatalog(QByteArray(body), mapPlan);
      ADD_FAILURE() << "read: " << body;
    } catch (const models::FormatError& e) {
      EXPECT_STREQ(e.what(), "Invalid catalog envelope") << body;
    }
  }
  EXPECT_TRUE(parseGuestCatalog(QByteArray(R"({"status":"success","data":[]})"), mapPlan).empty());
}

class GuestCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  std::string fetch() {
    TaskProbe<XbResult<List<PlanItem>>> probe(fetchGuestCatalog(server.url().toString().toStdString(), mapPlan,
                                                                {.clock = &clock, .allowLoopbackHttp = true}));
    EXPECT_TRUE(processEventsUntil(
        [&] {
          if (probe.done()) return true;
          if (advanceWhenWaiting && clock.pendingTimerCount() > 0) clock.advance(std::chrono::seconds(5));
          return probe.done();
        },
        korvel::testing::kSafetyTimeout));
    return describe<List<PlanItem>>(probe.get(), [](const List<PlanItem>& plans) {
      std::string names;
      for (const PlanItem& plan : plans) names += (names.empty() ? "" : ", ") + plan.name;
      return names;
    });
  }
  void answer(Fault fault) { server.addFaults(kCatalogRoute, {std::move(fault)}); }

  outside::panel::PanelServer server;
  korvel::testing::ManualClock clock;
  bool advanceWhenWaiting = false;
};

TEST_F(GuestCatalogTest, ACatalogIsReadAndEverythingElseIsAFailureOfItsKind) {
  const QByteArray catalog = QJsonDocument(QJsonObject{{"status", "success"}, {"data", server.shop().plans()}}).toJson();
  answer(Fault::json(200, catalog));
  // The free trial has nothing but free periods to buy: not offered before a sign-in.
  EXPECT_EQ(fetch(), "ok 基础套餐, 专业套餐");
  EXPECT_EQ(server.requests().back().header("Accept"), "application/json");

  const std::string invalid = "unexpected 公开套餐响应无效";
  struct Case {
    const char* what;
    Fault fault;
    std::string expected;
  } cases[] = {
      {"a gateway's 503", Fault::serverStatus(503), "server(503) 加载公开套餐失败"},
      {"a redirect, not followed", Fault::redirect(302, "https://elsewhere.example.org/"), "server(302) 加载公开套餐失败"},
      {"a body over 1 MiB", Fault::json(200, QByteArray(1'048'577, ' ') + "[]"), invalid},
      {"a list", Fault::json(200, "[1, 2]"), invalid},
      {"a refusal in the success shape", Fault::json(200, R"({"status":"fail","data":[]})"), invalid},
      {"a plan of the wrong kinds", Fault::json(200, R"({"status":"success","data":[{"id":"one"}]})"), invalid},
      {"an empty body", Fault::json(200, ""), invalid},
      {"text", Fault::plainText(), invalid},
  };
  for (const Case& c : cases) {
    answer(c.fault);
    EXPECT_EQ(fetch(), c.expected) << c.what;
  }
  // Exactly the limit is still read.
  const QByteArray padded = catalog + QByteArray(kGuestCatalogMaxBytes - catalog.size(), ' ');
  answer(Fault::json(200, padded));
  EXPECT_EQ(fetch(), "ok 基础套餐, 专业套餐");
}

TEST_F(GuestCatalogTest, AnAnswerThatNeverComesEndsAfterFiveSecondsOfTheClock) {
  answer(Fault::never());
  advanceWhenWaiting = true;
  EXPECT_EQ(fetch(), "network(NetworkErrorKind.timeout) 加载公开套餐超时");
}

TEST_F(GuestCatalogTest, APanelAddressThatIsNotHttpsIsNeverAsked) {
  const auto result = korvel::testing::runUntilComplete(fetchGuestCatalog("http://panel.example.org", mapPlan));
  EXPECT_EQ(describe<List<PlanItem>>(result, [](const auto&) { return ""; }), "unexpected 商店服务地址不可用");
  EXPECT_EQ(describe<List<PlanItem>>(korvel::testing::runUntilComplete(fetchGuestCatalog(
                                         server.url().toString().toStdString(), mapPlan)),
                                     [](const auto&) { return ""; }),
            "unexpected 商店服务地址不可用");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace korvel::xboard
