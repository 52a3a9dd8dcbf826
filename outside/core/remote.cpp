#include "outside/core/remote.h"

#include "outside/core/remote_impl.h"

namespace korvel::outside {

bool handleRemote(const QString& method, const QJsonObject& args, const CoreView& core,
                  std::function<void(RemoteAnswer)> reply) {
  return detail::handleProviders(method, args, core, reply) || detail::handleProbes(method, args, core, reply);
}

}  // namespace korvel::outside
