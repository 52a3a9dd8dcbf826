#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/actions/tray.h"

#include <cstdio>
#include <utility>

#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"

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
using Kind = TrayMenuItem::Kind;

TrayMenuItem action(std::string label, std::optional<std::string> detail, std::function<void()> onTap) {
  return {.kind = Kind::action, .label = std::move(label), .detail = std::move(detail), .onTap = std::move(onTap)};
}

TrayMenuItem checkbox(std::string label, bool checked, std::optional<std::string> detail,
                      std::function<void()> onTap) {
  return {.kind = Kind::checkbox,
          .label = std::move(label),
          .detail = std::move(detail),
          .checked = checked,
          .onTap = std::move(onTap)};
}

TrayMenuItem separator() { return {.kind = Kind::separator}; }

// Taps start an operation and leave it running.
template <class Action, class Method>
std::function<void()> tapAsync(container::ProviderContainer& container, const Action& provider, Method method) {
  return [&container, &provider, method] { (*container.read(provider.notifier()).*method)(); };
}

std::string modeLabel(Mode mode) {
  switch (mode) {
    case Mode::rule: return "Rule";
    case Mode::global: return "Global";
    case Mode::direct: return "Direct";
  }
  return {};
}

HotAction modeHotAction(Mode mode) {
  switch (mode) {
    case Mode::rule: return HotAction::ruleMode;
    case Mode::global: return HotAction::globalMode;
    case Mode::direct: return HotAction::directMode;
  }
  return HotAction::ruleMode;
}

std::optional<std::int64_t> delayOf(const TrayDelays& delays, const std::string& group, const std::string& proxy) {
  const auto* groupDelays = delays.find(group);
  if (!groupDelays) return std::nullopt;
  const auto* delay = groupDelays->find(proxy);
  if (!delay) return std::nullopt;
  return *delay;
}

}  // namespace

std::optional<std::string> trayDelayText(std::optional<std::int64_t> delay) {
  if (!delay) return std::nullopt;
  if (*delay == -1) return "Timeout";
  if (*delay < 1) return "Failed";
  return std::to_string(*delay);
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
  using models::KeyboardModifier;
  static const std::pair<KeyboardModifier, const char*> kSymbols[] = {
      {KeyboardModifier::fn, "fn"},     {KeyboardModifier::capsLock, "⇪"}, {KeyboardModifier::control, "⌃"},
      {KeyboardModifier::alt, "⌥"},     {KeyboardModifier::shift, "⇧"},    {KeyboardModifier::meta, "⌘"}};
  std::string label;
  for (const auto& [modifier, symbol] : kSymbols) {
    if (binding->modifiers.contains(modifier)) label += symbol;
  }
  return label + hotKeyLabel(*binding->key);
}

List<Mode> AppTray::modes() {
  if (panelModeBuild()) return {Mode::rule, Mode::global};
  return {Mode::rule, Mode::global, Mode::direct};
}

std::vector<TrayMenuItem> AppTray::buildMenu(container::ProviderContainer& container, const models::TrayState& state) {
  const auto label = [&state](HotAction hotAction) { return shortcutLabel(state, hotAction); };
  std::vector<TrayMenuItem> menu;
  menu.push_back(action("Show", label(HotAction::view), [&container] {
    const auto host = container.read(desktopHostProvider);
    if (host->window && host->window->show) host->window->show();
  }));
  menu.push_back(checkbox(state.isStart ? "Stop" : "Start", false, label(HotAction::start),
                          tapAsync(container, commonActionProvider, &CommonAction::toggleRunning)));
  menu.push_back(checkbox("Speed statistics", state.showTrayTitle, std::nullopt,
                          tapAsync(container, commonActionProvider, &CommonAction::updateSpeedStatistics)));
  menu.push_back(checkbox("Monochrome icon", state.monochromeTrayIcon, std::nullopt,
                          tapAsync(container, commonActionProvider, &CommonAction::updateMonochromeTrayIcon)));
  menu.push_back(separator());
  for (const Mode mode : modes()) {
    menu.push_back(checkbox(modeLabel(mode), state.mode == mode, label(modeHotAction(mode)), [&container, mode] {
      container.read(setupActionProvider.notifier())->changeMode(mode);
    }));
  }
  menu.push_back(separator());
  if (!state.groups.empty()) {
    const TrayDelays delays = container.read(trayDelaysProvider);
    for (const models::Group& group : state.groups) {
      const std::optional<std::string> selected = container.read(selectedProxyNameProvider(group.name));
      TrayMenuItem submenu{.kind = Kind::submenu, .label = group.name};
      if (selected) submenu.detail = trayDelayText(delayOf(delays, group.name, *selected));
      for (const models::Proxy& proxy : group.all) {
        submenu.items.push_back(checkbox(proxy.name, selected == proxy.name,
                                         trayDelayText(delayOf(delays, group.name, proxy.name)),
                                         [&container, group = group.name, proxy = proxy.name] {
                                           const auto operations = container.read(proxyMenuOperationsProvider);
                                           if (operations->selectProxyNow) operations->selectProxyNow(group, proxy);
                                         }));
      }
      menu.push_back(std::move(submenu));
    }
    menu.push_back(action(hotActionLabel(HotAction::delayTest), label(HotAction::delayTest),
                          [&container, groups = state.groups] {
                            const auto operations = container.read(proxyMenuOperationsProvider);
                            if (operations->delayTestGroups) operations->delayTestGroups(groups);
                          }));
    menu.push_back(separator());
  }
  if (state.isStart) {
    menu.push_back(checkbox("TUN", state.tunEnable, label(HotAction::tun),
                            tapAsync(container, systemActionProvider, &SystemAction::updateTun)));
    menu.push_back(checkbox("System proxy", state.systemProxy, label(HotAction::proxy),
                            tapAsync(container, systemActionProvider, &SystemAction::updateSystemProxy)));
    menu.push_back(separator());
  }
  menu.push_back(checkbox("Auto launch", state.autoLaunch, std::nullopt,
                          tapAsync(container, systemActionProvider, &SystemAction::updateAutoLaunch)));
  menu.push_back(action("Copy environment variables", label(HotAction::copyEnv),
                        tapAsync(container, systemActionProvider, &SystemAction::copyProxyEnv)));
  menu.push_back(separator());
  menu.push_back(action("Exit", label(HotAction::exit),
                        [&container] { container.read(systemActionProvider.notifier())->handleExit(true); }));
  return menu;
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
