#include "panelkit/src/core/http/http_config.h"

#include "platform/base/redact.h"

namespace korvel::panelkit {

HttpConfig HttpConfig::desktopDefaults() {
  return HttpConfig{.userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
                                 "Gecko) Version/17.6 Safari/605.1.15"};
}

std::string HttpConfig::toString() const {
  const auto flag = [](bool v) { return v ? "true" : "false"; };
  return "HttpConfig(userAgent: " + userAgent + ", obfuscationPrefix: " + obfuscationPrefix.value_or("null") +
         ", enableCertificatePinning: " + flag(enableCertificatePinning) +
         ", ignoreCertificateHostname: " + flag(ignoreCertificateHostname) +
         ", allowBadCertificate: " + flag(allowBadCertificate) +
         ", proxyUrl: " + (proxyUrl ? redactedUrl(*proxyUrl) : std::string("null")) + ")";
}

}  // namespace korvel::panelkit
