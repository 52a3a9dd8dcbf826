#include "korvel_app/providers/core.h"

#include <algorithm>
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

QCoro::Task<std::optional<core::IssueMap>> validateFilters(std::shared_ptr<core::CoreHandlerInterface> handler,
                                                           List<std::string> filters) {
  if (std::all_of(filters.begin(), filters.end(), [](const std::string& text) { return text.empty(); }))
    co_return core::IssueMap();
  try {
    auto asking = handler->validateFilters(filters);
    co_return co_await std::move(asking);
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace korvel::providers
