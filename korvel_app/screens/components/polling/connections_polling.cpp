#include "korvel_app/screens/components/polling/connections_polling.h"

#include <exception>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

// Reads the container only before its first wait: the handler it asks is kept by the frame.
QCoro::Task<std::optional<ConnectionsPolling::Connections>> readCoreConnections(container::ProviderContainer* container) {
  try {
    if (container->read(providers::coreStatusProvider) != models::CoreStatus::connected)
      co_return ConnectionsPolling::Connections{};
    const std::shared_ptr<core::CoreHandlerInterface> handler = container->read(providers::coreHandlerProvider);
    QCoro::Task<ConnectionsPolling::Connections> listing = handler->listConnections();
    co_return co_await std::move(listing);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    common::commonPrint().log("updateConnections error: " + describeError(error), core::coreFailureLogLevel(error));
  }
  co_return std::nullopt;
}

}  // namespace

ConnectionsPolling::ConnectionsPolling(container::ProviderContainer& container, Receive receive)
    : _container(container), _receive(std::move(receive)) {}

ConnectionsPolling::~ConnectionsPolling() = default;

QCoro::Task<std::optional<ConnectionsPolling::Connections>> ConnectionsPolling::updateConnections() {
  return readCoreConnections(&_container);
}

QCoro::Task<> ConnectionsPolling::pollConnections(ActivePollingMixin::IsCurrent isCurrent) {
  const std::weak_ptr<bool> alive = _alive;
  QCoro::Task<std::optional<Connections>> reading = readCoreConnections(&_container);
  std::optional<Connections> connections = co_await std::move(reading);
  if (alive.expired() || !isCurrent()) co_return;
  if (_receive) _receive(std::move(connections));
}

QCoro::Task<> ConnectionsPolling::closeAndRefresh(std::function<QCoro::Task<>()> close) {
  const std::weak_ptr<bool> alive = _alive;
  container::ProviderContainer* container = &_container;
  providers::GlobalState* state = container->read(providers::actionEnvironmentProvider)->state;
  auto closing = state->safeRun<void>(std::move(close), {.title = "close connections"});
  co_await std::move(closing);
  if (alive.expired()) co_return;
  QCoro::Task<std::optional<Connections>> reading = readCoreConnections(container);
  std::optional<Connections> connections = co_await std::move(reading);
  if (alive.expired()) co_return;
  if (_receive) _receive(std::move(connections));
}

}  // namespace korvel::screens
