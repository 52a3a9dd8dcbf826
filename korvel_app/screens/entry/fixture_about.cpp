// The About page of version 1.4.0 at rest and while a check for updates runs; the developer
// page of a development build with developer mode on.

#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/about/about_view.h"
#include "korvel_app/screens/settings/about/developer_view.h"

namespace korvel::screens::entry {

bool isAboutPage(EntryPage page) {
  return page == EntryPage::about || page == EntryPage::aboutChecking || page == EntryPage::developer;
}

void seedAbout(ScreensFixture& fixture, EntryPage page) {
  if (!isAboutPage(page)) return;
  fixture.state().setPackageInfo({.appName = "Vornix", .version = "1.4.0", .buildNumber = "57"});
  fixture.state().setAppEnv("dev");
  container::ProviderContainer& container = fixture.container();
  if (page == EntryPage::aboutChecking)
    container.read(providers::loadingProvider(models::LoadingTag::checkUpdate).notifier())->start();
  if (page == EntryPage::developer) {
    container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
      settings.developerMode = true;
      return settings;
    });
  }
}

QWidget* makeAboutEntryPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::developer) return new DeveloperView(container);
  return new AboutView(container);
}

}  // namespace korvel::screens::entry
