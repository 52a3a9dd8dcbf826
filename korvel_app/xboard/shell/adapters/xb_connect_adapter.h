#pragma once

// The connect control's view of the proxy: the panel bootstrap, the core status and the run
// state folded into one connection state, and a tap turned into a run request.

#include <exception>
#include <memory>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "platform/container/container.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// The application state answered a run request with false.
class XbConnectionRejected : public std::exception {
 public:
  const char* what() const noexcept override { return "XbConnectionRejected"; }
};

class XbConnectAdapter {
 public:
  virtual ~XbConnectAdapter() = default;

  // Tested in this order: the bootstrap not ready, the core connecting, the proxy off, the
  // proxy suspended, else connected.
  template <class Ref>
  static models::XbConnState state(Ref& ref) {
    if (!ref.watch(bootstrapReadyProvider)) return models::XbConnState::booting;
    if (ref.watch(providers::coreStatusProvider) == models::CoreStatus::connecting)
      return models::XbConnState::connecting;
    if (!ref.watch(providers::isStartProvider)) return models::XbConnState::disconnected;
    if (ref.watch(providers::suspendProvider)) return models::XbConnState::paused;
    return models::XbConnState::connected;
  }
  template <class Ref>
  static bool isRunning(Ref& ref) {
    return ref.watch(providers::isStartProvider);
  }
  template <class Ref>
  static bool isConnected(Ref& ref) {
    return state(ref) == models::XbConnState::connected;
  }
  // A tap would start the proxy.
  static bool wantsStart(container::ProviderContainer& container);
  static bool canToggle(container::ProviderContainer& container);

  // Starts or stops the proxy; nothing while booting. A start before the application has
  // initialised asks for the initialisation too. Fails with XbConnectionRejected when the
  // request is refused.
  virtual QCoro::Task<> toggle(container::ProviderContainer& container, bool start) const;
};

// One constant adapter for the process.
extern const container::Provider<std::shared_ptr<const XbConnectAdapter>> xbConnectAdapterProvider;

}  // namespace korvel::xboard
