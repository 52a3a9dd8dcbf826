#include "korvel_app/providers/view_state.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>

#include "korvel_app/common/cidr.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/proxies_state.h"

namespace korvel::providers {

using container::Lifetime;
using container::Ref;
using models::NavigationItem;
using models::NavigationItemMode;
using models::PageLabel;

namespace {

bool hasMode(const NavigationItem& item, NavigationItemMode mode) {
  return std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end();
}

NavigationItem item(const char* glyph, PageLabel label, List<NavigationItemMode> modes) {
  return NavigationItem{.glyph = glyph, .label = label, .builder = {}, .path = {}, .modes = std::move(modes)};
}

// What the VPN options read of the network setting.
struct VpnNetwork {
  bool authenticated = false;
  List<std::string> bypassDomain;
  bool operator==(const VpnNetwork&) const = default;
};

QCoro::Task<List<std::string>> routeAddressesOf(models::Tun tun, bool bypassPrivateRoute) {
  std::vector<std::string> exclusions = common::tunExcludeAddresses(tun, bypassPrivateRoute);
  if (tun.routeAddress.empty() && exclusions.empty()) co_return List<std::string>{};
  auto subtraction = common::subtractCidrsInBackground(tun.routeAddress.toVector(), std::move(exclusions));
  co_return List<std::string>(co_await subtraction);
}

QCoro::Task<models::VpnOptions> vpnOptionsOf(Ref ref) {
  const auto network = ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) {
    return VpnNetwork{.authenticated = !n.authentication.credentials().empty(), .bypassDomain = n.bypassDomain};
  }));
  const auto [port, tun] = ref.watch(patchClashConfigProvider.select(
      [](const models::PatchClashConfig& c) { return std::make_pair(c.mixedPort, c.tun); }));
  const auto vpn = ref.watch(vpnSettingProvider);
  const bool safeMode = ref.watch(safeModeProvider);
  auto routes = ref.watch(vpnRouteAddressProvider.future());
  List<std::string> routeAddress = co_await routes;
  co_return models::VpnOptions{.enable = vpn.enable && !safeMode,
                               .port = port,
                               .ipv6 = vpn.ipv6,
                               .dnsHijacking = vpn.dnsHijacking,
                               .accessControlProps = vpn.accessControlProps,
                               .allowBypass = vpn.allowBypass,
                               .systemProxy = vpn.systemProxy && !network.authenticated && !safeMode,
                               .bypassDomain = network.bypassDomain,
                               .stack = std::string(records::enumName(tun.stack)),
                               .routeAddress = std::move(routeAddress),
                               .mtu = tun.mtu,
                               .congestionController = tun.congestionController};
}

QCoro::Task<List<std::string>> vpnRouteAddressOf(Ref ref) {
  // Only the route lists: other TUN settings do not recompute the route.
  const auto tun = ref.watch(patchClashConfigProvider.select(&tunRouteSelector));
  const bool bypassPrivateRoute =
      ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.bypassPrivateRoute; }));
  auto addresses = routeAddressesOf(tun, bypassPrivateRoute);
  co_return co_await addresses;
}

bool isRegistrable(const models::HotKeyAction& action) {
  using models::KeyboardModifier;
  const auto& m = action.modifiers;
  return action.key && (m.contains(KeyboardModifier::control) || m.contains(KeyboardModifier::alt) ||
                        m.contains(KeyboardModifier::shift) || m.contains(KeyboardModifier::meta));
}

}  // namespace

bool safeModeRequested(const std::vector<std::string>& arguments) {
  // The first argument is the program itself.
  return std::find(arguments.begin() + std::min<std::ptrdiff_t>(1, std::ssize(arguments)), arguments.end(),
                   "--safe-mode") != arguments.end();
}

