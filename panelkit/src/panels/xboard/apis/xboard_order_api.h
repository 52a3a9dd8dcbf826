#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_order_models.h"

namespace korvel::panelkit {

// What a checkout answers: how to pay (1: a payment address, 0: QR content, -1: already paid)
// and its data (the address, the content, or true).
struct CheckoutResult {
  std::int64_t type = 0;
  AnyValue data;
  Json toJson() const;
};

// The order endpoints. Arguments are checked before anything is sent (ParameterException);
// the three writes are sent once, never retried or replayed.
class XBoardOrderApi {
 public:
  explicit XBoardOrderApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/order/fetch: the whole list.
  QCoro::Task<OrderResponse> getOrders(ValidityScope scope = {});
  // POST /api/v1/user/order/save; data: the trade number. A refusal is an ApiException (400);
  // an answer without a trade number an EndpointException (200): the order may exist.
  QCoro::Task<ApiResponse<std::string>> createOrder(std::int64_t planId, std::string period,
                                                    std::optional<std::string> couponCode, ValidityScope scope = {});
  // POST /api/v1/user/order/checkout, its {type, data} inside "data" or beside it.
  QCoro::Task<CheckoutResult> checkout(std::string tradeNo, std::string method, ValidityScope scope = {});
  // POST /api/v1/user/order/cancel; the answer's data as received.
  QCoro::Task<ApiResponse<Json>> cancelOrder(std::string tradeNo, ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
