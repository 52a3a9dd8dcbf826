// The general settings page over seeded settings: authentication on and the external
// controller open, so that every row of the inbound section shows.

#include "korvel_app/providers/config.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/general/general_view.h"

namespace korvel::screens::entry {

void seedGeneral(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::general) return;
  // Authentication on with a user and password, the mixed port and two hosts.
  seedConfigItems(fixture);
  container::ProviderContainer& container = fixture.container();
  container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.autoRun = true;
    settings.delayTestTimeout = 5000;
    return settings;
  });
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.allowLan = true;
    patch.externalController = models::ExternalControllerStatus::open;
    patch.secret = std::string("fixture-controller-secret");
    patch.logLevel = models::LogLevel::info;
    return patch;
  });
}

QWidget* makeGeneralPage(container::ProviderContainer& container) { return new GeneralView(container); }

}  // namespace korvel::screens::entry
