#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/actions/tray.h"

#include <QtGlobal>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <utility>

#include "korvel_app/common/keyboard.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"

namespace korvel::providers {

std::shared_ptr<const ProxyMenuOperations> ProxyMenuOperationsSetting::build() {
  container::ProviderContainer* container = &ref().container();
  auto operations = std::make_shared<ProxyMenuOperations>();
  operations->selectProxyNow = [container](std::string group, std::string proxy) {
    return container->read(proxiesActionProvider.notifier())->selectProxyNow(std::move(group), std::move(proxy));
  };
  operations->delayTestGroups = [container](List<models::Group> groups) {
    return container->read(proxiesActionProvider.notifier())->delayTestGroups(std::move(groups));
  };
  operations->updateProfiles = [container] { return container->read(profilesActionProvider.notifier())->updateProfiles(); };
  return operations;
}

const container::NotifierProvider<ProxyMenuOperationsSetting> proxyMenuOperationsProvider(
    "proxyMenuOperationsProvider");

namespace {

using models::HotAction;
using models::Mode;
using tray::TrayMenuAction;
using tray::TrayMenuCheckbox;
using tray::TrayMenuSeparator;
using tray::TrayMenuSubmenu;

// The tray's texts in the language loaded now.
std::string text(std::string_view key, std::string english, const std::vector<std::string>& arguments = {}) {
  return common::localizedText(globalState().texts(), key, arguments, std::move(english));
}

// Taps start an operation and leave it running.
template <class Result>
void leaveRunning(Result&& result) {
  if constexpr (!std::is_void_v<std::decay_t<Result>>) async::detach(std::forward<Result>(result));
}

template <class Action, class Method>
std::function<void()> tapOn(container::ProviderContainer& container, const Action& provider, Method method) {
  return [&container, &provider, method] {
    const auto notifier = container.read(provider.notifier());
    if constexpr (std::is_void_v<decltype(((*notifier).*method)())>) ((*notifier).*method)();
    else leaveRunning(((*notifier).*method)());
  };
}

struct ModeEntry {
  const char* key;
  const char* english;
  HotAction hotAction;
};

ModeEntry modeEntry(Mode mode) {
  switch (mode) {
    case Mode::rule: return {"rule", "Rule", HotAction::ruleMode};
    case Mode::global: return {"global", "Global", HotAction::globalMode};
    case Mode::direct: return {"direct", "Direct", HotAction::directMode};
  }
  return {"rule", "Rule", HotAction::ruleMode};
}

std::optional<std::int64_t> delayOf(const TrayDelays& delays, const std::string& group, const std::string& proxy) {
  const auto* groupDelays = delays.find(group);
  if (!groupDelays) return std::nullopt;
  const auto* delay = groupDelays->find(proxy);
  if (!delay) return std::nullopt;
  return *delay;
}

// Whole numbers with a space: "12 KB/s".
std::string speedPart(double bytesPerSecond) {
  return common::trafficShowText(common::toTrafficShow(bytesPerSecond, common::TrafficDecimals::whole), true).toStdString() +
         "/s";
}

}  // namespace

const container::Provider<std::shared_ptr<AppTray>> appTrayProvider(
    "appTrayProvider", [](container::Ref) { return std::shared_ptr<AppTray>(); });

std::optional<std::string> trayDelayText(std::optional<std::int64_t> delay) {
  if (!delay) return std::nullopt;
  if (*delay == -1) return text("timeout", "Timeout");
  if (*delay < 1) return text("delayFailed", "Failed");
  return std::to_string(*delay);
}

std::string traySpeedText(const models::Traffic& traffic) {
  return speedPart(double(traffic.up)) + "\n" + speedPart(double(traffic.down));
}

std::string hotKeyLabel(std::int64_t usage) {
  const std::int64_t id = usage & 0xFFFF;
  if (id >= 0x04 && id <= 0x1D) return std::string(1, char('A' + (id - 0x04)));
  if (id >= 0x1E && id <= 0x26) return std::string(1, char('1' + (id - 0x1E)));
  if (id == 0x27) return "0";
  if (id >= 0x3A && id <= 0x45) return "F" + std::to_string(id - 0x3A + 1);
  if (id >= 0x68 && id <= 0x73) return "F" + std::to_string(id - 0x68 + 13);
  if (id >= 0x59 && id <= 0x61) return "Num " + std::to_string(id - 0x59 + 1);
  if (id == 0x62) return "Num 0";
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(usage));
  return hex;
}

