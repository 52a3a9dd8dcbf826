#pragma once

// The one way the application state reaches the core.

#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/interface.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// The application's core handler: the process's one core service, shared by every user of
// the core. Tests give the container a fake through an override.
extern const container::Provider<std::shared_ptr<core::CoreHandlerInterface>> coreHandlerProvider;

// The core handler of the container behind `ref`, read once.
std::shared_ptr<core::CoreHandlerInterface> readCoreHandler(container::Ref ref);

// Starts ("listener.start") or stops ("listener.stop") the core's listeners, or another
// handler's own equivalent; failures propagate.
QCoro::Task<> setListenerActive(std::shared_ptr<core::CoreHandlerInterface> handler, bool active);

// The core's verdict on regular-expression filters ("filter.validate"): the message of each
// invalid text by its index, empty at once (without asking) when every text is empty, none
// when the call failed.
QCoro::Task<std::optional<core::IssueMap>> validateFilters(std::shared_ptr<core::CoreHandlerInterface> handler,
                                                           List<std::string> filters);

}  // namespace korvel::providers
