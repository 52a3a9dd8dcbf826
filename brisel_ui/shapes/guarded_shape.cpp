#include "brisel_ui/shapes/guarded_shape.h"

#include <cstdio>

#include "platform/base/soft_assert.h"

namespace brisel::detail {

void reportShapeFailure(const char* reason) noexcept {
  // A fixed buffer: reporting must not throw from where it was called to stop an exception.
  char message[512];
  std::snprintf(message, sizeof message, "a shape could not be built: %s", reason);
  korvel::detail::softAssertFailed(message, __FILE__, __LINE__);
}

}  // namespace brisel::detail
