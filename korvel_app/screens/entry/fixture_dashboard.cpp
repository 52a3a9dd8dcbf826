#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

// The dashboard as after a start-up: the core connected and initialised, a profile to start
// with (the one the profiles family seeds, else one of its own), the proxy not yet running.
void seedDashboard(ScreensFixture& fixture) {
  container::ProviderContainer& container = fixture.container();
  if (container.read(providers::profilesProvider).empty()) {
    models::Profile profile;
    profile.id = 1;
    profile.type = models::ProfileType::url;
    profile.label = "Work";
    fixture.setProfiles(List<models::Profile>{profile}, profile.id);
  }
  container.read(providers::initProvider.notifier())->setValue(true);
  container.read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
}

}  // namespace korvel::screens::entry
