#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/xboard/models/xb_domain_mapping.h"
#include "panelkit/src/api/models/invite_model.h"
#include "panelkit/src/api/models/order_model.h"
#include "panelkit/src/api/models/plan_period.h"

namespace korvel::xboard {
namespace {

using panelkit::OrderModel;

TEST(XbDomainMapping, OrderStatusByPosition) {
  struct Case {
    std::optional<std::int64_t> code;
    std::optional<XbOrderStatus> status;
  };
  const Case cases[] = {
      {0, XbOrderStatus::pending},   {1, XbOrderStatus::processing}, {2, XbOrderStatus::cancelled},
      {3, XbOrderStatus::completed}, {4, XbOrderStatus::discounted}, {5, std::nullopt},
      {-1, std::nullopt},            {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mapOrderSummary(OrderModel{.status = c.code}).status, c.status) << c.code.value_or(-99);
}

TEST(XbDomainMapping, PeriodFromPriceKey) {
  struct Case {
    std::optional<std::string> key;
    std::optional<XbPlanPeriod> period;
  };
  const Case cases[] = {
      {"month_price", XbPlanPeriod::monthly},
      {"reset_price", XbPlanPeriod::resetTraffic},
      {"weekly_price", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mapOrderSummary(OrderModel{.period = c.key}).period, c.period) << c.key.value_or("(none)");
}

TEST(XbDomainMapping, PeriodsShareTheirPositions) {
  for (std::size_t i = 0; i < panelkit::planPeriodKeys().size(); ++i) {
    const auto library = static_cast<panelkit::PlanPeriod>(i);
    EXPECT_EQ(planPeriodOf(xbPlanPeriodOf(library)), library);
    EXPECT_EQ(records::enumName(xbPlanPeriodOf(library)), records::enumName(library));
  }
}

TEST(XbDomainMapping, OrderWithoutDataGetsDefaults) {
  const OrderSummary summary = mapOrderSummary(OrderModel{});
  EXPECT_EQ(summary, (OrderSummary{.tradeNo = ""}));
  // The epoch, in local time.
  EXPECT_EQ(summary.createdAt.microsecondsSinceEpoch(), 0);
  EXPECT_FALSE(summary.createdAt.isUtc());
}

TEST(XbDomainMapping, OrderDetailInYuan) {
  const DateTime created = DateTime::fromSecondsSinceEpoch(1700000000, true);
  const OrderModel order{.tradeNo = "T9",
                         .totalAmount = Real(1250),
                         .balanceAmount = Real(100),
                         .surplusAmount = Real(250),
                         .discountAmount = Real(5),
                         .refundAmount = Real(1),
                         .period = "year_price",
                         .status = 2,
                         .createdAt = created,
                         .orderPlan = panelkit::OrderPlanModel{.id = 4, .name = "Pro"}};
  const OrderDetail detail = mapOrderDetail(order);
  EXPECT_EQ(detail, (OrderDetail{.summary = OrderSummary{.tradeNo = "T9",
                                                         .planName = "Pro",
                                                         .period = XbPlanPeriod::yearly,
                                                         .totalAmountYuan = Real(12.5),
                                                         .status = XbOrderStatus::cancelled,
                                                         .createdAt = created},
                                 .balanceAmountYuan = Real(1),
                                 .surplusAmountYuan = Real(2.5),
                                 .surplusCreditYuan = Real(0.01),
                                 .discountAmountYuan = Real(0.05)}));
  EXPECT_EQ(detail.handlingAmountYuan, std::nullopt);
}

TEST(XbDomainMapping, CommissionRecordInYuan) {
  const DateTime created = DateTime::fromSecondsSinceEpoch(1700000000);
  const XbCommissionRecord record = mapCommissionRecord(panelkit::CommissionDetailModel{
      .id = 8, .orderAmount = 5000, .tradeNo = "T8", .getAmount = 199, .createdAt = created});
  EXPECT_EQ(record.id, 8);
  EXPECT_DOUBLE_EQ(record.amountYuan, 1.99);
  EXPECT_EQ(record.createdAt, created);
}

}  // namespace
}  // namespace korvel::xboard
