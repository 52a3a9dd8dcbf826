#include "korvel_app/providers/config_roads.h"

#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/common/preferences.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"

namespace korvel::providers {

ConfigSaves::ConfigSaves(container::ProviderContainer& container, common::Debouncer& debouncer, Save save)
    : _container(container), _debouncer(debouncer), _save(std::move(save)) {
  _subscription = _container.listen(configProvider, [this](const models::Config&) {
    _debouncer.call(models::FunctionTag::savePreferences, [this] { _save(_container.read(configProvider)); });
  });
}

ConfigSaves::~ConfigSaves() {
  _subscription.cancel();
  // A save still pending would reach for this object.
  _debouncer.cancel(models::FunctionTag::savePreferences);
}

ConfigSaves::Save ConfigSaves::toPreferences(common::Preferences& preferences, GlobalState& state) {
  return [&preferences, &state](const models::Config& config) {
    const Result<bool> saved = preferences.saveConfig(config.toJson());
    if (saved) return;
    state.reportFailure(
        std::make_exception_ptr(std::runtime_error("Failed to save preferences: " + saved.error().toString())),
        std::nullopt, true);
  };
}

CoreConfigRoads::CoreConfigRoads(container::ProviderContainer& container, common::Debouncer& debouncer, Actions actions)
    : _debouncer(debouncer), _actions(std::move(actions)) {
  _listening += container.listen(updateParamsProvider, [this](const models::UpdateParams&) {
    _debouncer.call(models::FunctionTag::updateConfig, [this] { return _actions.updateConfig(); });
  });
  _listening += container.listen(setupPatchProvider, [this](const SetupPatch&) { _actions.applyProfileDebounce(); });
}

CoreConfigRoads::Actions CoreConfigRoads::setupActions(container::ProviderContainer& container) {
  return {.updateConfig = [&container] { return container.read(setupActionProvider.notifier())->updateConfig(); },
          .applyProfileDebounce = [&container] { container.read(setupActionProvider.notifier())->applyProfileDebounce(); }};
}

CoreConfigRoads::~CoreConfigRoads() {
  _listening.cancel();
  _debouncer.cancel(models::FunctionTag::updateConfig);
}

QCoro::Task<> sendConfigUpdate(container::ProviderContainer& container, bool safeMode) {
  const auto patch = effectivePatchConfig(container.read(patchClashConfigProvider), safeMode,
                                          container.read(authorizedTunEnableProvider));
  const auto credentials = container.read(networkSettingProvider).authentication.credentials();
  const auto options = container.read(coreOptionsProvider);
  auto handler = container.read(coreHandlerProvider);
  co_await handler->updateConfig(updateParamsOf(patch, credentials, options));
}

}  // namespace korvel::providers
