#pragma once

// What the order decision tests share: quotes made from what the stand-in panel shows now, the
// flow's answer as one line with the stages and questions it went through, and the panel's
// orders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/xboard/services/confirmed_order.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"

namespace korvel::xboard::testing {

inline const std::string kStateUnclear = "unconfirmed 订单状态发生变化或无法确认，请先前往“我的订单”核对。";
inline const std::string kCreateUnclear = "unconfirmed 下单结果尚未确认，请核对“我的订单”，不要重复下单。";
inline const std::string kQuoteChanged = "business 套餐、所选周期或价格已变化，或暂时无法核实，请返回重新选择。";
inline const std::string kOldCancelled = "unconfirmed 旧单已取消，本次没有创建新订单，请核对“我的订单”。";
inline const std::string kCancelUnclear = "unconfirmed 未能确认旧单已取消，本次没有创建新订单，请核对“我的订单”。";

inline const char* stageName(ConfirmedOrderStage stage) {
  static const char* const names[] = {"checking", "awaiting", "cancelling", "checkingCancellation", "creating",
                                      "verifying"};
  return names[static_cast<int>(stage)];
}

inline std::string describeOrder(const XbResult<std::optional<std::string>>& result) {
  return describe<std::optional<std::string>>(result, [](const auto& n) { return n.value_or("-"); });
}

class ConfirmedOrderTest : public FacadeTest {
 protected:
  // A quote of `planId` for `period` at `cents`, for the subscription as the panel shows it now;
  // plan 2 yearly at its catalogue price by default.
  ConfirmedOrderQuote quote(std::int64_t planId = 2, models::XbPlanPeriod period = models::XbPlanPeriod::yearly,
                            std::int64_t cents = 39900) {
    const panelkit::SubscriptionModel now = korvel::testing::runUntilComplete(sdk->subscriptionAdapter()->getSubscription());
    return {.planId = planId,
            .planName = planId == 1 ? "基础套餐" : "专业套餐",
            .period = period,
            .payableAmount = cents,
            .listPrice = cents,
            .couponCode = std::nullopt,
            .couponEndsAt = std::nullopt,
            .subscription = {.planId = now.planId,
                             .transferEnable = now.transferEnable.value_or(0),
                             .expiredAt = now.expiredAt,
                             .hasActivePlan = ConfirmedOrderSubscription::activeAt(now.planId, now.expiredAt, this->now)}};
  }

  // The flow's answer: "ok <trade number or ->", or the failure; the stages and questions are
  // kept, and `atStage` hears each stage as it is reported.
  std::string confirm(const ConfirmedOrderQuote& q, bool replace = false) {
    return describeOrder(run(facade->confirmOrder(
        q,
        [this, replace](ConfirmedOrderConflict conflict) -> QCoro::Task<bool> {
          conflicts.push_back(conflict);
          co_return replace;
        },
        {}, [this](ConfirmedOrderStage stage) {
          stages += std::string(stages.empty() ? "" : " ") + stageName(stage);
          if (atStage) atStage(stage);
        })));
  }

  // A new stand-in in `options`' envelope, signed in, with a facade and order memory of its own.
  void freshPanel(outside::panel::PanelOptions options = {}) {
    facade.reset();
    forgetOrderSessions(sdk.get());
    restart(std::move(options));
    facade = makeFacade();
    conflicts.clear();
    stages.clear();
    atStage = {};
  }

  std::size_t ordersOnPanel() const { return server->shop().orders(kEmail).size(); }
  std::string newestTradeNo() const {
    const auto& orders = server->shop().orders(kEmail);
    return orders.empty() ? std::string("(none)") : orders.back().tradeNo.toStdString();
  }

  std::vector<ConfirmedOrderConflict> conflicts;
  std::string stages;
  std::function<void(ConfirmedOrderStage)> atStage;
};

}  // namespace korvel::xboard::testing
