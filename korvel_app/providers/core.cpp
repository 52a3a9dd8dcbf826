#include "korvel_app/providers/core.h"

#include "korvel_app/core/service.h"

namespace korvel::providers {

namespace {

std::shared_ptr<core::CoreHandlerInterface> processCoreHandler(container::Ref) {
  // The service lives for the process; the pointer does not own it.
  return std::shared_ptr<core::CoreHandlerInterface>(std::shared_ptr<void>(), &core::coreController());
}

}  // namespace

const container::Provider<std::shared_ptr<core::CoreHandlerInterface>> coreHandlerProvider("coreHandlerProvider",
                                                                                           &processCoreHandler);

}  // namespace korvel::providers
