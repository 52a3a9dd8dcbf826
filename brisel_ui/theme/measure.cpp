#include "brisel_ui/theme/measure.h"

#include <algorithm>

#include "platform/base/soft_assert.h"

namespace brisel {

double effectiveTextScale(std::optional<double> userFactor, double platformFactor, double minimum, double maximum) {
  if (!KORVEL_SOFT_ASSERT(minimum <= maximum)) maximum = minimum;
  return std::clamp(userFactor.value_or(platformFactor), minimum, maximum);
}

}  // namespace brisel
