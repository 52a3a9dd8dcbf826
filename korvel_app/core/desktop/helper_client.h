#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/records/any_value.h"
#include "platform/records/enums.h"

namespace korvel::core {

// The codes of the helper service's failures; the wire name is the service's text, `other`
// any code the application does not know.
KORVEL_ENUM(HelperServiceErrorCode, processLaunchFailed, other)
KORVEL_ENUM_WIRE(HelperServiceErrorCode, "processLaunchFailed", "")
KORVEL_ENUM_UNWRITTEN(HelperServiceErrorCode, other)

// A failure reported by the privileged helper service's client, with its code and data.
class HelperServiceException : public std::runtime_error {
 public:
  HelperServiceException(HelperServiceErrorCode code, const std::string& message, AnyValue data = {})
      : std::runtime_error(message), _code(code), _data(std::move(data)) {}
  HelperServiceErrorCode code() const { return _code; }
  const AnyValue& data() const { return _data; }

 private:
  HelperServiceErrorCode _code;
  AnyValue _data;
};

// The client of the privileged helper service: where the service would be reached, where it
// lives, and the checksum of the core that ships with the application. The application
// starts the core itself, so no request is ever made through it.
class HelperClient {
 public:
  using PathProvider = std::function<QString()>;
  using TextProvider = std::function<std::string()>;

  // Loopback on port 47890; the helper and "manifest.json" beside the running executable.
  HelperClient();
  HelperClient(PathProvider helperPath, TextProvider coreChecksum);

  QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:47890")); }
  QString helperPath() const { return _helperPath(); }
  std::string coreChecksum() const { return _coreChecksum(); }

 private:
  PathProvider _helperPath;
  TextProvider _coreChecksum;
};

// The process-wide client, made on first use.
HelperClient& helperClient();

// "coreSha256" of "manifest.json" in `directory` when it is 64 lowercase hexadecimal digits;
// an empty text in every other case, a missing or unreadable file included.
std::string readCoreChecksum(const QString& directory);

}  // namespace korvel::core
