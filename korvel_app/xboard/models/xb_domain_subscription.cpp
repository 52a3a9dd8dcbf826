#include "korvel_app/xboard/models/xb_domain_subscription.h"

#include "platform/records/json.h"

namespace korvel::xboard {

KORVEL_RECORD_JSON_IMPL(XbDomainSubscription)

}  // namespace korvel::xboard
