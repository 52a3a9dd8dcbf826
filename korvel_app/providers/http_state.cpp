#include "korvel_app/providers/http_state.h"

#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "platform/container/container.h"
#include "platform/http/http_client.h"

namespace korvel::providers {

common::HttpStateReader httpStateReader(container::ProviderContainer& container,
                                        std::function<std::string()> userAgent) {
  return [&container, userAgent = std::move(userAgent)] {
    return common::HttpRoutingState{
        .started = container.read(isStartProvider),
        .suspended = container.read(suspendProvider),
        .mixedPort = container.read(patchClashConfigProvider).mixedPort,
        .credentials = container.read(networkSettingProvider).authentication.credentials(),
        .checkCertificate = container.read(appSettingProvider).checkCertificate,
        .userAgent = userAgent ? userAgent() : std::string(),
    };
  };
}

void installHttpOverrides(container::ProviderContainer& container, std::function<std::string()> userAgent) {
  const auto reader = httpStateReader(container, std::move(userAgent));
  http::setHttpOverrides(std::make_shared<common::KorvelHttpOverrides>(reader));
  common::request().setReader(reader);
}

}  // namespace korvel::providers
