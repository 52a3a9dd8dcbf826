#pragma once

// The application state as the HTTP overrides and the request helper read it.

#include <functional>
#include <string>

#include "korvel_app/common/request.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

// Reads, at each call: whether the proxy runs and is suspended, the mixed port, the proxy
// listener's credentials, the certificate check, and `userAgent()`. `container` must outlive
// the reader.
common::HttpStateReader httpStateReader(container::ProviderContainer& container,
                                        std::function<std::string()> userAgent);

// The start-up step: KorvelHttpOverrides over `container` become the process-wide overrides,
// and the request helper gets the same reader. Once, after the container exists and before
// the panel bootstrap; clients created before keep their standard behaviour.
void installHttpOverrides(container::ProviderContainer& container, std::function<std::string()> userAgent);

}  // namespace korvel::providers
