#include "panelkit/src/api/models/payment_model.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(PaymentMethodModel)

Json PaymentMethodModel::toJson() const { return panelRecordToJson(*this); }

}  // namespace korvel::panelkit
