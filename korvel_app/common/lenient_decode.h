#pragma once

// Lenient decoding of stored data, as the common layer names it. The mechanism lives with the
// records (korvel_app/models/lenient.h); its warnings reach commonPrint at level warning
// through the damage sink that print.cpp installs.

#include "korvel_app/models/lenient.h"

namespace korvel::common {

using models::AcceptanceTest;
using models::decodeDiscardingDamaged;
using models::decodeOrDefault;
using models::pruneDamagedList;
using models::pruneDamagedMap;
using models::pruneDamagedValue;
using models::warnDamaged;

}  // namespace korvel::common