std::optional<std::string> AppTray::shortcutLabel(const models::TrayState& state, HotAction action) {
  const models::HotKeyAction* binding = state.hotKeys.find(action);
  if (!binding || !binding->key) return std::nullopt;
#ifdef Q_OS_MACOS
  constexpr bool kMacSymbols = true;
#else
  constexpr bool kMacSymbols = false;
#endif
  // A key stored without its page is one of the keyboard page.
  const std::int64_t usage = *binding->key < 0x10000 ? 0x70000 + *binding->key : *binding->key;
  return common::ShortcutLabels{.macSymbols = kMacSymbols}.comboText(binding->modifiers, usage);
}

List<Mode> AppTray::modes() { return offeredModes(); }

std::vector<TrayMenuItem> AppTray::buildProxyGroupItems(container::ProviderContainer& container,
                                                         const models::TrayState& state) {
  std::vector<TrayMenuItem> items;
  if (state.groups.empty()) return items;
  const TrayDelays delays = container.read(trayDelaysProvider);
  for (const models::Group& group : state.groups) {
    const std::optional<std::string> selected = container.read(selectedProxyNameProvider(group.name));
    TrayMenuSubmenu submenu{.label = group.name};
    if (selected) submenu.detail = trayDelayText(delayOf(delays, group.name, *selected));
    submenu.items.reserve(group.all.size());
    for (const models::Proxy& proxy : group.all) {
      submenu.items.push_back(TrayMenuCheckbox{
          .label = proxy.name,
          .checked = selected == proxy.name,
          .detail = trayDelayText(delayOf(delays, group.name, proxy.name)),
          .onChanged = [&container, group = group.name, proxy = proxy.name] {
            const auto operations = container.read(proxyMenuOperationsProvider);
            if (operations->selectProxyNow) leaveRunning(operations->selectProxyNow(group, proxy));
          }});
    }
    items.push_back(std::move(submenu));
  }
  items.push_back(TrayMenuAction{
      .label = text("actionDelayTest", hotActionLabel(HotAction::delayTest)),
      .detail = shortcutLabel(state, HotAction::delayTest),
      .onSelected = [&container, groups = state.groups] {
        const auto operations = container.read(proxyMenuOperationsProvider);
        if (operations->delayTestGroups) leaveRunning(operations->delayTestGroups(groups));
      }});
  items.push_back(TrayMenuSeparator{});
  return items;
}

std::vector<TrayMenuItem> AppTray::buildMenu(container::ProviderContainer& container, const models::TrayState& state) {
  const auto label = [&state](HotAction hotAction) { return shortcutLabel(state, hotAction); };
  std::vector<TrayMenuItem> menu;
  menu.push_back(TrayMenuAction{.label = text("show", "Show"), .detail = label(HotAction::view), .onSelected = [&container] {
    const auto host = container.read(desktopHostProvider);
    if (host->window && host->window->show) leaveRunning(host->window->show());
  }});
  menu.push_back(TrayMenuCheckbox{.label = state.isStart ? text("stop", "Stop") : text("start", "Start"),
                                  .detail = label(HotAction::start),
                                  .onChanged = tapOn(container, commonActionProvider, &CommonAction::toggleRunning)});
  menu.push_back(TrayMenuCheckbox{.label = text("speedStatistics", "Speed statistics"),
                                  .checked = state.showTrayTitle,
                                  .onChanged = tapOn(container, commonActionProvider, &CommonAction::updateSpeedStatistics)});
  menu.push_back(TrayMenuCheckbox{.label = text("monochromeIcon", "Monochrome icon"),
                                  .checked = state.monochromeTrayIcon,
                                  .onChanged = tapOn(container, commonActionProvider, &CommonAction::updateMonochromeTrayIcon)});
  menu.push_back(TrayMenuSeparator{});
  for (const Mode mode : modes()) {
    const ModeEntry entry = modeEntry(mode);
    menu.push_back(TrayMenuCheckbox{.label = text(entry.key, entry.english),
                                    .checked = state.mode == mode,
                                    .detail = label(entry.hotAction),
                                    .onChanged = [&container, mode] {
                                      container.read(setupActionProvider.notifier())->changeMode(mode);
                                    }});
  }
  menu.push_back(TrayMenuSeparator{});
  for (TrayMenuItem& item : buildProxyGroupItems(container, state)) menu.push_back(std::move(item));
  if (state.isStart) {
    menu.push_back(TrayMenuCheckbox{.label = text("tun", "TUN"),
                                    .checked = state.tunEnable,
                                    .detail = label(HotAction::tun),
                                    .onChanged = tapOn(container, systemActionProvider, &SystemAction::updateTun)});
    menu.push_back(TrayMenuCheckbox{.label = text("systemProxy", "System proxy"),
                                    .checked = state.systemProxy,
                                    .detail = label(HotAction::proxy),
                                    .onChanged = tapOn(container, systemActionProvider, &SystemAction::updateSystemProxy)});
    menu.push_back(TrayMenuSeparator{});
  }
  menu.push_back(TrayMenuCheckbox{.label = text("autoLaunch", "Auto launch"),
                                  .checked = state.autoLaunch,
                                  .onChanged = tapOn(container, systemActionProvider, &SystemAction::updateAutoLaunch)});
  menu.push_back(TrayMenuAction{.label = text("copyEnvVar", "Copy environment variables"),
                                .detail = label(HotAction::copyEnv),
                                .onSelected = tapOn(container, systemActionProvider, &SystemAction::copyProxyEnv)});
  menu.push_back(TrayMenuSeparator{});
  menu.push_back(TrayMenuAction{.label = text("exit", "Exit"), .detail = label(HotAction::exit), .onSelected = [&container] {
    leaveRunning(container.read(systemActionProvider.notifier())->handleExit(true));
  }});
  return menu;
}

