#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/interface.h"
#include "platform/async/completer.h"
#include "platform/async/stream.h"

namespace korvel::core {

class CoreEventManager;
class CoreRpcClient;
class DesktopCoreLifecycle;

// The core as the application holds it on the desktop: it owns the core's lifecycle and the
// request client on the lifecycle's transport binding, routes every call through the client,
// and turns each lost core session into a "crash" event (the loss's cause as text, or
// "core done"). Nothing is started when it is made: the lifecycle starts the core when asked.
// Event-loop thread only.
class CoreService final : public CoreHandlerInterface {
 public:
  // `client` must be built on `lifecycle`'s binding; `events` must outlive the service.
  CoreService(std::unique_ptr<DesktopCoreLifecycle> lifecycle, std::unique_ptr<CoreRpcClient> client,
              CoreEventManager& events);
  ~CoreService() override;

  QCoro::Task<CoreResult> invoke(CoreMethod method, AnyValue arguments = {},
                                 std::optional<Duration> timeout = std::nullopt) override;

  // Stops the core and closes the transport, then fails the calls in flight ("Core RPC client
  // is closed") and stops turning losses into events; a failure of the first step is raised
  // after the other two. Once; later calls share the operation. The service must outlive it
  // (the process's service lives as long as the process).
  QCoro::Task<> close();

  DesktopCoreLifecycle& lifecycle() { return *_lifecycle; }

 private:
  static QCoro::Task<> _close(CoreService* self, async::Completer<void> done);

  std::unique_ptr<DesktopCoreLifecycle> _lifecycle;
  std::unique_ptr<CoreRpcClient> _client;
  CoreEventManager* _events;
  Subscription _crashSubscription;
  std::optional<async::Completer<void>> _closing;
};

// The process's service, built on first use over the process-wide socket path, the core
// beside the running executable and the process-wide event manager; never replaced.
CoreService& coreService();
// The same object, as the handler the rest of the application holds.
CoreHandlerInterface& coreController();

}  // namespace korvel::core
