#include "korvel_app/providers/core.h"

#include <utility>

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

std::shared_ptr<core::CoreHandlerInterface> readCoreHandler(container::Ref ref) { return ref.read(coreHandlerProvider); }

QCoro::Task<> setListenerActive(std::shared_ptr<core::CoreHandlerInterface> handler, bool active) {
  auto call = active ? handler->startListener() : handler->stopListener();
  co_await std::move(call);
}

}  // namespace korvel::providers
