#pragma once

// The HTTP settings handed to the library's initialisation. The HTTP service keeps the one it
// was given but applies its own fixed settings, which equal desktopDefaults(): certificates are
// always verified, whatever a configuration says.

#include <optional>
#include <string>

namespace korvel::panelkit {

struct HttpConfig {
  std::string userAgent;
  std::optional<std::string> obfuscationPrefix;  // never set
  bool enableCertificatePinning = false;
  bool ignoreCertificateHostname = false;
  bool allowBadCertificate = false;
  std::optional<std::string> proxyUrl;
  int connectTimeoutSeconds = 5;
  int receiveTimeoutSeconds = 5;
  int sendTimeoutSeconds = 5;

  static HttpConfig desktopDefaults();

  // "HttpConfig(userAgent: …, obfuscationPrefix: null, …, proxyUrl: …)"; the proxy URL through
  // redactedUrl, as it may carry a password.
  std::string toString() const;
  bool operator==(const HttpConfig&) const = default;
};

}  // namespace korvel::panelkit
