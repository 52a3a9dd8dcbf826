#include "outside/core/proxy_checks.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <optional>

#include "outside/core/profile.h"

namespace korvel::outside {

namespace {

const QSet<QString> kSsCiphers = {
    "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb", "aes-128-ctr",
    "aes-192-ctr", "aes-256-ctr", "rc4-md5", "chacha20-ietf", "xchacha20", "chacha20-ietf-poly1305",
    "xchacha20-ietf-poly1305", "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305",
    "chacha20", "none"};
const QSet<QString> kVmessCiphers = {"auto", "none", "zero", "aes-128-gcm", "chacha20-poly1305", "aes-128-cfb"};
const QSet<QString> kNetworks = {"tcp", "ws", "http", "h2", "grpc"};
// vless also runs over xhttp.
const QSet<QString> kVlessNetworks = {"tcp", "ws", "http", "h2", "grpc", "xhttp"};

using Issue = std::optional<QString>;

// What each type needs besides a name: a server, a port, and keys that must be set. A type
// without a server also needs no port, but a port it has must be in range.
struct TypeNeeds {
  bool server = true;
  bool port = true;
  QStringList keys;
};

const QHash<QString, TypeNeeds>& typeNeeds() {
  static const QHash<QString, TypeNeeds> needs = {
      {"ss", {}},
      {"ssr", {.keys = {"password", "cipher", "obfs", "protocol"}}},
      {"socks5", {}},
      {"http", {}},
      {"vmess", {}},
      {"vless", {}},
      {"snell", {.keys = {"psk"}}},
      {"trojan", {.keys = {"password"}}},
      // hysteria and mieru may have port hopping or a port range instead of a port
      {"hysteria", {.port = false, .keys = {"up", "down"}}},
      {"hysteria2", {.port = false}},
      {"wireguard", {.server = false, .keys = {"private-key"}}},
      {"tuic", {}},
      {"shadowquic", {}},
      {"gost-relay", {}},
      {"direct", {.server = false}},
      {"dns", {.server = false}},
      {"reject", {.server = false}},
      {"rematch", {.server = false}},
      {"ssh", {.keys = {"username"}}},
      {"mieru", {.port = false, .keys = {"username", "password"}}},
      {"anytls", {.keys = {"password"}}},
      {"sudoku", {.keys = {"key"}}},
      {"masque", {.keys = {"private-key", "public-key"}}},
      {"trusttunnel", {}},
      {"openvpn", {.keys = {"ca"}}},
      {"tailscale", {.server = false}},
      {"zerotier", {.server = false, .keys = {"network"}}},
      {"easytier", {.server = false}},
  };
  return needs;
}

QString textOf(const QJsonObject& proxy, const char* field) {
  const QJsonValue value = proxy.value(QLatin1String(field));
  return value.isString() ? value.toString() : QString();
}

Issue needText(const QJsonObject& proxy, const char* field) {
  if (textOf(proxy, field).isEmpty()) return QStringLiteral("%1 is missing").arg(QLatin1String(field));
  return std::nullopt;
}

// A text, number, list or map that is there and not empty.
Issue needValue(const QJsonObject& proxy, const QString& key) {
  const QJsonValue value = proxy.value(key);
  const bool empty = value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty()) ||
                     (value.isArray() && value.toArray().isEmpty()) || (value.isObject() && value.toObject().isEmpty());
  if (empty) return key + QStringLiteral(" is missing");
  return std::nullopt;
}

std::optional<int> portNumber(const QJsonValue& value) {
  double port = -1;
  if (value.isDouble()) {
    port = value.toDouble();
  } else if (value.isString()) {
    bool ok = false;
    port = value.toString().toInt(&ok);
    if (!ok) port = -1;
  }
  if (port != std::floor(port) || port < 1 || port > 65535) return std::nullopt;
  return static_cast<int>(port);
}

Issue checkPort(const QJsonValue& value) {
  if (!portNumber(value)) return QStringLiteral("port must be a number from 1 to 65535");
  return std::nullopt;
}

// "from-to" with both ends ports and in order.
bool isPortRange(const QString& range) {
  const QStringList ends = range.split(QChar('-'));
  if (ends.size() != 2) return false;
  const auto from = portNumber(ends[0].trimmed());
  const auto to = portNumber(ends[1].trimmed());
  return from && to && *from <= *to;
}

// Ports and ranges separated by commas, as port hopping lists them: "443,8000-9000".
bool isPortList(const QString& list) {
  const QStringList items = list.split(QChar(','));
  return std::all_of(items.begin(), items.end(), [](const QString& item) {
    return item.contains(QChar('-')) ? isPortRange(item) : portNumber(item.trimmed()).has_value();
  });
}

// A port, or instead of it the text under `other` that `valid` accepts.
Issue checkPortOr(const QJsonObject& proxy, const char* other, bool (*valid)(const QString&)) {
  if (proxy.contains(QLatin1String("port"))) return checkPort(proxy.value(QLatin1String("port")));
  const QJsonValue alternative = proxy.value(QLatin1String(other));
  if (alternative.isUndefined()) return QStringLiteral("port or %1 is missing").arg(QLatin1String(other));
  if (!alternative.isString() || !valid(alternative.toString())) {
    return QStringLiteral("%1 is malformed").arg(QLatin1String(other));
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
    if (auto issue = needText(proxy, "cipher")) return issue;
    const QString cipher = textOf(proxy, "cipher");
    if (!kVmessCiphers.contains(cipher)) return "unsupported cipher " + cipher;
    const QJsonValue alterId = proxy.value(QLatin1String("alterId"));
    if (alterId.isUndefined()) return QStringLiteral("alterId is missing");
    if (!alterId.isDouble() || alterId.toDouble() < 0 || alterId.toDouble() != std::floor(alterId.toDouble())) {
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
  if (type == QLatin1String("trojan")) return checkNetwork(proxy, {"tcp", "ws", "grpc"});
  if (type == QLatin1String("hysteria")) return checkPortOr(proxy, "ports", isPortList);
  if (type == QLatin1String("hysteria2")) {
    if (auto issue = checkPortOr(proxy, "ports", isPortList)) return issue;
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
  if (type == QLatin1String("mieru")) {
    if (auto issue = checkPortOr(proxy, "port-range", isPortRange)) return issue;
    const QString transport = textOf(proxy, "transport");
    if (transport.isEmpty()) return QStringLiteral("transport is missing");
    if (transport != QLatin1String("TCP") && transport != QLatin1String("UDP")) {
      return "unsupported transport " + transport;
    }
  }
  return std::nullopt;
}

Issue checkProxy(const QJsonValue& value, QSet<QString>& names) {
  if (!value.isObject()) return QStringLiteral("not a map");
  const QJsonObject proxy = value.toObject();
  const QString name = textOf(proxy, "name");
  if (name.trimmed().isEmpty()) return QStringLiteral("name is missing");
  if (reservedProxyNames().contains(name)) return "the name " + name + " is reserved";
  if (names.contains(name)) return "the name " + name + " is used twice";
  names.insert(name);
  const QString type = textOf(proxy, "type");
  if (type.isEmpty()) return QStringLiteral("type is missing");
  const auto needs = typeNeeds().constFind(type);
  if (needs == typeNeeds().cend()) return "unsupported proxy type " + type;
  if (needs->server) {
    if (auto issue = needText(proxy, "server")) return issue;
  }
  if ((needs->server && needs->port) || proxy.contains(QLatin1String("port"))) {
    if (auto issue = checkPort(proxy.value(QLatin1String("port")))) return issue;
  }
  for (const QString& key : needs->keys) {
    if (auto issue = needValue(proxy, key)) return issue;
  }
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