const container::Provider<bool> safeModeProvider("safeModeProvider", [](Ref) {
  std::vector<std::string> arguments;
  if (QCoreApplication::instance()) {
    for (const auto& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  }
  return safeModeRequested(arguments);
});

models::ViewMode viewModeOf(double width) {
  if (std::isnan(width)) return models::ViewMode::desktop;
  if (width <= 600) return models::ViewMode::mobile;
  if (width <= 840) return models::ViewMode::laptop;
  return models::ViewMode::desktop;
}

List<NavigationItem> navigationItems(bool hasProxies, bool openLogs) {
  using enum NavigationItemMode;
  return {
      item("dashboard", PageLabel::dashboard, {mobile, desktop}),
      item("proxies", PageLabel::proxies, hasProxies ? List<NavigationItemMode>{mobile, desktop} : List<NavigationItemMode>{}),
      item("profiles", PageLabel::profiles, {mobile, desktop}),
      item("requests", PageLabel::requests, {desktop, moreFull}),
      item("dns", PageLabel::dns, {moreFull}),
      item("resources", PageLabel::resources, {more}),
      item("logs", PageLabel::logs, openLogs ? List<NavigationItemMode>{desktop, more} : List<NavigationItemMode>{}),
      item("tools", PageLabel::tools, {desktop, mobile}),
  };
}

const container::Provider<double> viewWidthProvider(
    "viewWidthProvider", [](Ref ref) { return static_cast<double>(ref.watch(viewSizeProvider).width); });

const container::Provider<models::ViewMode> viewModeProvider(
    "viewModeProvider", [](Ref ref) { return viewModeOf(ref.watch(viewWidthProvider)); });

const container::Provider<bool> isMobileViewProvider(
    "isMobileViewProvider", [](Ref ref) { return ref.watch(viewModeProvider) == models::ViewMode::mobile; });

double overlayTopOffset(bool mobileView, std::int64_t systemVersion) {
  constexpr double kTop = 59;
  constexpr double kHeaderHeight = 28;
  return mobileView && systemVersion > 10 ? kTop + kHeaderHeight : kTop;
}

const container::Provider<double> overlayTopOffsetProvider(
    "overlayTopOffsetProvider",
    [](Ref ref) { return overlayTopOffset(ref.watch(isMobileViewProvider), ref.watch(versionProvider)); },
    Lifetime::autoDispose);

const container::Provider<models::NavigationItemsState> navigationItemsStateProvider(
    "navigationItemsStateProvider",
    [](Ref ref) {
      const bool openLogs = ref.watch(appSettingProvider.select([](const auto& s) { return s.openLogs; }));
      const bool hasProxies =
          ref.watch(initProvider)
              ? ref.watch(currentGroupsStateProvider.select([](const models::GroupsState& s) { return !s.value.empty(); }))
              : ref.watch(profilesProvider.select([](const List<models::Profile>& p) { return !p.empty(); }));
      return models::NavigationItemsState{.value = navigationItems(hasProxies, openLogs)};
    },
    Lifetime::autoDispose);

const container::Provider<models::NavigationItemsState> currentNavigationItemsStateProvider(
    "currentNavigationItemsStateProvider",
    [](Ref ref) {
      const double width = ref.watch(viewWidthProvider);
      const auto layout = std::isnan(width) || width > 600 ? NavigationItemMode::desktop : NavigationItemMode::mobile;
      std::vector<NavigationItem> shown;
      for (const auto& entry : ref.watch(navigationItemsStateProvider).value)
        if (hasMode(entry, layout)) shown.push_back(entry);
      return models::NavigationItemsState{.value = List<NavigationItem>(std::move(shown))};
    },
    Lifetime::autoDispose);

const container::Provider<PageLabel> shownPageLabelProvider(
    "shownPageLabelProvider",
    [](Ref ref) {
      const auto current = ref.watch(currentPageLabelProvider);
      const auto items = ref.watch(currentNavigationItemsStateProvider).value;
      if (items.empty() ||
          std::any_of(items.begin(), items.end(), [&](const NavigationItem& i) { return i.label == current; })) {
        return current;
      }
      return items.front().label;
    },
    Lifetime::autoDispose);

const container::Provider<models::NavigationState> navigationStateProvider(
    "navigationStateProvider",
    [](Ref ref) {
      const auto label = ref.watch(shownPageLabelProvider);
      const auto items = ref.watch(currentNavigationItemsStateProvider).value;
      const auto found =
          std::find_if(items.begin(), items.end(), [&](const NavigationItem& i) { return i.label == label; });
      return models::NavigationState{.pageLabel = label,
                                     .navigationItems = items,
                                     .viewMode = ref.watch(viewModeProvider),
                                     .locale = ref.watch(appSettingProvider).locale,
                                     .currentIndex = found == items.end() ? 0 : found - items.begin()};
    },
    Lifetime::autoDispose);

const container::Provider<models::MoreToolsSelectorState> moreToolsSelectorStateProvider(
    "moreToolsSelectorStateProvider",
    [](Ref ref) {
      const bool mobile = ref.watch(viewModeProvider) == models::ViewMode::mobile;
      const auto items = ref.watch(navigationItemsStateProvider.select([mobile](const models::NavigationItemsState& s) {
        std::vector<NavigationItem> tools;
        for (const auto& entry : s.value) {
          const bool listed = hasMode(entry, NavigationItemMode::more) || hasMode(entry, NavigationItemMode::moreFull);
          if (listed && (mobile || !hasMode(entry, NavigationItemMode::desktop))) tools.push_back(entry);
        }
        return models::SelectValue<List<NavigationItem>>{.value = List<NavigationItem>(std::move(tools))};
      }));
      return models::MoreToolsSelectorState{.navigationItems = items.value};
    },
    Lifetime::autoDispose);

const container::Provider<models::DashboardState> dashboardStateProvider(
    "dashboardStateProvider",
    [](Ref ref) {
      return models::DashboardState{
          .dashboardWidgets = ref.watch(appSettingProvider.select([](const auto& s) { return s.dashboardWidgets; }))};
    },
    Lifetime::autoDispose);

const container::Provider<bool> suspendProvider(
    "suspendProvider",
    [](Ref ref) {
      const auto ssid = ref.watch(currentSSIDProvider);
      if (!ssid) return false;
      const auto excluded = ref.watch(excludeSSIDsProvider);
      return std::find(excluded.begin(), excluded.end(), *ssid) != excluded.end();
    },
    Lifetime::autoDispose);

const container::Provider<models::TrayState> trayStateProvider(
    "trayStateProvider",
    [](Ref ref) {
      const bool isStart = ref.watch(isStartProvider);
      const TrayPatch patch = ref.watch(patchClashConfigProvider.select(&trayPatchSelector));
      const auto [autoLaunch, monochrome, showTitle] = ref.watch(appSettingProvider.select([](const auto& s) {
        return std::make_tuple(s.autoLaunch, s.monochromeTrayIcon, s.showTrayTitle);
      }));
      const auto failures = ref.watch(hotKeyFailuresProvider);
      std::vector<std::pair<models::HotAction, models::HotKeyAction>> hotKeys;
      for (const auto& action : ref.watch(hotKeyActionsProvider)) {
        if (isRegistrable(action) && !failures.contains(action.action)) hotKeys.emplace_back(action.action, action);
      }
      return models::TrayState{
          .mode = patch.mode,
          .port = patch.mixedPort,
          .autoLaunch = autoLaunch,
          .systemProxy = ref.watch(networkSettingProvider.select([](const auto& n) { return n.systemProxy; })),
          .tunEnable = patch.tunEnable,
          .isStart = isStart,
          .suspended = isStart && ref.watch(suspendProvider),
          .groups = ref.watch(currentGroupsStateProvider).value,
          .selectedMap = ref.watch(selectedMapProvider),
          .showTrayTitle = showTitle,
          .monochromeTrayIcon = monochrome,
          .safeMode = ref.watch(safeModeProvider),
          .hotKeys = Map<models::HotAction, models::HotKeyAction>(std::move(hotKeys))};
    },
    Lifetime::autoDispose);

const container::Provider<models::TrayTitleState> trayTitleStateProvider(
    "trayTitleStateProvider",
    [](Ref ref) {
      return models::TrayTitleState{
          .traffic = ref.watch(trafficsProvider.select(&lastTrafficOrZero)),
          .showTrayTitle = ref.watch(appSettingProvider.select([](const auto& s) { return s.showTrayTitle; }))};
    },
    Lifetime::autoDispose);

const container::Provider<models::ProxyState> proxyStateProvider(
    "proxyStateProvider",
    [](Ref ref) {
      const bool running = ref.watch(isStartProvider);
      const auto network = ref.watch(networkSettingProvider.select([](const auto& n) {
        return models::SystemProxySelectorState{.systemProxy = n.systemProxy, .bypassDomain = n.bypassDomain};
      }));
      return models::ProxyState{
          .isStart = running && !ref.watch(suspendProvider),
          .systemProxy = network.systemProxy,
          .bassDomain = network.bypassDomain,
          .port = ref.watch(patchClashConfigProvider.select([](const auto& c) { return c.mixedPort; }))};
    },
    Lifetime::autoDispose);

const container::Provider<Brightness> currentBrightnessProvider(
    "currentBrightnessProvider",
    [](Ref ref) {
      switch (ref.watch(themeSettingProvider.select([](const auto& t) { return t.themeMode; }))) {
        case models::ThemeMode::dark:
          return Brightness::dark;
        case models::ThemeMode::light:
          return Brightness::light;
        case models::ThemeMode::system:
          break;
      }
      return ref.watch(systemBrightnessProvider);
    },
    Lifetime::autoDispose);

const container::ProviderFamily<models::HotKeyAction, models::HotAction> getHotKeyActionProvider(
    "getHotKeyActionProvider",
    [](Ref ref, const models::HotAction& action) {
      for (const auto& configured : ref.watch(hotKeyActionsProvider))
        if (configured.action == action) return configured;
      return models::HotKeyAction{.action = action, .key = std::nullopt, .modifiers = {}};
    },
    Lifetime::autoDispose);

TrayDelays trayDelaysOf(const models::DelayMap& delays, const List<models::Group>& shownGroups,
                        const models::GroupIndex& allGroups, const models::SelectedMap& selected,
                        const std::string& defaultTestUrl) {
  if (delays.empty()) return {};
  std::vector<TrayDelays::value_type> out;
  for (const auto& group : shownGroups) {
    const std::string url = common::firstNonBlank(group.testUrl, {defaultTestUrl});
    std::vector<std::pair<std::string, std::int64_t>> members;
    for (const auto& member : group.all) {
      const auto delay = models::delayStateOf(delays, allGroups, member.name, selected, url).delay;
      if (delay != 0) members.emplace_back(member.name, delay);
    }
    if (!members.empty()) out.emplace_back(group.name, Map<std::string, std::int64_t>(std::move(members)));
  }
  return TrayDelays(std::move(out));
}

const container::Provider<TrayDelays> trayDelaysProvider(
    "trayDelaysProvider",
    [](Ref ref) -> TrayDelays {
      // The tray shows the live delays, not the snapshot of the last test batch.
      const auto delays = ref.watch(delayDataSourceProvider);
      if (delays.empty()) return {};
      const auto groups = ref.watch(currentGroupsStateProvider).value;
      const auto all = ref.watch(groupIndexProvider);
      const auto testUrl = ref.watch(patchClashConfigProvider.select([](const auto& c) { return c.testUrl; }));
      return trayDelaysOf(delays, groups, *all.index, ref.watch(selectedMapProvider), testUrl);
    },
    Lifetime::autoDispose);

const container::Provider<bool> isStartProvider(
    "isStartProvider", [](Ref ref) { return ref.watch(runTimeProvider.select([](const auto& t) { return t.has_value(); })); },
    Lifetime::autoDispose);

const container::Provider<bool> shouldPatchSystemDnsProvider(
    "shouldPatchSystemDnsProvider",
    [](Ref ref) {
      if (!ref.watch(networkSettingProvider.select([](const auto& n) { return n.autoSetSystemDns; }))) return false;
      if (ref.watch(safeModeProvider)) return false;
      const bool running = ref.watch(isStartProvider);
      const bool tun = ref.watch(patchClashConfigProvider.select([](const auto& c) { return c.tun.enable; }));
      return running && tun &&
             ref.watch(authorizedTunEnableProvider) == models::TunAuthorizationState::authorized;
    },
    Lifetime::autoDispose);

const container::FutureProvider<models::VpnOptions> vpnOptionsProvider("vpnOptionsProvider", &vpnOptionsOf);

const container::FutureProvider<List<std::string>> vpnRouteAddressProvider("vpnRouteAddressProvider",
                                                                           &vpnRouteAddressOf);

models::Traffic lastTrafficOrZero(const container::FixedList<models::Traffic>& traffics) {
  return traffics.empty() ? models::Traffic{} : traffics[traffics.size() - 1];
}

TrayPatch trayPatchSelector(const models::PatchClashConfig& patch) {
  return {.mixedPort = patch.mixedPort, .mode = patch.mode, .tunEnable = patch.tun.enable};
}

models::Tun tunRouteSelector(const models::PatchClashConfig& patch) {
  return models::Tun{.routeAddress = patch.tun.routeAddress, .routeExcludeAddress = patch.tun.routeExcludeAddress};
}

}  // namespace korvel::providers
