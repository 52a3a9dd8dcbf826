#include "panelkit/src/adapters/xboard/xboard_payment_adapter.h"

#include <vector>

#include "panelkit/src/core/factory/api_factory.h"

namespace korvel::panelkit {

XBoardPaymentAdapter::XBoardPaymentAdapter(const ApiFactory& factory) : _api(factory.httpService()) {}

QCoro::Task<List<PaymentMethodModel>> XBoardPaymentAdapter::getPaymentMethods(ValidityScope scope) {
  const ApiResponse<List<PaymentMethodInfo>> response = co_await _api.getPaymentMethods(std::move(scope));
  std::vector<PaymentMethodModel> methods;
  if (response.data) {
    methods.reserve(response.data->size());
    for (const PaymentMethodInfo& method : *response.data) methods.push_back(mapPaymentMethod(method));
  }
  co_return List<PaymentMethodModel>(std::move(methods));
}

PaymentMethodModel XBoardPaymentAdapter::mapPaymentMethod(const PaymentMethodInfo& m) {
  return {.id = m.id,
          .name = m.name,
          .paymentMethod = m.paymentMethod.value_or(m.id),
          .handlingFeeFixed = static_cast<double>(m.feeFixedCents),
          .handlingFeePercent = m.feePercent,
          .icon = m.icon,
          .isAvailable = m.isAvailable,
          .config = m.config,
          .description = m.description,
          .minAmount = m.minAmount,
          .maxAmount = m.maxAmount};
}

}  // namespace korvel::panelkit
