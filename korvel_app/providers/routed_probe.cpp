#include "korvel_app/providers/routed_probe.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(RouteStamp)

}  // namespace korvel::providers
