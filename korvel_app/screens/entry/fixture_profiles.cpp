#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

void seedProfiles(ScreensFixture&, bool) {}

}  // namespace korvel::screens::entry
