#include "korvel_app/core/desktop/helper_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "platform/records/json.h"

namespace korvel::core {

HelperClient::HelperClient()
    : HelperClient(
          [] { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KorvelHelperService")); },
          [] { return readCoreChecksum(QCoreApplication::applicationDirPath()); }) {}

HelperClient::HelperClient(PathProvider helperPath, TextProvider coreChecksum)
    : _helperPath(std::move(helperPath)), _coreChecksum(std::move(coreChecksum)) {}

HelperClient& helperClient() {
  static HelperClient client;
  return client;
}

std::string readCoreChecksum(const QString& directory) {
  QFile file(QDir(directory).filePath(QStringLiteral("manifest.json")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const Json manifest = records::parseJson(std::string_view(bytes.constData(), bytes.size()), false);
  if (!manifest.is_object()) return {};
  const auto it = manifest.find("coreSha256");
  if (it == manifest.end() || !it->is_string()) return {};
  const std::string value = it->get<std::string>();
  // \z, not $: a trailing line feed is no part of a digest.
  static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
  return pattern.match(QString::fromStdString(value)).hasMatch() ? value : std::string();
}

}  // namespace korvel::core
