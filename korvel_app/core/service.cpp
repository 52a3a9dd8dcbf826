#include "korvel_app/core/service.h"

#include <nlohmann/json.hpp>

#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/desktop/helper_client.h"
#include "korvel_app/core/desktop/launcher.h"
#include "korvel_app/core/desktop/lifecycle.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"

namespace korvel::core {

CoreService::CoreService(std::unique_ptr<DesktopCoreLifecycle> lifecycle, std::unique_ptr<CoreRpcClient> client,
                         CoreEventManager& events)
    : _lifecycle(std::move(lifecycle)), _client(std::move(client)), _events(&events) {
  _crashSubscription = _lifecycle->failures().listen({
      .onData =
          [events = _events](const DesktopCoreFailure& failure) {
            const std::string text = failure.cause() ? describeError(failure.cause()) : "core done";
            events->sendEvent(CoreEvent{.type = CoreEventType::crash, .data = AnyValue(Json(text))});
          },
  });
}

// The client goes first: it holds on to the lifecycle's binding.
CoreService::~CoreService() {
  _crashSubscription.cancel();
  _client.reset();
}

QCoro::Task<CoreResult> CoreService::invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) {
  return _client->invoke(method, std::move(arguments), timeout);
}

QCoro::Task<> CoreService::close() {
  if (!_closing) {
    _closing.emplace();
    _close(this, *_closing);
  }
  return _closing->future();
}

QCoro::Task<> CoreService::_close(CoreService* self, async::Completer<void> done) {
  // The service lives for the process; tests that close it keep it until the close ends.
  std::exception_ptr failure;
  try {
    co_await self->_lifecycle->close();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await self->_client->close();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  self->_crashSubscription.cancel();
  if (failure) {
    done.completeError(failure);
  } else {
    done.complete();
  }
}

CoreService& coreService() {
  static CoreService* service = [] {
    const auto& socketPath = common::unixSocketPath();
    if (!socketPath) throw std::runtime_error("No socket path for the core: " + socketPath.error().message);
    const std::string path = socketPath.value().toStdString();
    auto direct = std::make_shared<DirectCoreLauncher>(startCoreProcess, corePath());
    helperClient();
    auto resolver = std::make_shared<HelperLauncherResolver>(false, direct);
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        resolver, [path] { return std::make_shared<IpcCoreTransport>(path); });
    auto client = std::make_unique<CoreRpcClient>(lifecycle->binding());
    // Kept for the life of the process, past the end of main.
    return new CoreService(std::move(lifecycle), std::move(client), coreEventManager());
  }();
  return *service;
}

CoreHandlerInterface& coreController() { return coreService(); }

}  // namespace korvel::core