std::string trayIconAsset(bool running, bool monochrome, bool safeMode, bool tun) {
  int status = 1;
  if (safeMode) status = 4;
  else if (!monochrome && running) status = tun ? 3 : 2;
  const std::string folder = monochrome ? "assets/images/tray/macos" : "assets/images/tray/unix";
  return folder + "/status_" + std::to_string(status) + ".png";
}

tray::TrayIcon AppTray::icon(const models::TrayState& state) {
  return {.asset = trayIconAsset(state.isStart && !state.suspended, state.monochromeTrayIcon, state.safeMode, state.tunEnable),
          .isTemplate = state.monochromeTrayIcon,
          .size = 18,
          .position = tray::TrayIconPosition::leading};
}

QCoro::Task<> AppTray::update(container::ProviderContainer& container, models::TrayState state, models::Traffic traffic) {
  if (_disposed) co_return;
  tray::TraySpec spec{.icon = icon(state),
                      .toolTip = state.safeMode ? text("safeModeAppTitle", "Vornix (Safe mode)", {"Vornix"}) : "Vornix",
                      .menu = buildMenu(container, state)};
  auto showing = _tray.show(std::move(spec));
  co_await std::move(showing);
  auto titling = updateTitle(state.showTrayTitle, traffic);
  co_await std::move(titling);
}

QCoro::Task<> AppTray::updateTitle(bool showTitle, models::Traffic traffic) {
  if (_disposed) co_return;
  auto titling = _tray.setTitle(showTitle ? traySpeedText(traffic) : std::string());
  co_await std::move(titling);
}

QCoro::Task<> SystemAction::updateTray() {
  const std::shared_ptr<AppTray> tray = ref().read(appTrayProvider);
  if (!tray) co_return;
  container::ProviderContainer& container = ref().container();
  const models::TrayState state = container.read(trayStateProvider);
  const models::TrayTitleState title = container.read(trayTitleStateProvider);
  auto updating = tray->update(container, state, title.traffic);
  co_await std::move(updating);
}

TrayRefreshLoop::TrayRefreshLoop(Update update, std::function<void(std::exception_ptr)> onFailure)
    : _update(std::move(update)), _onFailure(std::move(onFailure)) {}

TrayRefreshLoop::~TrayRefreshLoop() { *_mounted = false; }

void TrayRefreshLoop::request() {
  if (_running) {
    _dirty = true;
    return;
  }
  _running = true;
  runRefresh();
}

QCoro::Task<> TrayRefreshLoop::runRefresh() {
  const std::shared_ptr<bool> mounted = _mounted;
  try {
    do {
      _dirty = false;
      auto updating = _update();
      co_await std::move(updating);
    } while (*mounted && _dirty);
    if (*mounted) _running = false;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!*mounted) co_return;
    _running = false;
    if (_onFailure) _onFailure(failure);
    if (_dirty) request();
  }
}

}  // namespace korvel::providers
