#include "panelkit/src/panels/xboard/apis/xboard_payment_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/models/record_list.h"

namespace korvel::panelkit {

QCoro::Task<ApiResponse<List<PaymentMethodInfo>>> XBoardPaymentApi::getPaymentMethods(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/user/order/getPaymentMethod", {}, std::move(scope));
    co_return ApiResponse<List<PaymentMethodInfo>>::fromMap(
        answer, [](const Json& data) { return recordListOf<PaymentMethodInfo>(data, "data"); });
  } catch (...) {
    rethrowWithPrefix("获取支付方式失败: ");
  }
}

}  // namespace korvel::panelkit
