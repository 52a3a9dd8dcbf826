#pragma once

#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/model.h"
#include "platform/async/clock.h"
#include "platform/async/stream.h"

namespace korvel::core {

class DesktopCoreTransportBinding;
class IpcCoreTransport;

// Owns the core process for the life of the application: starts it, waits until it has
// connected back over the socket, keeps the session, stops and restarts it, and at the end
// closes the socket transport and its own streams.
//
// One worker always drives towards the newest request; when it reaches a state that satisfies
// the newest request, every older request still waiting completes too, as applied (its own
// goal), coalesced (a newer request with the same goal) or superseded (another goal). A start
// waits for the core's connection for the connect limit counted from before the launch.
// Stopping sends SIGTERM and waits for the stop limit, never sending a stronger signal; a
// process whose exit is not seen stays recorded and is signalled again before the next step.
// A running core that goes away is not restarted: the loss is published on failures(). Every
// wait is on the event loop; event-loop thread only.
class DesktopCoreLifecycle {
 public:
  using TransportFactory = std::function<std::shared_ptr<IpcCoreTransport>()>;

  struct Options {
    DesktopCoreTimeouts timeouts;
    std::function<std::string()> sessionIdFactory;  // createCoreSessionId when none
    async::Clock* clock = nullptr;                   // the system clock when none
  };

  // The factory is called once now for the binding's first transport, and again whenever the
  // transport must be replaced.
  DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver, TransportFactory transportFactory);
  DesktopCoreLifecycle(std::shared_ptr<DesktopCoreLauncherResolver> launcherResolver, TransportFactory transportFactory,
                       Options options);
  ~DesktopCoreLifecycle();
  DesktopCoreLifecycle(const DesktopCoreLifecycle&) = delete;
  DesktopCoreLifecycle& operator=(const DesktopCoreLifecycle&) = delete;

  // A running core (the one that runs is fine).
  QCoro::Task<CoreLifecycleResult> start();
  // A freshly started core.
  QCoro::Task<CoreLifecycleResult> restart();
  // The core stopped, the transport closed, the streams ended. Every call shares the first
  // call's result; requests after it fail with lifecycleClosed.
  QCoro::Task<CoreLifecycleResult> close();

  // Shared with the request client; it outlives neither the lifecycle nor its worker.
  DesktopCoreTransportBinding& binding();
  // Lost sessions (unexpectedDisconnect, transportFailed).
  async::Stream<DesktopCoreFailure> failures() const;
  // Every change of state.
  async::Stream<DesktopCoreState> states() const;

  const DesktopCoreState& state() const;
  int revision() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> _impl;
};

}  // namespace korvel::core
