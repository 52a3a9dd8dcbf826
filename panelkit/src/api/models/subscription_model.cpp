#include "panelkit/src/api/models/subscription_model.h"

#include "panelkit/src/core/models/panel_json.h"

namespace korvel::panelkit {

KORVEL_RECORD_IMPL(SubscriptionPlanModel)
KORVEL_RECORD_IMPL(SubscriptionModel)

Json SubscriptionPlanModel::toJson() const { return panelRecordToJson(*this); }
Json SubscriptionModel::toJson() const { return panelRecordToJson(*this); }

}  // namespace korvel::panelkit
