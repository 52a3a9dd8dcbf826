#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

void seedDashboard(ScreensFixture&) {}

}  // namespace korvel::screens::entry
