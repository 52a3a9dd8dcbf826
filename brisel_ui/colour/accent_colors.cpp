#include "brisel_ui/colour/accent_colors.h"

namespace brisel {

KORVEL_RECORD_IMPL(AccentColors)

}  // namespace brisel
