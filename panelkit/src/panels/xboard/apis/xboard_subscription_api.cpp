#include "panelkit/src/panels/xboard/apis/xboard_subscription_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

QCoro::Task<SubscriptionInfo> XBoardSubscriptionApi::getSubscription(ValidityScope scope) {
  try {
    // Failures are recovered on another endpoint, never retried on this one.
    RequestExtras extras;
    extras.skipRetry = true;
    const Json answer = co_await _http->getRequest("/api/v1/user/getSubscribe", extras, std::move(scope));
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_object()) {
      throw ApiException(
          "Subscription response data field is not an object (possibly hook-modified or banned user response)");
    }
    co_return SubscriptionInfo::fromJson(*data);
  } catch (...) {
    rethrowWithPrefix("Get subscription failed: ");
  }
}

}  // namespace korvel::panelkit
