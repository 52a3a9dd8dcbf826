#include "korvel_app/models/config.h"

#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(Filter)
KORVEL_RECORD_JSON_IMPL(AuthenticationProps)

}  // namespace korvel::models
