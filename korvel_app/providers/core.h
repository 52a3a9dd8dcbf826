#pragma once

// The one way the application state reaches the core.

#include <memory>

#include "korvel_app/core/interface.h"
#include "platform/container/providers.h"

namespace korvel::providers {

namespace detail {
std::shared_ptr<core::CoreHandlerInterface> processCoreHandler(container::Ref ref);
}  // namespace detail

// The application's core handler: the process's one core service, shared by every user of
// the core. Tests give the container a fake through an override.
inline const auto coreHandlerProvider =
    container::Provider<std::shared_ptr<core::CoreHandlerInterface>>("coreHandlerProvider", &detail::processCoreHandler);

}  // namespace korvel::providers
