#include "korvel_app/providers/actions/hot_keys.h"

#include <functional>
#include <utility>

#include "korvel_app/providers/actions/common.h"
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
