#pragma once

// What the navigation, the tray and the system-proxy manager are built from: the layout of
// the window's width, the pages offered in it, the tray menu and title, and whether the
// proxy is suspended on the current Wi-Fi network. Derived only; a new value is handed out
// only when it differs.

#include <cstdint>
#include <string>
#include <vector>

#include "korvel_app/models/state.h"
#include "korvel_app/providers/app.h"
#include "platform/container/providers.h"

namespace korvel::models {
class GroupIndex;
}

namespace korvel::providers {

// Whether the command line asks for safe mode ("--safe-mode"); nothing else turns it on.
bool safeModeRequested(const std::vector<std::string>& arguments);
// The application's command line through safeModeRequested.
extern const container::Provider<bool> safeModeProvider;

// Kept, like the view size they follow.
extern const container::Provider<double> viewWidthProvider;
extern const container::Provider<models::ViewMode> viewModeProvider;
extern const container::Provider<bool> isMobileViewProvider;
// Where overlays start below the top edge: room for the header on a mobile layout of newer systems.
extern const container::Provider<double> overlayTopOffsetProvider;

// Every page of the navigation, each with the layouts it is listed in.
extern const container::Provider<models::NavigationItemsState> navigationItemsStateProvider;
// The pages of the current layout (desktop above 600 wide, else mobile).
extern const container::Provider<models::NavigationItemsState> currentNavigationItemsStateProvider;
extern const container::Provider<models::PageLabel> shownPageLabelProvider;
extern const container::Provider<models::NavigationState> navigationStateProvider;
extern const container::Provider<models::MoreToolsSelectorState> moreToolsSelectorStateProvider;
extern const container::Provider<models::DashboardState> dashboardStateProvider;

extern const container::Provider<bool> suspendProvider;
extern const container::Provider<models::TrayState> trayStateProvider;
extern const container::Provider<models::TrayTitleState> trayTitleStateProvider;
extern const container::Provider<models::ProxyState> proxyStateProvider;
extern const container::Provider<Brightness> currentBrightnessProvider;

// The configured binding of an action, or one without key and modifiers.
extern const container::ProviderFamily<models::HotKeyAction, models::HotAction> getHotKeyActionProvider;

// Group name -> member name -> live delay, for the groups of the current mode; members
// without a recorded delay and groups without any are left out.
using TrayDelays = Map<std::string, Map<std::string, std::int64_t>>;
extern const container::Provider<TrayDelays> trayDelaysProvider;

// Whether the proxy runs (the run time is set).
extern const container::Provider<bool> isStartProvider;
// Whether the system DNS is to be pointed at the core: the setting is on, not in safe mode,
// and the proxy runs with authorised TUN.
extern const container::Provider<bool> shouldPatchSystemDnsProvider;

// Kept. The options the core's listener runs with; loading until the route addresses are.
extern const container::FutureProvider<models::VpnOptions> vpnOptionsProvider;
// Kept. The TUN route as CIDR blocks: the configured routes (all addresses when none) minus
// the exclusions and, while private routes bypass, the reserved ranges.
extern const container::FutureProvider<List<std::string>> vpnRouteAddressProvider;

// The offset for a mobile layout (or not) on a system of that major version.
double overlayTopOffset(bool mobileView, std::int64_t systemVersion);
// The tray's delays from the live data (see trayDelaysProvider).
TrayDelays trayDelaysOf(const models::DelayMap& delays, const List<models::Group>& shownGroups,
                        const models::GroupIndex& allGroups, const models::SelectedMap& selected,
                        const std::string& defaultTestUrl);

// The navigation table for the two flags it depends on.
List<models::NavigationItem> navigationItems(bool hasProxies, bool openLogs);
models::ViewMode viewModeOf(double width);

// The selections that keep providers from rebuilding on unrelated changes.
// The newest traffic sample, or zero before the first: the tray title follows only it.
models::Traffic lastTrafficOrZero(const container::FixedList<models::Traffic>& traffics);
// What the tray shows of the core patch.
struct TrayPatch {
  std::int64_t mixedPort = 0;
  models::Mode mode = models::Mode::rule;
  bool tunEnable = false;
  bool operator==(const TrayPatch&) const = default;
};
TrayPatch trayPatchSelector(const models::PatchClashConfig& patch);
// The patch's TUN route lists with every other TUN field at its default, so that the route
// is computed again only when a route list changes.
models::Tun tunRouteSelector(const models::PatchClashConfig& patch);

}  // namespace korvel::providers
