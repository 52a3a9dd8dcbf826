#include "korvel_app/xboard/shell/adapters/xb_mode_adapter.h"

#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/setup.h"

namespace korvel::xboard {

std::optional<models::XbMode> XbModeAdapter::fromMode(models::Mode mode) {
  switch (mode) {
    case models::Mode::rule: return models::XbMode::smart;
    case models::Mode::global: return models::XbMode::global;
    default: return std::nullopt;
  }
}

void XbModeAdapter::setMode(container::ProviderContainer& container, models::XbMode mode) {
  container.read(providers::setupActionProvider.notifier())
      ->changeMode(mode == models::XbMode::global ? models::Mode::global : models::Mode::rule);
}

bool XbModeAdapter::ensureNotDirect(container::ProviderContainer& container) {
  if (container.read(providers::patchClashConfigProvider).mode != models::Mode::direct) return false;
  container.read(providers::setupActionProvider.notifier())->changeMode(models::Mode::rule);
  return true;
}

void XbTakeoverAdapter::setSystemProxy(container::ProviderContainer& container, bool enabled) {
  container.read(providers::networkSettingProvider.notifier())->updateState([enabled](models::NetworkProps props) {
    props.systemProxy = enabled;
    return props;
  });
}

void XbTakeoverAdapter::setTun(container::ProviderContainer& container, bool enabled) {
  container.read(providers::patchClashConfigProvider.notifier())->updateState([enabled](models::PatchClashConfig patch) {
    patch.tun.enable = enabled;
    return patch;
  });
}

}  // namespace korvel::xboard
