#pragma once

// The one way the application state reaches the core.

#include <memory>

#include "korvel_app/core/interface.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// The application's core handler: the process's one core service, shared by every user of
// the core. Tests give the container a fake through an override.
extern const container::Provider<std::shared_ptr<core::CoreHandlerInterface>> coreHandlerProvider;

}  // namespace korvel::providers
