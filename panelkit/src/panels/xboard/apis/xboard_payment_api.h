#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_payment_models.h"

namespace korvel::panelkit {

class XBoardPaymentApi {
 public:
  explicit XBoardPaymentApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/order/getPaymentMethod. One unreadable method fails the whole list.
  QCoro::Task<ApiResponse<List<PaymentMethodInfo>>> getPaymentMethods(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
