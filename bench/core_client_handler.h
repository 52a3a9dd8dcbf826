#pragma once

// The core handler over the request client, as the core service is: for benches that talk to
// the stand-in core through the application's own client.

#include <optional>
#include <utility>

#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/interface.h"

namespace korvel::bench {

class ClientHandler : public core::CoreHandlerInterface {
 public:
  explicit ClientHandler(core::CoreRpcClient& client) : _client(client) {}
  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    return _client.invoke(method, std::move(arguments), timeout);
  }

 private:
  core::CoreRpcClient& _client;
};

}  // namespace korvel::bench
