// Must not compile: three values, two wire names. With -DKORVEL_BUILD_CHECK_FIXED every
// value has its wire name and the file compiles.

#include "platform/records/enums.h"

namespace check {

KORVEL_ENUM(Stack, system, gvisor, mixed)
#ifdef KORVEL_BUILD_CHECK_FIXED
KORVEL_ENUM_WIRE(Stack, "System", "gVisor", "Mixed")
#else
KORVEL_ENUM_WIRE(Stack, "System", "gVisor")
#endif

}  // namespace check
