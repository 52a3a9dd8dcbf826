#include "korvel_app/xboard/models/xb_domain_mapping.h"

#include "panelkit/src/api/models/invite_model.h"
#include "panelkit/src/api/models/order_model.h"
#include "panelkit/src/api/models/plan_period.h"

namespace korvel::xboard {

namespace {

std::optional<Real> yuanOf(const std::optional<Real>& cents) {
  if (!cents) return std::nullopt;
  return Real(double(*cents) / 100);
}

}  // namespace

XbPlanPeriod xbPlanPeriodOf(panelkit::PlanPeriod period) { return static_cast<XbPlanPeriod>(period); }

panelkit::PlanPeriod planPeriodOf(XbPlanPeriod period) { return static_cast<panelkit::PlanPeriod>(period); }

std::optional<XbOrderStatus> xbOrderStatusOf(std::optional<std::int64_t> code) {
  const auto status = panelkit::orderStatusOf(code);
  if (!status) return std::nullopt;
  return static_cast<XbOrderStatus>(*status);
}

OrderSummary mapOrderSummary(const panelkit::OrderModel& order) {
  std::optional<XbPlanPeriod> period;
  if (const auto libraryPeriod = panelkit::planPeriodFromKey(order.period)) period = xbPlanPeriodOf(*libraryPeriod);
  std::optional<std::string> planName;
  if (order.orderPlan) planName = order.orderPlan->name;
  return OrderSummary{
      .tradeNo = order.tradeNo.value_or(""),
      .planName = std::move(planName),
      .period = period,
      .totalAmountYuan = yuanOf(order.totalAmount),
      .status = xbOrderStatusOf(order.status),
      .createdAt = order.createdAt.value_or(DateTime::fromMicrosecondsSinceEpoch(0)),
  };
}

OrderDetail mapOrderDetail(const panelkit::OrderModel& order) {
  return OrderDetail{
      .summary = mapOrderSummary(order),
      .balanceAmountYuan = yuanOf(order.balanceAmount),
      .surplusAmountYuan = yuanOf(order.surplusAmount),
      .surplusCreditYuan = yuanOf(order.refundAmount),
      .discountAmountYuan = yuanOf(order.discountAmount),
      .handlingAmountYuan = yuanOf(order.handlingAmount),
  };
}

XbCommissionRecord mapCommissionRecord(const panelkit::CommissionDetailModel& detail) {
  return XbCommissionRecord{
      .id = detail.id, .amountYuan = double(detail.getAmount) / 100, .createdAt = detail.createdAt};
}

}  // namespace korvel::xboard
