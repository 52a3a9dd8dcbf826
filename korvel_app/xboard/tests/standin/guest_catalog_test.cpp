// The shop's catalog before login against the stand-in panel: its address, its own bounded read
// on an injected clock, and the answers that are not a catalog.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "korvel_app/xboard/services/guest_catalog.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "outside/panel/panel_server.h"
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
      {"http://panel.example.org", std::nullopt},
      {"http://127.0.0.1:8787", std::nullopt},
      {"https://user@panel.example.org", std::nullopt},
      {"https://panel.example.org/?a=1", std::nullopt},
      {"https://panel.example.org/#top", std::nullopt},
      {"https:///path", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto address = guestCatalogAddress(c.base);
    EXPECT_EQ(address ? std::optional(address->toString().toStdString()) : std::nullopt, c.expected) << c.base;
  }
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
  EXPECT_EQ(fetch(), "ok 基础套餐, 专业套餐, 体验套餐");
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
  EXPECT_EQ(fetch(), "ok 基础套餐, 专业套餐, 体验套餐");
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
