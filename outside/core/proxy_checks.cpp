#include "outside/core/proxy_checks.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cmath>
#include <optional>

namespace korvel::outside {

namespace {

const QSet<QString> kSsCiphers = {
    "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "aes-128-ctr",
    "aes-192-ctr", "aes-256-ctr", "rc4-md5", "chacha20-ietf", "xchacha20", "chacha20-ietf-poly1305",
    "xchacha20-ietf-poly1305", "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305",
    "none"};
const QSet<QString> kVmessCiphers = {"auto", "none", "zero", "aes-128-gcm", "chacha20-poly1305"};
const QSet<QString> kNetworks = {"tcp", "ws", "http", "h2", "grpc"};
// vless also runs over xhttp.
const QSet<QString> kVlessNetworks = {"tcp", "ws", "http", "h2", "grpc", "xhttp"};
// Names the core gives its own outbounds and group.
const QSet<QString> kReservedNames = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE", "GLOBAL"};
// Types the core knows (every one the application's proxy records carry) but this core checks
// only for a name, a server and a port.
const QSet<QString> kOtherTypes = {"ssr",   "snell",      "wireguard",   "hysteria",   "anytls",  "mieru", "ssh",
                                   "sudoku", "masque",    "shadowquic",  "trusttunnel", "gost-relay", "openvpn"};

using Issue = std::optional<QString>;

QString textOf(const QJsonObject& proxy, const char* field) {
  const QJsonValue value = proxy.value(QLatin1String(field));
  return value.isString() ? value.toString() : QString();
}

Issue needText(const QJsonObject& proxy, const char* field) {
  if (textOf(proxy, field).isEmpty()) return QStringLiteral("%1 is missing").arg(QLatin1String(field));
  return std::nullopt;
}

Issue checkPort(const QJsonValue& value) {
  double port = -1;
  if (value.isDouble()) {
    port = value.toDouble();
  } else if (value.isString()) {
    bool ok = false;
    port = value.toString().toInt(&ok);
    if (!ok) port = -1;
  }
  if (port != std::floor(port) || port < 1 || port > 65535) {
    return QStringLiteral("port must be a number from 1 to 65535");
  }
  return std::nullopt;
}

// A UUID, or a text of 1 to 30 bytes from which the core derives one.
Issue checkUuid(const QJsonObject& proxy) {
  const QString uuid = textOf(proxy, "uuid");
  if (uuid.isEmpty()) return QStringLiteral("uuid is missing");
  if (QUuid::fromString(uuid).isNull() && uuid.toUtf8().size() > 30) return QStringLiteral("uuid is not a UUID");
  return std::nullopt;
}

Issue checkNetwork(const QJsonObject& proxy, const QSet<QString>& networks) {
  const QJsonValue network = proxy.value(QLatin1String("network"));
  if (network.isUndefined() || network.isNull()) return std::nullopt;
  if (!networks.contains(network.toString())) return "unsupported network " + network.toVariant().toString();
  return std::nullopt;
}

Issue checkType(const QString& type, const QJsonObject& proxy) {
  if (type == QLatin1String("ss")) {
    const QString cipher = textOf(proxy, "cipher");
    if (!kSsCiphers.contains(cipher)) return "unsupported cipher " + cipher;
    if (cipher != QLatin1String("none")) return needText(proxy, "password");
    return std::nullopt;
  }
  if (type == QLatin1String("vmess")) {
    if (auto issue = checkUuid(proxy)) return issue;
    const QString cipher = textOf(proxy, "cipher");
    if (!kVmessCiphers.contains(cipher)) return "unsupported cipher " + cipher;
    const QJsonValue alterId = proxy.value(QLatin1String("alterId"));
    if (!alterId.isUndefined() && (!alterId.isDouble() || alterId.toDouble() < 0 ||
                                   alterId.toDouble() != std::floor(alterId.toDouble()))) {
      return QStringLiteral("alterId must be a number of 0 or more");
    }
    return checkNetwork(proxy, kNetworks);
  }
  if (type == QLatin1String("vless")) {
    if (auto issue = checkUuid(proxy)) return issue;
    const QString flow = textOf(proxy, "flow");
    if (!flow.isEmpty() && flow != QLatin1String("xtls-rprx-vision")) return "unsupported flow " + flow;
    if (proxy.contains(QLatin1String("reality-opts"))) {
      if (!proxy.value(QLatin1String("tls")).toBool()) return QStringLiteral("reality needs tls");
      const QJsonObject reality = proxy.value(QLatin1String("reality-opts")).toObject();
      if (reality.value(QLatin1String("public-key")).toString().isEmpty()) {
        return QStringLiteral("reality-opts has no public-key");
      }
    }
    return checkNetwork(proxy, kVlessNetworks);
  }
  if (type == QLatin1String("trojan")) {
    if (auto issue = needText(proxy, "password")) return issue;
    return checkNetwork(proxy, {"tcp", "ws", "grpc"});
  }
  if (type == QLatin1String("hysteria2")) {
    const QString obfs = textOf(proxy, "obfs");
    if (!obfs.isEmpty() && obfs != QLatin1String("salamander") && obfs != QLatin1String("gecko")) {
      return "unsupported obfs " + obfs;
    }
    if (!obfs.isEmpty()) return needText(proxy, "obfs-password");
    return std::nullopt;
  }
  if (type == QLatin1String("tuic")) {
    if (!textOf(proxy, "token").isEmpty()) return std::nullopt;
    if (auto issue = checkUuid(proxy)) return issue;
    return needText(proxy, "password");
  }
  if (type == QLatin1String("socks5") || type == QLatin1String("http") || kOtherTypes.contains(type)) {
    return std::nullopt;
  }
  return "unsupported proxy type " + type;
}

Issue checkProxy(const QJsonValue& value, QSet<QString>& names) {
  if (!value.isObject()) return QStringLiteral("not a map");
  const QJsonObject proxy = value.toObject();
  const QString name = textOf(proxy, "name");
  if (name.trimmed().isEmpty()) return QStringLiteral("name is missing");
  if (kReservedNames.contains(name)) return "the name " + name + " is reserved";
  if (names.contains(name)) return "the name " + name + " is used twice";
  names.insert(name);
  const QString type = textOf(proxy, "type");
  if (type.isEmpty()) return QStringLiteral("type is missing");
  if (type == QLatin1String("direct") || type == QLatin1String("dns")) return std::nullopt;
  if (auto issue = needText(proxy, "server")) return issue;
  if (auto issue = checkPort(proxy.value(QLatin1String("port")))) return issue;
  return checkType(type, proxy);
}

Issue checkFilter(const QJsonValue& value) {
  if (!value.isString()) return QStringLiteral("not a text");
  for (const QString& pattern : value.toString().split(QChar('`'))) {
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
      return QStringLiteral("invalid regular expression \"%1\": %2 at offset %3")
          .arg(pattern, expression.errorString())
          .arg(expression.patternErrorOffset());
    }
  }
  return std::nullopt;
}

void addIssue(QJsonArray& issues, qsizetype index, const Issue& issue) {
  if (issue) issues.append(QJsonObject{{"index", index}, {"message", *issue}});
}

}  // namespace

QJsonArray proxyIssues(const QJsonArray& proxies) {
  QJsonArray issues;
  QSet<QString> names;
  for (qsizetype i = 0; i < proxies.size(); ++i) addIssue(issues, i, checkProxy(proxies[i], names));
  return issues;
}

QJsonArray filterIssues(const QJsonArray& filters) {
  QJsonArray issues;
  for (qsizetype i = 0; i < filters.size(); ++i) addIssue(issues, i, checkFilter(filters[i]));
  return issues;
}

}  // namespace korvel::outside
