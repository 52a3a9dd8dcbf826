#include "korvel_app/providers/actions/hot_keys.h"

#include <functional>
#include <utility>

#include <algorithm>
#include <vector>

#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/actions/tray.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/detach.h"

namespace korvel::providers {

using models::HotAction;

std::string hotActionLabel(HotAction action) {
  switch (action) {
    case HotAction::start: return "Start/Stop";
    case HotAction::view: return "Show/Hide";
    case HotAction::mode: return "Switch mode";
    case HotAction::proxy: return "System proxy";
    case HotAction::tun: return "TUN";
    case HotAction::ruleMode: return "Rule mode";
    case HotAction::globalMode: return "Global mode";
    case HotAction::directMode: return "Direct mode";
    case HotAction::delayTest: return "Test all delays";
    case HotAction::updateProfiles: return "Update profiles";
    case HotAction::copyEnv: return "Copy environment variables";
    case HotAction::exit: return "Exit";
  }
  return {};
}

bool hasRequiredModifier(const Set<models::KeyboardModifier>& modifiers, std::optional<std::int64_t> key) {
  if (!key) return false;
  return std::any_of(std::begin(kHotKeyRequiredModifiers), std::end(kHotKeyRequiredModifiers),
                     [&modifiers](models::KeyboardModifier m) { return modifiers.contains(m); });
}

namespace {

bool sameCombination(const models::HotKeyAction& binding, const models::HotKeyAction& edited) {
  return binding.key && binding.key == edited.key && binding.modifiers == edited.modifiers;
}

}  // namespace

std::optional<models::HotKeyAction> findHotKeyConflict(const List<models::HotKeyAction>& bindings,
                                                       const models::HotKeyAction& edited) {
  for (const models::HotKeyAction& binding : bindings) {
    if (binding.action != edited.action && sameCombination(binding, edited)) return binding;
  }
  return std::nullopt;
}

List<models::HotKeyAction> mergeHotKeyAction(const List<models::HotKeyAction>& bindings,
                                             const models::HotKeyAction& edited) {
  const bool hasKey = edited.key.has_value();
  std::vector<models::HotKeyAction> merged;
  bool seen = false;
  for (const models::HotKeyAction& binding : bindings) {
    if (binding.action == edited.action) {
      seen = true;
      if (hasKey) merged.push_back(edited);
    } else if (!(hasKey && sameCombination(binding, edited))) {
      merged.push_back(binding);
    }
  }
  if (hasKey && !seen) merged.push_back(edited);
  return List<models::HotKeyAction>(std::move(merged));
}

void writeHotKeyAction(container::ProviderContainer& container, const models::HotKeyAction& edited) {
  auto notifier = container.read(hotKeyActionsProvider.notifier());
  notifier->setState(mergeHotKeyAction(notifier->state(), edited));
}

void handleHotAction(container::ProviderContainer& container, HotAction action) {
  const auto common = [&container] { return container.read(commonActionProvider.notifier()); };
  const auto system = [&container] { return container.read(systemActionProvider.notifier()); };
  const auto changeMode = [&container](models::Mode mode) {
    container.read(setupActionProvider.notifier())->changeMode(mode);
  };
  switch (action) {
    case HotAction::start: async::detach(common()->toggleRunning()); return;
    case HotAction::view: async::detach(system()->toggleWindow()); return;
    case HotAction::mode: common()->cycleMode(); return;
    case HotAction::proxy: system()->updateSystemProxy(); return;
    case HotAction::tun: system()->updateTun(); return;
    case HotAction::ruleMode: changeMode(models::Mode::rule); return;
    case HotAction::globalMode: changeMode(models::Mode::global); return;
    case HotAction::directMode: changeMode(models::Mode::direct); return;
    case HotAction::delayTest: {
      const auto operations = container.read(proxyMenuOperationsProvider);
      if (operations->delayTestGroups) async::detach(operations->delayTestGroups(container.read(currentGroupsStateProvider).value));
      return;
    }
    case HotAction::updateProfiles: {
      const auto operations = container.read(proxyMenuOperationsProvider);
      if (!operations->updateProfiles) return;
      GlobalState& state = *container.read(actionEnvironmentProvider)->state;
      async::detach(state.safeRun<void>([operations] { return operations->updateProfiles(); }));
      return;
    }
    case HotAction::copyEnv: async::detach(system()->copyProxyEnv()); return;
    case HotAction::exit: async::detach(system()->handleExit(true)); return;
  }
}

}  // namespace korvel::providers
