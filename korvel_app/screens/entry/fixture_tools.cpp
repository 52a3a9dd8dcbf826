// The settings hub with developer mode on (its developer row shows) and the advanced
// configuration page.

#include "korvel_app/l10n/labels.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/tools/tools_view.h"

namespace korvel::screens::entry {

void seedTools(ScreensFixture& fixture, EntryPage page) {
  if (page != EntryPage::tools) return;
  fixture.container().read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.developerMode = true;
    return settings;
  });
}

QWidget* makeToolsEntryPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::advancedConfig) return new AdvancedConfigView(container);
  // The listed navigation pages open as titled pages here.
  return new ToolsView(container, [](models::PageLabel label, QWidget* parent) {
    return new BaseScaffold(l10n::label(label), new QWidget, parent);
  });
}

}  // namespace korvel::screens::entry
