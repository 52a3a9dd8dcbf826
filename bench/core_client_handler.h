#pragma once

// The core handler over the request client, as the core service is: for benches that talk to
// the stand-in core through the application's own client.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"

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

// Gives `state` the application's container over `db`, the handler and a data directory of
// its own; failures shown to the user land in `failures`.
inline void seatAppContainer(providers::GlobalState& state, const QString& dataDir, database::Database* db,
                             std::shared_ptr<ClientHandler> handler, std::vector<std::string>& failures) {
  using namespace providers;
  state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
  state.setErrorPresenter([&failures](const ErrorNotice& notice) { failures.push_back(notice.message); });
  auto environment = std::make_shared<ActionEnvironment>(*processActionEnvironment());
  environment->state = &state;
  environment->dataDir = [dir = dataDir] { return dir; };
  state.setContainer(createAppContainer(
      makeInitialAppState(14, Brightness::light), models::defaultConfig(),
      {databaseBindingProvider.overrideWithBuild([db](container::Ref) { return DatabaseBinding{.db = db}; }),
       coreHandlerProvider.overrideWithBuild(
           [handler](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
       actionEnvironmentProvider.overrideWithBuild(
           [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; })}));
}

}  // namespace korvel::bench
