#pragma once

// What the navigation, the tray and the system-proxy manager are built from: the layout of
// the window's width, the pages offered in it, the tray menu and title, and whether the
// proxy is suspended on the current Wi-Fi network. Derived only; a new value is handed out
// only when it differs.

#include <string>
#include <vector>

#include "korvel_app/models/state.h"
#include "korvel_app/providers/app.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// Whether the command line asks for safe mode ("--safe-mode"); nothing else turns it on.
bool safeModeRequested(const std::vector<std::string>& arguments);
// The application's command line through safeModeRequested.
extern const container::Provider<bool> safeModeProvider;

extern const container::Provider<double> viewWidthProvider;
extern const container::Provider<models::ViewMode> viewModeProvider;
extern const container::Provider<bool> isMobileViewProvider;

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

// The navigation table for the two flags it depends on.
List<models::NavigationItem> navigationItems(bool hasProxies, bool openLogs);
models::ViewMode viewModeOf(double width);

}  // namespace korvel::providers
