#pragma once

// The stand-in core's reading of configuration files: "config.read", "config.validate",
// "profile.base", "profile.outbounds", "profile.build" and "profile.clearEffect". Files are
// read with the application's own YAML reader, under its caps (size, nesting depth, what
// aliases may add).

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <utility>

namespace korvel::outside {

struct MethodAnswer {
  QJsonValue result;
  std::optional<QString> errorCode;
  QString errorMessage;
};

// A configuration text (a file's or an overlay's) as a map, read as "config.read" reads files:
// with the application's reader, under its caps. A text that is no configuration throws a
// ProfileError that names `what` first, then the reader's reason.
QJsonObject configurationDocument(const QByteArray& text, const QString& what);

// The answer to `method`, or nothing when it is not one of the methods above. `home` is the
// core's home directory (empty before "core.init"); built texts are written to its
// "responses" directory.
std::optional<MethodAnswer> answerConfigMethod(const QString& method, const QJsonObject& args, const QString& home);

// Answers `method` through `reply` (which takes the server's answer, built from the three
// fields) and says whether the method was one of these.
template <class Reply>
bool handleConfigMethods(const QString& method, const QJsonObject& args, const QString& home, const Reply& reply) {
  std::optional<MethodAnswer> answer = answerConfigMethod(method, args, home);
  if (!answer) return false;
  reply({std::move(answer->result), std::move(answer->errorCode), std::move(answer->errorMessage)});
  return true;
}

}  // namespace korvel::outside
