#pragma once

// The core's methods that read and write profile material without running it: decryption of
// age-encrypted profiles ("config.decrypt"), share links ("proxy.convert", "shareLink.encode",
// "shareLink.decode") and checks ("proxy.validate", "filter.validate").

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace korvel::outside {

struct ConversionAnswer {
  QJsonValue result;
  std::optional<QString> errorCode;
  QString errorMessage;
};
using ConversionReply = std::function<void(ConversionAnswer)>;

// Answers `method` through `reply` and gives true, or gives false when the method is not one
// of these. Neither key material nor decrypted text is ever logged or put in an error.
bool handleConversions(const QString& method, const QJsonObject& args, const ConversionReply& reply);

}  // namespace korvel::outside
