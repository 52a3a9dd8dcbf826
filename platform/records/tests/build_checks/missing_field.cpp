// Must not compile: `port` is a member but not in the field list. With
// -DKORVEL_BUILD_CHECK_FIXED the list is complete and the file compiles.

#include "platform/records/record.h"

namespace check {

struct Endpoint {
  std::string host;
  std::int64_t port = 0;
  korvel::Real weight = 1.0;
#ifdef KORVEL_BUILD_CHECK_FIXED
  KORVEL_RECORD(Endpoint, host, port, weight)
#else
  KORVEL_RECORD(Endpoint, host, weight)
#endif
};
KORVEL_RECORD_IMPL(Endpoint)

}  // namespace check
