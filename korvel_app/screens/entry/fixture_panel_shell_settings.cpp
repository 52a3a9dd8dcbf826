// The panel shell's settings page, as the wide shell's tab and as the page pushed in a narrow
// window.

#include <QWidget>

#include <memory>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/services/sentry_reporting_preference.h"
#include "korvel_app/xboard/shell/xb_settings_page.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

bool isPanelShellSettingsPage(EntryPage page) {
  return page == EntryPage::panelSettingsEmbedded || page == EntryPage::panelSettingsPushed;
}

std::vector<container::Override> panelShellSettingsOverrides(EntryPage page) {
  // Nothing is read from or written to the user's own preferences: nothing stored means on.
  std::vector<container::Override> overrides{
      xboard::sentryReportingPreferenceStoreProvider.overrideWithBuild([](container::Ref) {
        return std::make_shared<const xboard::SentryReportingPreferenceStore>([] { return nullptr; });
      })};
  if (page == EntryPage::panelSettingsPushed)
    overrides.push_back(xboard::sentryReportingConfiguredProvider.overrideWithBuild([](container::Ref) { return true; }));
  return overrides;
}

QWidget* makePanelShellSettingsPage(container::ProviderContainer& container, EntryPage page) {
  if (page == EntryPage::panelSettingsPushed)
    return new xboard::XbSettingsPage({.container = &container, .embedded = false});
  // The shell's tab stands in the shell's panel theme.
  return new xboard::XbBrandTheme(xboard::xbBrandColor(),
                                  new xboard::XbSettingsPage({.container = &container, .embedded = true}));
}

}  // namespace korvel::screens::entry
