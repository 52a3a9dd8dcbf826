#include "outside/core/conversions.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QStringDecoder>

#include "outside/core/age.h"
#include "outside/core/profile.h"
#include "outside/core/proxy_checks.h"
#include "outside/core/share_link.h"

namespace korvel::outside {

namespace {

constexpr qint64 kMaxInputFile = qint64{64} << 20;

ConversionAnswer failure(const QString& code, const QString& message) { return {QJsonValue::Null, code, message}; }

// The file's bytes, or the reason it cannot be had.
std::optional<QByteArray> readInputFile(const QString& path, QString& why) {
  if (path.isEmpty()) {
    why = QStringLiteral("path is missing");
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    why = "cannot read " + path + ": " + file.errorString();
    return std::nullopt;
  }
  if (file.size() > kMaxInputFile) {
    why = path + " is larger than 64 MiB";
    return std::nullopt;
  }
  return file.readAll();
}

std::optional<QString> utf8(const QByteArray& bytes) {
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

ConversionAnswer configDecrypt(const QJsonObject& args) {
  const QString path = args.value(QLatin1String("path")).toString();
  QByteArray key = args.value(QLatin1String("age-secret-key")).toString().toUtf8();
  if (key.trimmed().isEmpty()) return failure("invalid_arguments", "age-secret-key is missing");
  QString why;
  const auto file = readInputFile(path, why);
  if (!file) return failure("config_rejected", why);
  try {
    QByteArray plain = decryptAge(*file, key);
    key.fill('\0');
    auto text = utf8(plain);
    plain.fill('\0');
    if (!text) return failure("config_rejected", "the decrypted content of " + path + " is not UTF-8 text");
    return {*text, {}, {}};
  } catch (const AgeError& e) {
    key.fill('\0');
    return failure("config_rejected", "cannot decrypt " + path + ": " + QString::fromUtf8(e.what()));
  }
}

// Proxies of converted links get names no other proxy of the list or the core has.
void makeNamesUnique(QList<QJsonObject>& proxies) {
  QSet<QString> taken = reservedProxyNames();
  for (QJsonObject& proxy : proxies) {
    const QString base = proxy.value(QLatin1String("name")).toString();
    QString name = base;
    for (int counter = 1; taken.contains(name); ++counter) {
      name = base + QStringLiteral("-%1").arg(counter, 2, 10, QChar('0'));
    }
    taken.insert(name);
    proxy.insert("name", name);
  }
}

ConversionAnswer proxyConvert(const QJsonObject& args) {
  const QString path = args.value(QLatin1String("path")).toString();
  QString why;
  const auto file = readInputFile(path, why);
  if (!file) return failure("config_rejected", why);
  const auto text = utf8(*file);
  if (!text) return failure("config_rejected", path + " is not UTF-8 text");
  try {
    QList<QJsonObject> proxies = decodeShareLinks(*text);
    makeNamesUnique(proxies);
    QJsonArray out;
    for (const QJsonObject& proxy : proxies) out.append(proxy);
    return {out, {}, {}};
  } catch (const ShareLinkError& e) {
    return failure("config_rejected", path + ": " + QString::fromUtf8(e.what()));
  }
}

std::optional<QJsonArray> listArgument(const QJsonObject& args, const char* key) {
  const QJsonValue value = args.value(QLatin1String(key));
  if (!value.isArray()) return std::nullopt;
  return value.toArray();
}

// One list of proxies per line, at that line's index; a line that cannot be read gives an
// empty list, which callers report for that line.
QJsonArray decodeLines(const QJsonArray& lines) {
  QJsonArray out;
  for (const QJsonValue& line : lines) {
    QJsonArray proxies;
    if (line.isString()) {
      try {
        for (const QJsonObject& proxy : decodeShareLinks(line.toString())) proxies.append(proxy);
      } catch (const ShareLinkError&) {
        proxies = QJsonArray();
      }
    }
    out.append(proxies);
  }
  return out;
}

// One link per proxy, at that proxy's index; the empty text for a proxy without a link form.
QJsonArray encodeProxies(const QJsonArray& proxies) {
  QJsonArray out;
  for (const QJsonValue& proxy : proxies) {
    QString link;
    if (proxy.isObject()) {
      try {
        link = encodeShareLink(proxy.toObject());
      } catch (const ShareLinkError&) {
        link.clear();
      }
    }
    out.append(link);
  }
  return out;
}

}  // namespace

bool handleConversions(const QString& method, const QJsonObject& args, const ConversionReply& reply) {
  using List = QJsonArray (*)(const QJsonArray&);
  const auto overList = [&](const char* key, List each) {
    if (const auto list = listArgument(args, key)) {
      reply({each(*list), {}, {}});
    } else {
      reply(failure("invalid_arguments", QStringLiteral("%1 must be a list").arg(QLatin1String(key))));
    }
  };
  if (method == QLatin1String("config.decrypt")) {
    reply(configDecrypt(args));
  } else if (method == QLatin1String("proxy.convert")) {
    reply(proxyConvert(args));
  } else if (method == QLatin1String("shareLink.decode")) {
    overList("lines", decodeLines);
  } else if (method == QLatin1String("shareLink.encode")) {
    overList("proxies", encodeProxies);
  } else if (method == QLatin1String("proxy.validate")) {
    overList("proxies", proxyIssues);
  } else if (method == QLatin1String("filter.validate")) {
    overList("filters", filterIssues);
  } else {
    return false;
  }
  return true;
}

}  // namespace korvel::outside
