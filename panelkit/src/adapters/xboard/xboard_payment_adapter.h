#pragma once

// The payment methods, unfiltered: an unavailable method comes with `isAvailable` false and the
// caller chooses what to offer.

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/payment_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_payment_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardPaymentAdapter {
 public:
  explicit XBoardPaymentAdapter(const ApiFactory& factory);

  // In the panel's order; an answer without data gives none.
  QCoro::Task<List<PaymentMethodModel>> getPaymentMethods(ValidityScope scope = {});

  static PaymentMethodModel mapPaymentMethod(const PaymentMethodInfo& method);

 private:
  XBoardPaymentApi _api;
};

}  // namespace korvel::panelkit
