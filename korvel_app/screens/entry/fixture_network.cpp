// The network settings page over settings whose outbound interface is custom: the name row
// shows under its mode. The fixture's desktop has no system proxy, so that row says so; TUN's
// rights cannot be had here, so its switch is off and inert.

#include "korvel_app/providers/config.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/network/network_view.h"

namespace korvel::screens::entry {

void seedNetwork(ScreensFixture& fixture) {
  container::ProviderContainer& container = fixture.container();
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    patch.interfaceNameMode = models::InterfaceNameMode::custom;
    patch.interfaceName = "eth0";
    patch.tun.stack = models::TunStack::mixed;
    patch.keepAliveIdle = 1;
    // Three TUN entries for all profiles, two of them with their lines under the section.
    patch.tunOverrideKeys = Set<models::TunOverrideKey>{models::TunOverrideKey::mtu,
                                                        models::TunOverrideKey::congestionController,
                                                        models::TunOverrideKey::udpTimeout};
    patch.tunOverride.mtu = 1500;
    patch.tunOverride.congestionController = "bbr";
    return patch;
  });
}

QWidget* makeNetworkEntryPage(container::ProviderContainer& container) { return makeNetworkPage(container); }

}  // namespace korvel::screens::entry
