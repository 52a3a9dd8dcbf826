#include "korvel_app/providers/actions/theme.h"

#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"

namespace korvel::providers {

const container::NotifierProvider<ThemeAction> themeActionProvider("themeActionProvider");

void ThemeAction::syncSystemBrightness() {
  const auto host = ref().read(desktopHostProvider);
  if (!host->platformDark) return;
  const container::MountedFlag alive = mountedFlag();
  ref().read(actionEnvironmentProvider)->runAfterFrame([this, alive, host] {
    if (!alive) return;
    ref().read(systemBrightnessProvider.notifier())->setValue(host->platformDark() ? Brightness::dark : Brightness::light);
  });
}

}  // namespace korvel::providers
