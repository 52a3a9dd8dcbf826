#pragma once

#include <memory>
#include <vector>

#include "korvel_app/core/interface.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "platform/container/container.h"

namespace korvel::providers::testing {

// A container that reaches the stand-in core through a fixture's handler, which it does not
// own, with the core initialised and connected.
inline std::unique_ptr<container::ProviderContainer> containerOnStandIn(core::CoreHandlerInterface& handler) {
  std::shared_ptr<core::CoreHandlerInterface> core(std::shared_ptr<void>(), &handler);
  auto container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
      coreHandlerProvider.overrideWithBuild([core](container::Ref) { return core; })});
  container->read(initProvider.notifier())->setValue(true);
  container->read(coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
  return container;
}

}  // namespace korvel::providers::testing
