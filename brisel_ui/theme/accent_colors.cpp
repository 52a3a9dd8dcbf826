#include "brisel_ui/theme/accent_colors.h"

namespace brisel {

KORVEL_RECORD_IMPL(AccentColors)

}  // namespace brisel
