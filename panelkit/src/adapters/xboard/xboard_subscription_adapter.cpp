#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardSubscriptionAdapter::XBoardSubscriptionAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<SubscriptionModel> XBoardSubscriptionAdapter::getSubscription(ValidityScope scope) {
  co_return mapSubscription(co_await _api.getSubscription(std::move(scope)));
}

QCoro::Task<std::string> XBoardSubscriptionAdapter::getSubscribeUrl(ValidityScope scope) {
  const SubscriptionInfo subscription = co_await _api.getSubscription(std::move(scope));
  co_return subscription.subscribeUrl ? subscription.subscribeUrl->value() : std::string();
}

SubscriptionModel XBoardSubscriptionAdapter::mapSubscription(const SubscriptionInfo& s) {
  std::optional<SubscriptionPlanModel> plan;
  if (s.plan) {
    plan = SubscriptionPlanModel{.name = s.plan->name,
                                 .id = s.plan->id,
                                 .price = s.plan->price,
                                 .description = s.plan->description,
                                 .transferEnable = s.plan->transferEnable,
                                 .speedLimit = s.plan->speedLimit};
  }
  return {.subscribeUrl = s.subscribeUrl,
          .plan = std::move(plan),
          .token = s.token,
          .expiredAt = s.expiredAt,
          .u = s.u,
          .d = s.d,
          .transferEnable = s.transferEnable,
          .planId = s.planId,
          .email = s.email,
          .uuid = s.uuid,
          .deviceLimit = s.deviceLimit,
          .speedLimit = s.speedLimit,
          .nextResetAt = s.nextResetAt,
          .resetDay = s.resetDay};
}

}  // namespace korvel::panelkit
