#include "panelkit/src/panels/xboard/apis/xboard_order_api.h"

#include <algorithm>

#include "panelkit/src/api/models/plan_period.h"
#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/models/panel_json.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

namespace {

void requireTradeNo(const std::string& tradeNo) {
  if (tradeNo.empty()) throw ParameterException("tradeNo cannot be empty");
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

Json CheckoutResult::toJson() const {
  Json out = Json::object();
  out["type"] = type;
  out["data"] = data.json();
  return out;
}

QCoro::Task<OrderResponse> XBoardOrderApi::getOrders(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/user/order/fetch", {}, std::move(scope));
    co_return OrderResponse::fromJson(answer);
  } catch (...) {
    rethrowWithPrefix("获取订单列表失败: ");
  }
}

QCoro::Task<ApiResponse<std::string>> XBoardOrderApi::createOrder(std::int64_t planId, std::string period,
                                                                  std::optional<std::string> couponCode,
                                                                  ValidityScope scope) {
  if (planId < 1) throw ParameterException("planId must be positive, got " + std::to_string(planId));
  const auto& keys = planPeriodKeys();
  if (std::find(keys.begin(), keys.end(), period) == keys.end()) {
    throw ParameterException("period must be one of " + planPeriodKeySet() + " (F338), got \"" + period + "\"");
  }
  try {
    const CreateOrderRequest body{.planId = planId, .period = std::move(period), .couponCode = std::move(couponCode)};
    const Json answer = co_await _http->postRequest("/api/v1/user/order/save", body.toJson(), std::move(scope));
    throwIfRejected(answer, "订单创建被拒绝");
    const Json* data = member(answer, "data");
    if (data == nullptr || !data->is_string()) throw EndpointException("Order creation response missing trade_no", 200);
    checkPanelTextBounds(*data, "trade_no");
    co_return ApiResponse<std::string>::fromMap(answer, [](const Json& v) { return v.get<std::string>(); });
  } catch (...) {
    rethrowWithPrefix("创建订单失败: ");
  }
}

QCoro::Task<CheckoutResult> XBoardOrderApi::checkout(std::string tradeNo, std::string method, ValidityScope scope) {
  requireTradeNo(tradeNo);
  if (method.empty()) throw ParameterException("method cannot be empty (use payment_method id from getPaymentMethods)");
  try {
    const SubmitOrderRequest body{.tradeNo = std::move(tradeNo), .method = std::move(method)};
    const Json answer = co_await _http->postRequest("/api/v1/user/order/checkout", body.toJson(), std::move(scope));
    throwIfRejected(answer, "订单结算被拒绝");
    // A bare {type, data} of the panel arrives as the data of the normalised answer.
    const Json* data = member(answer, "data");
    const Json& form = data != nullptr && data->is_object() ? *data : answer;
    CheckoutResult result;
    if (const Json* type = member(form, "type"); type != nullptr && !type->is_null()) {
      if (!type->is_number_integer()) records::throwWrongType(*type, "int?", "type");
      result.type = records::decodeValue<std::int64_t>(*type);
    }
    // The payment address or QR content: a text no longer than any other of the panel's.
    if (const Json* value = member(form, "data")) {
      checkPanelTextBounds(*value, "data");
      result.data = AnyValue(*value);
    }
    co_return result;
  } catch (...) {
    rethrowWithPrefix("提交支付失败: ");
  }
}

QCoro::Task<ApiResponse<Json>> XBoardOrderApi::cancelOrder(std::string tradeNo, ValidityScope scope) {
  requireTradeNo(tradeNo);
  try {
    Json body = Json::object();
    body["trade_no"] = std::move(tradeNo);
    const Json answer = co_await _http->postRequest("/api/v1/user/order/cancel", std::move(body), std::move(scope));
    co_return ApiResponse<Json>::fromMap(answer, [](const Json& v) { return v; });
  } catch (...) {
    rethrowWithPrefix("取消订单失败: ");
  }
}

}  // namespace korvel::panelkit
