#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/xboard/models/bootstrap_envelope.h"
#include "korvel_app/xboard/models/bootstrap_payload.h"
#include "korvel_app/xboard/models/order_summary.h"
#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/models/xb_domain_mapping.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "panelkit/src/api/models/order_model.h"
#include "platform/records/json.h"

namespace korvel::xboard {
namespace {

OrderSummary sampleSummary() {
  return OrderSummary{.tradeNo = "T100",
                      .planName = "Pro",
                      .period = XbPlanPeriod::quarterly,
                      .totalAmountYuan = Real(12.5),
                      .status = XbOrderStatus::pending,
                      .createdAt = DateTime::fromSecondsSinceEpoch(1700000000)};
}

TEST(XbDomainRecords, OrderSummaryTextForm) {
  EXPECT_EQ(sampleSummary().toString(),
            "OrderSummary(tradeNo: T100, planName: Pro, period: XbPlanPeriod.quarterly, totalAmountYuan: 12.5, "
            "status: XbOrderStatus.pending, createdAt: " +
                DateTime::fromSecondsSinceEpoch(1700000000).toIso8601() + ")");
}

TEST(XbDomainRecords, OrderSummaryJsonRoundTrip) {
  const OrderSummary summary = sampleSummary();
  const Json json = summary.toJson();
  EXPECT_EQ(json.dump(), "{\"tradeNo\":\"T100\",\"planName\":\"Pro\",\"period\":\"quarterly\","
                        "\"totalAmountYuan\":12.5,\"status\":\"pending\",\"createdAt\":\"" +
                            summary.createdAt.toIso8601() + "\"}");
  EXPECT_EQ(OrderSummary::fromJson(json), summary);
}

TEST(XbDomainRecords, OrderSummaryWithoutPeriodAndStatusWritesNulls) {
  const OrderSummary summary{.tradeNo = "T1"};
  const Json json = summary.toJson();
  ASSERT_TRUE(json.contains("period"));
  ASSERT_TRUE(json.contains("status"));
  EXPECT_TRUE(json["period"].is_null());
  EXPECT_TRUE(json["status"].is_null());
  EXPECT_EQ(OrderSummary::fromJson(json), summary);
}

TEST(XbDomainRecords, NeverFilledFieldsStayOutOfEquality) {
  // Nothing can fill them, so they read as absent and cannot make two values differ.
  const OrderDetail detail{.summary = sampleSummary(), .balanceAmountYuan = Real(1)};
  EXPECT_EQ(detail.paymentMethod.get(), std::nullopt);
  EXPECT_EQ(detail, (OrderDetail{.summary = sampleSummary(), .balanceAmountYuan = Real(1)}));
  EXPECT_NE(detail, (OrderDetail{.summary = sampleSummary(), .balanceAmountYuan = Real(2)}));
  EXPECT_NE(detail.toString().find("paymentMethod: null"), std::string::npos);

  const CouponInfo coupon{.code = "SAVE", .type = 1, .value = 20};
  EXPECT_EQ(coupon.discountAmountCents.get(), std::nullopt);
  EXPECT_EQ(coupon, (CouponInfo{.code = "SAVE", .type = 1, .value = 20}));
  EXPECT_NE(coupon, coupon.with(&CouponInfo::endedAt, DateTime::fromSecondsSinceEpoch(5)));
}

TEST(XbDomainRecords, PagedListsCompareItemsInOrder) {
  using Page = XbPagedList<OrderSummary>;
  const OrderSummary a{.tradeNo = "A"};
  const OrderSummary b{.tradeNo = "B"};
  const Page page{.items = {a, b}, .page = 1, .pageSize = 2, .total = 5};
  EXPECT_EQ(page, (Page{.items = {a, b}, .page = 1, .pageSize = 2, .total = 5}));
  EXPECT_EQ(std::hash<Page>{}(page), std::hash<Page>{}(Page{.items = {a, b}, .page = 1, .pageSize = 2, .total = 5}));
  EXPECT_NE(page, (Page{.items = {b, a}, .page = 1, .pageSize = 2, .total = 5}));
  EXPECT_NE(page, (Page{.items = {a, b}, .page = 1, .pageSize = 2, .total = 6}));
  EXPECT_EQ(page.toString().rfind("XbPagedList<OrderSummary>(items: [OrderSummary(tradeNo: A, ", 0), 0u);
}

TEST(XbDomainRecords, PlanItemComparesPricesInOrder) {
  const PricePlan month{.period = XbPlanPeriod::monthly, .amountYuan = Real(10)};
  const PricePlan year{.period = XbPlanPeriod::yearly, .amountYuan = Real(100)};
  const PlanItem plan{.id = 3, .name = "Pro", .renewable = true, .transferEnableGb = 100, .prices = {month, year}};
  EXPECT_EQ(plan, plan.with(&PlanItem::prices, List<PricePlan>{month, year}));
  EXPECT_NE(plan, plan.with(&PlanItem::prices, List<PricePlan>{year, month}));
  EXPECT_EQ(plan.toString(),
            "PlanItem(id: 3, name: Pro, renewable: true, description: null, transferEnableGb: 100, prices: "
            "[PricePlan(period: XbPlanPeriod.monthly, amountYuan: 10.0), PricePlan(period: XbPlanPeriod.yearly, "
            "amountYuan: 100.0)])");
}

TEST(XbDomainRecords, SubscriptionTextFormAndJsonRoundTrip) {
  const XbDomainSubscription subscription{.email = "a@example.com",
                                          .uuid = std::string("u-secret-1"),
                                          .planName = "Pro",
                                          .totalBytes = 1000,
                                          .usedBytes = 10,
                                          .expiredAt = DateTime::fromSecondsSinceEpoch(1800000000, true),
                                          .resetDay = 3,
                                          .planId = 7};
  const std::string text = subscription.toString();
  EXPECT_EQ(text.rfind("XbDomainSubscription(email: a@example.com, uuid: ***, planName: Pro, ", 0), 0u);
  EXPECT_EQ(text.find("u-secret-1"), std::string::npos);

  const Json json = subscription.toJson();
  EXPECT_EQ(json["uuid"], "u-secret-1");
  EXPECT_EQ(json["expiredAt"], "2027-01-15T08:00:00.000Z");
  EXPECT_TRUE(json["nextResetAt"].is_null());
  EXPECT_EQ(XbDomainSubscription::fromJson(json), subscription);
}

// Each record read from the panel, a mirror or a cache of either, with the places of its texts:
// a short text there is read, a 48 MiB one refuses the whole document with a decode error.
TEST(XbDomainRecords, AHugeTextInAnyFieldOfAnyRecordRefusesTheDocument) {
  struct Case {
    const char* record;
    std::function<void(const Json&)> read;
    const char* sample;
    std::vector<const char*> texts;  // JSON pointers
  };
  const Json summary = sampleSummary().toJson();
  const std::vector<Case> cases = {
      {"BootstrapEnvelope", [](const Json& j) { BootstrapEnvelope::fromJson(j); },
       R"({"schema_version":1,"encrypted":"AAAA"})", {"/encrypted"}},
      {"BootstrapEndpoint", [](const Json& j) { BootstrapEndpoint::fromDynamic(j.at("e")); },
       R"({"e":{"url":"https://api.example","region":"cn"}})", {"/e/url", "/e/region"}},
      {"BootstrapEndpoint as text", [](const Json& j) { BootstrapEndpoint::fromDynamic(j.at("e")); },
       R"({"e":"https://api.example"})", {"/e"}},
      {"BootstrapPayload", [](const Json& j) { BootstrapPayload::fromJson(j); },
       R"({"api_endpoints":["https://a.example"],"subscription_endpoints":[{"url":"https://s.example"}],)"
       R"("next_bootstrap_urls":["https://n.example","https://m.example"]})",
       {"/api_endpoints/0", "/subscription_endpoints/0/url", "/next_bootstrap_urls/1"}},
      {"OrderSummary", [](const Json& j) { OrderSummary::fromJson(j); }, nullptr, {"/tradeNo", "/planName"}},
      {"OrderDetail", [](const Json& j) { mapOrderDetail(panelkit::OrderModel::fromJson(j)); },
       R"({"trade_no":"T1","plan":{"id":1,"name":"Pro"},"period":"month_price","status":0,"total_amount":100})",
       {"/trade_no", "/plan/name"}},
      {"XbDomainSubscription", [](const Json& j) { parseStoredAccount(j.dump()); },
       R"({"email":"a@b.example","uuid":"u-1","planName":"Pro","totalBytes":1,"usedBytes":0})",
       {"/email", "/uuid", "/planName"}},
  };
  std::string huge(48u << 20, 'a');
  for (const Case& c : cases) {
    const Json sample = c.sample ? records::parseJson(c.sample) : summary;
    ASSERT_NO_THROW(c.read(sample)) << c.record;
    for (const char* at : c.texts) {
      const Json::json_pointer pointer(at);
      Json json = sample;
      json[pointer] = "x";
      EXPECT_NO_THROW(c.read(json)) << c.record << at;
      json[pointer] = std::move(huge);
      EXPECT_THROW(c.read(json), records::DecodeError) << c.record << at;
      huge = std::move(json[pointer].get_ref<std::string&>());
    }
  }
  ASSERT_EQ(huge.size(), 48u << 20);
  // A ciphertext may be as long as the largest body a mirror is read for, and no longer.
  const auto envelope = [](std::size_t size) {
    return Json{{"schema_version", 1}, {"encrypted", std::string(size, 'A')}};
  };
  EXPECT_NO_THROW(BootstrapEnvelope::fromJson(envelope(kMaxBootstrapCiphertextBytes)));
  EXPECT_THROW(BootstrapEnvelope::fromJson(envelope(kMaxBootstrapCiphertextBytes + 1)), records::DecodeError);
}

TEST(XbDomainRecords, YuanToCentsFollowsTheAmountRule) {
  struct Case {
    double yuan;
    std::optional<std::int64_t> cents;
  };
  const Case cases[] = {
      {12.5, 1250},  {0, std::nullopt},     {0.001, std::nullopt}, {0.01, 1},
      {-3, std::nullopt}, {9e13, 9000000000000000}, {90071992547409.9, 9007199254740990},
      {90071992547410.0, std::nullopt}, {1e20, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(yuanToCents(c.yuan), c.cents) << c.yuan;
}

TEST(XbDomainRecords, AmountTextRule) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> cents;
  };
  const Case cases[] = {
      {" 12.5 ", 1250}, {"3", 300},          {"0.07", 7},           {"007.10", 710},       {"0.01", 1},
      {"5.", std::nullopt}, {"12.5.0", std::nullopt}, {"+5", std::nullopt}, {"1 000", std::nullopt},
      {"0", std::nullopt}, {"0.00", std::nullopt}, {"1.234", std::nullopt}, {"1.", std::nullopt},
      {".5", std::nullopt}, {"1e3", std::nullopt}, {"-1", std::nullopt},    {"", std::nullopt},
      {"90071992547409.91", 9007199254740991}, {"90071992547409.92", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseYuanToCents(c.text), c.cents) << c.text;
}

TEST(XbDomainRecords, SecondsToDateTime) {
  EXPECT_EQ(dateTimeFromSeconds(1700000000), DateTime::fromSecondsSinceEpoch(1700000000));
  for (const std::int64_t seconds : {std::int64_t{0}, std::int64_t{-5}}) {
    const DateTime before = DateTime::now();
    const DateTime got = dateTimeFromSeconds(seconds);
    EXPECT_FALSE(got.isUtc());
    EXPECT_FALSE(got.isBefore(before));
    EXPECT_FALSE(got.isAfter(DateTime::now()));
  }
}

}  // namespace
}  // namespace korvel::xboard
