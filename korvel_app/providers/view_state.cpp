#include "korvel_app/providers/view_state.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>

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
    "viewWidthProvider", [](Ref ref) { return static_cast<double>(ref.watch(viewSizeProvider).width); },
    Lifetime::autoDispose);

const container::Provider<models::ViewMode> viewModeProvider(
    "viewModeProvider", [](Ref ref) { return viewModeOf(ref.watch(viewWidthProvider)); }, Lifetime::autoDispose);

const container::Provider<bool> isMobileViewProvider(
    "isMobileViewProvider", [](Ref ref) { return ref.watch(viewModeProvider) == models::ViewMode::mobile; },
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
      const bool isStart = ref.watch(runTimeProvider.select([](const auto& t) { return t.has_value(); }));
      const auto [mode, port, tunEnable] = ref.watch(patchClashConfigProvider.select(
          [](const models::PatchClashConfig& c) { return std::make_tuple(c.mode, c.mixedPort, c.tun.enable); }));
      const auto [autoLaunch, monochrome, showTitle] = ref.watch(appSettingProvider.select([](const auto& s) {
        return std::make_tuple(s.autoLaunch, s.monochromeTrayIcon, s.showTrayTitle);
      }));
      const auto failures = ref.watch(hotKeyFailuresProvider);
      std::vector<std::pair<models::HotAction, models::HotKeyAction>> hotKeys;
      for (const auto& action : ref.watch(hotKeyActionsProvider)) {
        if (isRegistrable(action) && !failures.contains(action.action)) hotKeys.emplace_back(action.action, action);
      }
      return models::TrayState{
          .mode = mode,
          .port = port,
          .autoLaunch = autoLaunch,
          .systemProxy = ref.watch(networkSettingProvider.select([](const auto& n) { return n.systemProxy; })),
          .tunEnable = tunEnable,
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
      const auto traffics = ref.watch(trafficsProvider);
      return models::TrayTitleState{
          .traffic = traffics.empty() ? models::Traffic{} : traffics[traffics.size() - 1],
          .showTrayTitle = ref.watch(appSettingProvider.select([](const auto& s) { return s.showTrayTitle; }))};
    },
    Lifetime::autoDispose);

const container::Provider<models::ProxyState> proxyStateProvider(
    "proxyStateProvider",
    [](Ref ref) {
      const bool running = ref.watch(runTimeProvider.select([](const auto& t) { return t.has_value(); }));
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

}  // namespace korvel::providers
