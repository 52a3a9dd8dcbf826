#include "outside/core/share_link.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>
#include <QStringDecoder>
#include <QUrl>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace korvel::outside {

namespace {

constexpr qsizetype kMaxText = qsizetype{32} << 20;
constexpr qsizetype kMaxLines = 100'000;

[[noreturn]] void fail(const QString& why) { throw ShareLinkError(why.toStdString()); }

// ---- text helpers ----

QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Base64 as links use it: standard or URL alphabet, padding optional, white space ignored.
std::optional<QByteArray> looseBase64(QString text) {
  text.remove(QChar(' ')).remove(QChar('\n')).remove(QChar('\r')).remove(QChar('\t'));
  while (text.endsWith(QChar('='))) text.chop(1);
  if (text.isEmpty() || text.size() % 4 == 1) return std::nullopt;
  QByteArray bytes = text.toLatin1().replace('-', '+').replace('_', '/');
  while (bytes.size() % 4 != 0) bytes.append('=');
  auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return std::nullopt;
  return *result;
}

std::optional<QString> looseBase64Text(const QString& text) {
  const auto bytes = looseBase64(text);
  if (!bytes) return std::nullopt;
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder(*bytes);
  if (decoder.hasError()) return std::nullopt;
  return out;
}

QString base64Url(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool parseFlag(const QString& value, const QString& key) {
  if (value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (value == QLatin1String("0") || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  fail("parameter " + key + " is no flag");
}

int parsePort(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535) fail("the port is missing or out of range");
  return port;
}

QJsonArray splitList(const QString& text) {
  QJsonArray out;
  for (const QString& item : text.split(QChar(','), Qt::SkipEmptyParts)) out.append(item.trimmed());
  return out;
}

QString joinList(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  QStringList items;
  for (const QJsonValue& item : value.toArray()) items.append(item.toString());
  return items.join(QChar(','));
}

// ---- links ----

// The parts of scheme://[userinfo@]host[:port][/path][?query][#fragment], still encoded.
struct Link {
  QString scheme;  // lower case
  std::optional<QString> userinfo;
  QString host;
  QString port;
  QString path;
  QList<std::pair<QString, QString>> query;  // decoded
  QString fragment;                          // decoded

  std::optional<QString> param(const char* key) const {
    for (const auto& [name, value] : query) {
      if (name == QLatin1String(key)) return value;
    }
    return std::nullopt;
  }
};

// Cuts the query off `rest` and reads it into `link`.
void takeQuery(QString& rest, Link& link) {
  const qsizetype mark = rest.indexOf(QChar('?'));
  if (mark < 0) return;
  for (const QString& pair : rest.mid(mark + 1).split(QChar('&'), Qt::SkipEmptyParts)) {
    const qsizetype equals = pair.indexOf(QChar('='));
    if (equals < 0) {
      link.query.append({decoded(pair), QString()});
    } else {
      link.query.append({decoded(pair.left(equals)), decoded(pair.mid(equals + 1))});
    }
  }
  rest.truncate(mark);
}

Link parseLink(const QString& text) {
  Link link;
  const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
  if (schemeEnd <= 0) fail("no scheme");
  link.scheme = text.left(schemeEnd).toLower();
  QString rest = text.mid(schemeEnd + 3);
  if (const qsizetype hash = rest.indexOf(QChar('#')); hash >= 0) {
    link.fragment = decoded(rest.mid(hash + 1));
    rest.truncate(hash);
  }
  takeQuery(rest, link);
  // Userinfo may hold '/' (standard base64), so it is cut off before the path.
  if (const qsizetype at = rest.lastIndexOf(QChar('@')); at >= 0) {
    link.userinfo = rest.left(at);
    rest = rest.mid(at + 1);
  }
  if (const qsizetype slash = rest.indexOf(QChar('/')); slash >= 0) {
    link.path = rest.mid(slash);
    rest.truncate(slash);
  }
  if (rest.startsWith(QChar('['))) {
    const qsizetype close = rest.indexOf(QChar(']'));
    if (close < 0) fail("the IPv6 address is not closed");
    link.host = rest.mid(1, close - 1);
    rest = rest.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(QChar(':'))) fail("the host is malformed");
    link.port = rest.mid(1);
  } else if (const qsizetype colon = rest.lastIndexOf(QChar(':')); colon >= 0) {
    link.host = rest.left(colon);
    link.port = rest.mid(colon + 1);
  } else {
    link.host = rest;
  }
  link.host = decoded(link.host);
  if (link.host.isEmpty()) fail("the server is missing");
  return link;
}

// Builds a link; the query keeps the order in which parameters are added.
class LinkWriter {
 public:
  LinkWriter(QString scheme, const QJsonObject& proxy) : _scheme(std::move(scheme)), _proxy(proxy) {}

  void setUserinfo(QString userinfo) { _userinfo = std::move(userinfo); }
  void setPath(QString path) { _path = std::move(path); }
  // For schemes whose port goes in the query.
  void omitPort() { _withPort = false; }
  void add(const char* key, const QString& value) { _query.append({QString::fromLatin1(key), value}); }
  // The proxy's field under `field` as parameter `key`, when it is set.
  void addField(const char* key, const char* field) { addValue(key, _proxy.value(QLatin1String(field))); }
  void addValue(const char* key, const QJsonValue& value) {
    if (value.isString()) {
      add(key, value.toString());
    } else if (value.isBool()) {
      add(key, value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (value.isArray()) {
      add(key, joinList(value));
    } else if (value.isDouble()) {
      add(key, QString::number(value.toInteger()));
    }
  }

  QString text() const {
    QString host = _proxy.value(QLatin1String("server")).toString();
    if (host.contains(QChar(':'))) host = QChar('[') + host + QChar(']');
    QString out = _scheme + QLatin1String("://");
    if (_userinfo) out += *_userinfo + QChar('@');
    out += host;
    if (_withPort) out += QChar(':') + QString::number(_proxy.value(QLatin1String("port")).toInteger());
    out += _path;
    for (qsizetype i = 0; i < _query.size(); ++i) {
      out += (i == 0 ? QChar('?') : QChar('&')) + encoded(_query[i].first) + QChar('=') + encoded(_query[i].second);
    }
    const QString name = _proxy.value(QLatin1String("name")).toString();
    if (!name.isEmpty()) out += QChar('#') + encoded(name);
    return out;
  }

 private:
  QString _scheme;
  const QJsonObject& _proxy;
  std::optional<QString> _userinfo;
  bool _withPort = true;
  QString _path;
  QList<std::pair<QString, QString>> _query;
};

QJsonObject baseProxy(const Link& link, const char* type, int defaultPort = 0) {
  const int port = link.port.isEmpty() && defaultPort > 0 ? defaultPort : parsePort(link.port);
  const QString name = link.fragment.isEmpty() ? link.host + QChar(':') + QString::number(port) : link.fragment;
  return QJsonObject{{"name", name}, {"type", QLatin1String(type)}, {"server", link.host}, {"port", port}};
}

// Parameter `key` into field `field`: text, a flag, or a comma-separated list.
enum class As { text, flag, list };
void take(const Link& link, QJsonObject& proxy, const char* key, const char* field, As as = As::text) {
  const auto value = link.param(key);
  if (!value) return;
  switch (as) {
    case As::text:
      proxy.insert(QLatin1String(field), *value);
      break;
    case As::flag:
      proxy.insert(QLatin1String(field), parseFlag(*value, QLatin1String(key)));
      break;
    case As::list:
      proxy.insert(QLatin1String(field), splitList(*value));
      break;
  }
}

// A link parameter and the definition field it carries; one table serves reading and writing.
struct Param {
  const char* key;
  const char* field;
  As as = As::text;
};

template <class Table>
void takeAll(const Link& link, QJsonObject& proxy, const Table& params) {
  for (const Param& param : params) take(link, proxy, param.key, param.field, param.as);
}

template <class Table>
void writeAll(LinkWriter& writer, const Table& params) {
  for (const Param& param : params) writer.addField(param.key, param.field);
}

// The same for the fields of a map inside the proxy.
template <class Table>
void writeAll(LinkWriter& writer, const Table& params, const QJsonObject& from) {
  for (const Param& param : params) writer.addValue(param.key, from.value(QLatin1String(param.field)));
}

std::array<Param, 4> tlsParams(const char* sniField) {
  return {{{"sni", sniField},
           {"fp", "client-fingerprint"},
           {"alpn", "alpn", As::list},
           {"allowInsecure", "skip-cert-verify", As::flag}}};
}

const Param kHysteria2Params[] = {{"sni", "sni"},
                                  {"insecure", "skip-cert-verify", As::flag},
                                  {"obfs", "obfs"},
                                  {"obfs-password", "obfs-password"},
                                  {"pinSHA256", "fingerprint"},
                                  {"alpn", "alpn", As::list},
                                  {"mport", "ports"}};

// The realm options: the realm server, the realm and the TLS towards the realm server.
const Param kRealmParams[] = {{"enable", "enable", As::flag},
                              {"server-url", "server-url"},
                              {"token", "token"},
                              {"realm-id", "realm-id"},
                              {"stun-servers", "stun-servers", As::list},
                              {"realm-sni", "sni"},
                              {"realm-alpn", "alpn", As::list},
                              {"realm-pinSHA256", "fingerprint"},
                              {"realm-insecure", "skip-cert-verify", As::flag}};

const Param kHysteriaParams[] = {{"protocol", "protocol"},
                                 {"auth", "auth-str"},
                                 {"peer", "sni"},
                                 {"insecure", "skip-cert-verify", As::flag},
                                 {"alpn", "alpn", As::list},
                                 {"mport", "ports"}};

const std::pair<const char*, const char*> kHysteriaBandwidths[] = {{"upmbps", "up"}, {"downmbps", "down"}};

const Param kSsrParams[] = {{"obfsparam", "obfs-param"}, {"protoparam", "protocol-param"}};

const Param kAnytlsParams[] = {{"sni", "sni"},
                               {"insecure", "skip-cert-verify", As::flag},
                               {"alpn", "alpn", As::list},
                               {"fp", "client-fingerprint"}};

const Param kMieruParams[] = {
    {"multiplexing", "multiplexing"}, {"handshake-mode", "handshake-mode"}, {"traffic-pattern", "traffic-pattern"}};

const Param kTuicParams[] = {{"congestion_control", "congestion-controller"},
                             {"udp_relay_mode", "udp-relay-mode"},
                             {"alpn", "alpn", As::list},
                             {"sni", "sni"},
                             {"allow_insecure", "skip-cert-verify", As::flag},
                             {"disable_sni", "disable-sni", As::flag},
                             {"reduce_rtt", "reduce-rtt", As::flag}};

// ---- transports shared by vless, trojan and vmess ----

struct Transport {
  QString network;
  std::optional<QString> host;
  std::optional<QString> path;
};

void putTransport(QJsonObject& proxy, const Transport& transport) {
  if (transport.network.isEmpty()) return;
  proxy.insert("network", transport.network);
  const QString& network = transport.network;
  QJsonObject opts;
  QString key;
  if (network == QLatin1String("ws")) {
    key = "ws-opts";
    if (transport.path) opts.insert("path", *transport.path);
    if (transport.host) opts.insert("headers", QJsonObject{{"Host", *transport.host}});
  } else if (network == QLatin1String("grpc")) {
    key = "grpc-opts";
    if (transport.path) opts.insert("grpc-service-name", *transport.path);
  } else if (network == QLatin1String("h2")) {
    key = "h2-opts";
    if (transport.host) opts.insert("host", splitList(*transport.host));
    if (transport.path) opts.insert("path", *transport.path);
  } else if (network == QLatin1String("http")) {
    key = "http-opts";
    if (transport.path) opts.insert("path", splitList(*transport.path));
    if (transport.host) opts.insert("headers", QJsonObject{{"Host", splitList(*transport.host)}});
  } else if (network != QLatin1String("tcp")) {
    fail("unknown transport " + network);
  }
  if (!opts.isEmpty()) proxy.insert(key, opts);
}

Transport transportOf(const QJsonObject& proxy) {
  Transport transport;
  transport.network = proxy.value(QLatin1String("network")).toString();
  const auto set = [](std::optional<QString>& slot, const QJsonValue& value) {
    if (!value.isUndefined() && !value.isNull()) slot = joinList(value);
  };
  const QString& network = transport.network;
  if (network == QLatin1String("ws")) {
    const QJsonObject opts = proxy.value(QLatin1String("ws-opts")).toObject();
    set(transport.path, opts.value(QLatin1String("path")));
    set(transport.host, opts.value(QLatin1String("headers")).toObject().value(QLatin1String("Host")));
  } else if (network == QLatin1String("grpc")) {
    set(transport.path, proxy.value(QLatin1String("grpc-opts")).toObject().value(QLatin1String("grpc-service-name")));
  } else if (network == QLatin1String("h2")) {
    const QJsonObject opts = proxy.value(QLatin1String("h2-opts")).toObject();
    set(transport.path, opts.value(QLatin1String("path")));
    set(transport.host, opts.value(QLatin1String("host")));
  } else if (network == QLatin1String("http")) {
    const QJsonObject opts = proxy.value(QLatin1String("http-opts")).toObject();
    set(transport.path, opts.value(QLatin1String("path")));
    set(transport.host, opts.value(QLatin1String("headers")).toObject().value(QLatin1String("Host")));
  } else if (!network.isEmpty() && network != QLatin1String("tcp")) {
    fail("unknown transport " + network);
  }
  return transport;
}

void takeTransport(const Link& link, QJsonObject& proxy) {
  const auto network = link.param("type");
  if (!network) return;
  const auto service = link.param("serviceName");
  putTransport(proxy, {*network, link.param("host"), *network == QLatin1String("grpc") ? service : link.param("path")});
}

void writeTransport(LinkWriter& writer, const QJsonObject& proxy) {
  const Transport transport = transportOf(proxy);
  if (transport.network.isEmpty()) return;
  writer.add("type", transport.network);
  if (transport.host) writer.add("host", *transport.host);
  if (transport.path) writer.add(transport.network == QLatin1String("grpc") ? "serviceName" : "path", *transport.path);
}

// ---- schemes ----

QString linkField(const QJsonObject& proxy, const char* field, bool required = true) {
  const QJsonValue value = proxy.value(QLatin1String(field));
  if (value.isString() && !value.toString().isEmpty()) return value.toString();
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  if (required) fail(QStringLiteral("the proxy has no ") + QLatin1String(field));
  return {};
}

// Shadowsocks 2022 keys are base64 themselves and go percent-encoded, as SIP002 asks.
bool isSs2022(const QString& cipher) { return cipher.startsWith(QLatin1String("2022-")); }

QJsonObject decodeSs(const QString& text) {
  QString body = text;
  Link link = parseLink(text);
  QString credentials;
  if (!link.userinfo) {
    // Legacy form: everything up to the query or fragment is base64 of method:password@host:port.
    body = body.mid(body.indexOf(QLatin1String("://")) + 3);
    for (QChar end : {QChar('#'), QChar('?')}) {
      if (const qsizetype at = body.indexOf(end); at >= 0) body.truncate(at);
    }
    const auto plain = looseBase64Text(body);
    const qsizetype at = plain ? plain->lastIndexOf(QChar('@')) : -1;
    if (at < 0) fail("the legacy ss body is not base64 of method:password@host:port");
    const Link address = parseLink(QLatin1String("ss://") + plain->mid(at + 1));
    link.host = address.host;
    link.port = address.port;
    credentials = plain->left(at);
  } else {
    const QString userinfo = decoded(*link.userinfo);
    if (userinfo.contains(QChar(':'))) {
      credentials = userinfo;
    } else if (const auto plain = looseBase64Text(*link.userinfo)) {
      credentials = *plain;
    } else {
      fail("the ss user information is neither method:password nor its base64");
    }
  }
  const qsizetype colon = credentials.indexOf(QChar(':'));
  if (colon <= 0) fail("the ss user information has no method");
  QJsonObject proxy = baseProxy(link, "ss");
  proxy.insert("cipher", credentials.left(colon).toLower());
  proxy.insert("password", credentials.mid(colon + 1));
  if (const auto plugin = link.param("plugin"); plugin && !plugin->isEmpty()) {
    const QStringList parts = plugin->split(QChar(';'));
    QJsonObject opts;
    const QString& name = parts.first();
    const auto optionOf = [](const QString& part) {
      const qsizetype equals = part.indexOf(QChar('='));
      return equals < 0 ? std::pair{part, QString()} : std::pair{part.left(equals), part.mid(equals + 1)};
    };
    if (name == QLatin1String("obfs-local") || name == QLatin1String("simple-obfs")) {
      proxy.insert("plugin", "obfs");
      for (qsizetype i = 1; i < parts.size(); ++i) {
        const auto [key, value] = optionOf(parts[i]);
        if (key == QLatin1String("obfs")) opts.insert("mode", value);
        if (key == QLatin1String("obfs-host")) opts.insert("host", value);
      }
    } else if (name == QLatin1String("v2ray-plugin")) {
      proxy.insert("plugin", "v2ray-plugin");
      for (qsizetype i = 1; i < parts.size(); ++i) {
        const auto [key, value] = optionOf(parts[i]);
        if (key == QLatin1String("tls") || key == QLatin1String("mux")) {
          opts.insert(key, value.isEmpty() || parseFlag(value, key));
        } else if (key == QLatin1String("mode") || key == QLatin1String("host") || key == QLatin1String("path")) {
          opts.insert(key, value);
        }
      }
    } else {
      fail("unsupported ss plugin " + name);
    }
    if (!opts.isEmpty()) proxy.insert("plugin-opts", opts);
  }
  return proxy;
}

QString encodeSs(const QJsonObject& proxy) {
  LinkWriter writer("ss", proxy);
  const QString cipher = linkField(proxy, "cipher");
  const QString credentials = cipher + QChar(':') + linkField(proxy, "password");
  writer.setUserinfo(isSs2022(cipher) ? encoded(credentials) : base64Url(credentials));
  const QString plugin = proxy.value(QLatin1String("plugin")).toString();
  const QJsonObject opts = proxy.value(QLatin1String("plugin-opts")).toObject();
  if (plugin == QLatin1String("obfs")) {
    QString value = QStringLiteral("obfs-local");
    if (opts.contains(QLatin1String("mode"))) value += ";obfs=" + opts.value(QLatin1String("mode")).toString();
    if (opts.contains(QLatin1String("host"))) value += ";obfs-host=" + opts.value(QLatin1String("host")).toString();
    writer.setPath(QStringLiteral("/"));
    writer.add("plugin", value);
  } else if (plugin == QLatin1String("v2ray-plugin")) {
    QStringList parts = {QStringLiteral("v2ray-plugin")};
    for (const char* key : {"mode", "host", "path", "tls", "mux"}) {
      const QJsonValue value = opts.value(QLatin1String(key));
      if (value.isString()) parts.append(QLatin1String(key) + QChar('=') + value.toString());
      if (value.isBool()) parts.append(QLatin1String(key) + (value.toBool() ? "=true" : "=false"));
    }
    writer.setPath(QStringLiteral("/"));
    writer.add("plugin", parts.join(QChar(';')));
  } else if (!plugin.isEmpty()) {
    fail("the ss plugin " + plugin + " has no link form");
  }
  return writer.text();
}

QJsonObject decodeVless(const Link& link) {
  if (!link.userinfo || link.userinfo->isEmpty()) fail("the vless link has no uuid");
  const QString encryption = link.param("encryption").value_or(QString());
  if (!encryption.isEmpty() && encryption != QLatin1String("none")) fail("unsupported vless encryption " + encryption);
  QJsonObject proxy = baseProxy(link, "vless");
  proxy.insert("uuid", decoded(*link.userinfo));
  take(link, proxy, "flow", "flow");
  const QString security = link.param("security").value_or(QString());
  if (security == QLatin1String("tls")) {
    proxy.insert("tls", true);
  } else if (security == QLatin1String("reality")) {
    proxy.insert("tls", true);
    QJsonObject reality;
    if (const auto key = link.param("pbk")) reality.insert("public-key", *key);
    if (const auto id = link.param("sid")) reality.insert("short-id", *id);
    proxy.insert("reality-opts", reality);
  } else if (security == QLatin1String("none")) {
    proxy.insert("tls", false);
  } else if (!security.isEmpty()) {
    fail("unsupported vless security " + security);
  }
  takeAll(link, proxy, tlsParams("servername"));
  takeTransport(link, proxy);
  return proxy;
}

QString encodeVless(const QJsonObject& proxy) {
  LinkWriter writer("vless", proxy);
  writer.setUserinfo(encoded(linkField(proxy, "uuid")));
  writer.add("encryption", QStringLiteral("none"));
  writer.addField("flow", "flow");
  const QJsonValue tls = proxy.value(QLatin1String("tls"));
  if (proxy.contains(QLatin1String("reality-opts"))) {
    const QJsonObject reality = proxy.value(QLatin1String("reality-opts")).toObject();
    writer.add("security", QStringLiteral("reality"));
    for (const auto& [key, field] : {std::pair{"pbk", "public-key"}, std::pair{"sid", "short-id"}}) {
      if (reality.contains(QLatin1String(field))) writer.add(key, reality.value(QLatin1String(field)).toString());
    }
  } else if (tls.isBool()) {
    writer.add("security", tls.toBool() ? QStringLiteral("tls") : QStringLiteral("none"));
  }
  writeAll(writer, tlsParams("servername"));
  writeTransport(writer, proxy);
  return writer.text();
}

QJsonObject decodeTrojan(const Link& link) {
  if (!link.userinfo || link.userinfo->isEmpty()) fail("the trojan link has no password");
  QJsonObject proxy = baseProxy(link, "trojan", 443);
  proxy.insert("password", decoded(*link.userinfo));
  takeAll(link, proxy, tlsParams("sni"));
  takeTransport(link, proxy);
  return proxy;
}

QString encodeTrojan(const QJsonObject& proxy) {
  LinkWriter writer("trojan", proxy);
  writer.setUserinfo(encoded(linkField(proxy, "password")));
  writeAll(writer, tlsParams("sni"));
  writeTransport(writer, proxy);
  return writer.text();
}

// A realm link ("hysteria2+realm", "hy2+realm") is a hysteria2 link whose query also fills the
// realm options; the realm's own TLS keys carry a "realm-" prefix so that they do not mix with
// the proxy's.
QJsonObject decodeHysteria2(const Link& link) {
  QJsonObject proxy = baseProxy(link, "hysteria2", 443);
  if (link.userinfo && !link.userinfo->isEmpty()) proxy.insert("password", decoded(*link.userinfo));
  takeAll(link, proxy, kHysteria2Params);
  if (link.scheme.endsWith(QLatin1String("+realm"))) {
    QJsonObject realm{{"enable", true}};
    takeAll(link, realm, kRealmParams);
    for (const char* needed : {"server-url", "realm-id"}) {
      if (realm.value(QLatin1String(needed)).toString().isEmpty()) {
        fail(QStringLiteral("the realm link has no ") + QLatin1String(needed));
      }
    }
    proxy.insert("realm-opts", realm);
  }
  return proxy;
}

QString encodeHysteria2(const QJsonObject& proxy) {
  const bool withRealm = proxy.contains(QLatin1String("realm-opts"));
  LinkWriter writer(withRealm ? QStringLiteral("hysteria2+realm") : QStringLiteral("hysteria2"), proxy);
  if (const QString password = linkField(proxy, "password", false); !password.isEmpty()) {
    writer.setUserinfo(encoded(password));
  }
  writer.setPath(QStringLiteral("/"));
  writeAll(writer, kHysteria2Params);
  if (withRealm) {
    const QJsonObject realm = proxy.value(QLatin1String("realm-opts")).toObject();
    // A realm link without these is refused when read.
    linkField(realm, "server-url");
    linkField(realm, "realm-id");
    writeAll(writer, kRealmParams, realm);
  }
  return writer.text();
}

// Version 1: the authentication and the obfuscation secret go in the query, the bandwidths as
// whole Mbps.
QJsonObject decodeHysteria(const Link& link) {
  // With port hopping the link may name no port of its own.
  const auto hopping = link.param("mport");
  QJsonObject proxy;
  if (link.port.isEmpty() && hopping && !hopping->isEmpty()) {
    proxy = {{"name", link.fragment.isEmpty() ? link.host + QChar(':') + *hopping : link.fragment},
             {"type", "hysteria"},
             {"server", link.host}};
  } else {
    proxy = baseProxy(link, "hysteria");
  }
  takeAll(link, proxy, kHysteriaParams);
  for (const auto& [key, field] : kHysteriaBandwidths) {
    const auto value = link.param(key);
    if (!value) continue;
    bool ok = false;
    const int mbps = value->toInt(&ok);
    if (!ok || mbps < 1) fail(QStringLiteral("parameter ") + QLatin1String(key) + " is no positive number");
    proxy.insert(QLatin1String(field), QStringLiteral("%1 Mbps").arg(mbps));
  }
  // xplus is the one obfuscation of version 1; its secret is obfsParam. The value is not
  // repeated: some write the secret there.
  if (const QString mode = link.param("obfs").value_or(QString()); !mode.isEmpty() && mode != QLatin1String("xplus")) {
    fail("the hysteria obfs is not xplus");
  }
  take(link, proxy, "obfsParam", "obfs");
  return proxy;
}

QString encodeHysteria(const QJsonObject& proxy) {
  LinkWriter writer("hysteria", proxy);
  if (!proxy.contains(QLatin1String("port"))) writer.omitPort();
  writeAll(writer, kHysteriaParams);
  // The auth bytes (base64) stand in for a missing auth text when they are text themselves.
  if (!proxy.contains(QLatin1String("auth-str")) && proxy.contains(QLatin1String("auth"))) {
    const auto text = looseBase64Text(proxy.value(QLatin1String("auth")).toString());
    if (!text) fail("the hysteria auth is not base64 of a text");
    writer.add("auth", *text);
  }
  static const QRegularExpression kMbps(QStringLiteral("^\\s*(\\d+)\\s*(mbps)?\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
  for (const auto& [key, field] : kHysteriaBandwidths) {
    const QJsonValue value = proxy.value(QLatin1String(field));
    if (value.isUndefined()) continue;
    const QString text = value.isDouble() ? QString::number(value.toInteger()) : value.toString();
    const QRegularExpressionMatch match = kMbps.match(text);
    if (!match.hasMatch()) fail(QStringLiteral("the hysteria ") + QLatin1String(field) + " bandwidth is not in Mbps");
    writer.add(key, match.captured(1));
  }
  if (const QString secret = linkField(proxy, "obfs", false); !secret.isEmpty()) {
    writer.add("obfs", QStringLiteral("xplus"));
    writer.add("obfsParam", secret);
  }
  return writer.text();
}

// The whole link is base64 of server:port:protocol:cipher:obfs:base64(password) and a query
// whose values are base64 too; the server may be an IPv6 address, so the parts are counted from
// the end.
QJsonObject decodeSsr(const QString& text) {
  const auto plain = looseBase64Text(text.mid(text.indexOf(QLatin1String("://")) + 3));
  if (!plain) fail("the ssr body is not base64");
  QString main = *plain;
  Link link;
  link.scheme = QStringLiteral("ssr");
  takeQuery(main, link);
  if (main.endsWith(QChar('/'))) main.chop(1);
  const QStringList parts = main.split(QChar(':'));
  if (parts.size() < 6) fail("the ssr body is not server:port:protocol:cipher:obfs:password");
  const QStringList tail = parts.mid(parts.size() - 5);
  link.host = parts.mid(0, parts.size() - 5).join(QChar(':'));
  if (link.host.startsWith(QChar('[')) && link.host.endsWith(QChar(']'))) link.host = link.host.mid(1, link.host.size() - 2);
  if (link.host.isEmpty()) fail("the server is missing");
  link.port = tail[0];
  const auto param = [&link](const char* key) -> QString {
    const QString value = link.param(key).value_or(QString());
    if (value.isEmpty()) return value;
    const auto plainValue = looseBase64Text(value);
    if (!plainValue) fail(QStringLiteral("the ssr parameter ") + QLatin1String(key) + " is not base64");
    return *plainValue;
  };
  link.fragment = param("remarks");
  QJsonObject proxy = baseProxy(link, "ssr");
  const char* const fields[] = {"protocol", "cipher", "obfs"};
  for (int i = 0; i < 3; ++i) {
    if (tail[i + 1].isEmpty()) fail(QStringLiteral("the ssr link has no ") + QLatin1String(fields[i]));
    proxy.insert(QLatin1String(fields[i]), tail[i + 1]);
  }
  std::optional<QString> password = QString();
  if (!tail[4].isEmpty()) password = looseBase64Text(tail[4]);
  if (!password) fail("the ssr password is not base64");
  proxy.insert("password", *password);
  for (const Param& entry : kSsrParams) {
    if (const QString value = param(entry.key); !value.isEmpty()) proxy.insert(QLatin1String(entry.field), value);
  }
  return proxy;
}

QString encodeSsr(const QJsonObject& proxy) {
  QStringList parts = {linkField(proxy, "server"), QString::number(proxy.value(QLatin1String("port")).toInteger())};
  for (const char* field : {"protocol", "cipher", "obfs"}) parts.append(linkField(proxy, field));
  parts.append(base64Url(linkField(proxy, "password", false)));
  QStringList query;
  for (const Param& entry : kSsrParams) {
    if (const QString value = linkField(proxy, entry.field, false); !value.isEmpty()) {
      query.append(QLatin1String(entry.key) + QChar('=') + base64Url(value));
    }
  }
  if (const QString name = linkField(proxy, "name", false); !name.isEmpty()) {
    query.append(QLatin1String("remarks=") + base64Url(name));
  }
  QString main = parts.join(QChar(':'));
  if (!query.isEmpty()) main += QLatin1String("/?") + query.join(QChar('&'));
  return QLatin1String("ssr://") + base64Url(main);
}

QJsonObject decodeAnytls(const Link& link) {
  if (!link.userinfo || link.userinfo->isEmpty()) fail("the anytls link has no password");
  QJsonObject proxy = baseProxy(link, "anytls", 443);
  proxy.insert("password", decoded(*link.userinfo));
  takeAll(link, proxy, kAnytlsParams);
  return proxy;
}

QString encodeAnytls(const QJsonObject& proxy) {
  LinkWriter writer("anytls", proxy);
  writer.setUserinfo(encoded(linkField(proxy, "password")));
  writer.setPath(QStringLiteral("/"));
  writeAll(writer, kAnytlsParams);
  return writer.text();
}

// User information "first:second", each part percent-encoded, into the fields of those names.
void takeUserinfoPair(const Link& link, QJsonObject& proxy, const char* first, const char* second) {
  const QString userinfo = link.userinfo.value_or(QString());
  const qsizetype colon = userinfo.indexOf(QChar(':'));
  if (colon <= 0) fail("the " + link.scheme + " link has no " + first + ':' + second);
  proxy.insert(QLatin1String(first), decoded(userinfo.left(colon)));
  proxy.insert(QLatin1String(second), decoded(userinfo.mid(colon + 1)));
}

QString userinfoPair(const QJsonObject& proxy, const char* first, const char* second) {
  return encoded(linkField(proxy, first)) + QChar(':') + encoded(linkField(proxy, second));
}

// "from-to", both ends ports and in order.
void checkPortRange(const QString& range) {
  const QStringList ends = range.split(QChar('-'));
  if (ends.size() != 2 || parsePort(ends[0]) > parsePort(ends[1])) fail("the port range " + range + " is malformed");
}

// The port goes in the query, with its protocol. A server may list several ports, each with its
// protocol; a proxy has one port or range, so the first pair is taken.
QJsonObject decodeMierus(const Link& link) {
  const QString ports = link.param("port").value_or(link.port);
  if (ports.isEmpty()) fail("the mierus link has no port");
  const bool range = ports.contains(QChar('-'));
  if (range) checkPortRange(ports);
  Link address = link;
  address.port = range ? ports.section(QChar('-'), 0, 0) : ports;
  if (address.fragment.isEmpty()) address.fragment = link.host + QChar(':') + ports;
  QJsonObject proxy = baseProxy(address, "mieru");
  if (range) {
    proxy.remove(QLatin1String("port"));
    proxy.insert("port-range", ports);
  }
  const QString transport = link.param("protocol").value_or(QStringLiteral("TCP")).toUpper();
  if (transport != QLatin1String("TCP") && transport != QLatin1String("UDP")) {
    fail("unsupported mieru protocol " + transport);
  }
  proxy.insert("transport", transport);
  takeUserinfoPair(link, proxy, "username", "password");
  takeAll(link, proxy, kMieruParams);
  return proxy;
}

QString encodeMieru(const QJsonObject& proxy) {
  LinkWriter writer("mierus", proxy);
  writer.omitPort();
  writer.setUserinfo(userinfoPair(proxy, "username", "password"));
  if (proxy.contains(QLatin1String("port"))) {
    writer.addField("port", "port");
  } else {
    const QString range = linkField(proxy, "port-range");
    checkPortRange(range);
    writer.add("port", range);
  }
  writer.addField("protocol", "transport");
  writeAll(writer, kMieruParams);
  return writer.text();
}

// Version 5 links carry uuid:password, version 4 links a token alone.
QJsonObject decodeTuic(const Link& link) {
  QJsonObject proxy = baseProxy(link, "tuic");
  const QString userinfo = link.userinfo.value_or(QString());
  if (!userinfo.isEmpty() && !userinfo.contains(QChar(':'))) {
    proxy.insert("token", decoded(userinfo));
  } else {
    takeUserinfoPair(link, proxy, "uuid", "password");
  }
  takeAll(link, proxy, kTuicParams);
  return proxy;
}

QString encodeTuic(const QJsonObject& proxy) {
  LinkWriter writer("tuic", proxy);
  const QString token = linkField(proxy, "token", false);
  writer.setUserinfo(token.isEmpty() ? userinfoPair(proxy, "uuid", "password") : encoded(token));
  writeAll(writer, kTuicParams);
  return writer.text();
}

// user:password, percent-encoded or (as some clients write socks links) base64.
void takeCredentials(const Link& link, QJsonObject& proxy) {
  if (!link.userinfo || link.userinfo->isEmpty()) return;
  QString user = *link.userinfo;
  std::optional<QString> password;
  if (const qsizetype colon = user.indexOf(QChar(':')); colon >= 0) {
    password = decoded(user.mid(colon + 1));
    user = decoded(user.left(colon));
  } else if (const auto plain = looseBase64Text(user); plain && plain->contains(QChar(':'))) {
    const qsizetype split = plain->indexOf(QChar(':'));
    password = plain->mid(split + 1);
    user = plain->left(split);
  } else {
    user = decoded(user);
  }
  proxy.insert("username", user);
  if (password) proxy.insert("password", *password);
}

void writeCredentials(LinkWriter& writer, const QJsonObject& proxy) {
  const QString user = linkField(proxy, "username", false);
  const QString password = linkField(proxy, "password", false);
  if (user.isEmpty() && password.isEmpty()) return;
  writer.setUserinfo(encoded(user) +
                     (proxy.contains(QLatin1String("password")) ? QChar(':') + encoded(password) : QString()));
}

QJsonObject decodeSocks(const Link& link) {
  QJsonObject proxy = baseProxy(link, "socks5");
  takeCredentials(link, proxy);
  return proxy;
}

QJsonObject decodeHttp(const Link& link) {
  const bool tls = link.scheme == QLatin1String("https");
  QJsonObject proxy = baseProxy(link, "http", tls ? 443 : 80);
  takeCredentials(link, proxy);
  if (tls) proxy.insert("tls", true);
  return proxy;
}

QString encodeCredentialed(const QJsonObject& proxy, const QString& scheme) {
  LinkWriter writer(scheme, proxy);
  writeCredentials(writer, proxy);
  return writer.text();
}

// v2rayN's form: base64 of a JSON object with short keys.
QJsonObject decodeVmess(const QString& text) {
  QString body = text.mid(text.indexOf(QLatin1String("://")) + 3);
  if (const qsizetype hash = body.indexOf(QChar('#')); hash >= 0) body.truncate(hash);
  const auto bytes = looseBase64(body);
  if (!bytes) fail("the vmess body is not base64");
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) fail("the vmess body is not a JSON object");
  const QJsonObject json = document.object();
  const auto field = [&json](const char* key) -> std::optional<QString> {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toInteger());
    return std::nullopt;
  };
  Link link;
  link.host = field("add").value_or(QString());
  link.port = field("port").value_or(QString());
  link.fragment = field("ps").value_or(QString());
  if (link.host.isEmpty()) fail("the vmess link has no server");
  QJsonObject proxy = baseProxy(link, "vmess");
  const QString uuid = field("id").value_or(QString());
  if (uuid.isEmpty()) fail("the vmess link has no id");
  proxy.insert("uuid", uuid);
  if (const auto aid = field("aid")) {
    bool ok = false;
    const int alterId = aid->isEmpty() ? 0 : aid->toInt(&ok);
    if (!aid->isEmpty() && (!ok || alterId < 0)) fail("the vmess alter id is not a number");
    proxy.insert("alterId", alterId);
  }
  if (const auto cipher = field("scy"); cipher && !cipher->isEmpty()) proxy.insert("cipher", *cipher);
  const QString tls = field("tls").value_or(QString());
  if (tls == QLatin1String("tls")) {
    proxy.insert("tls", true);
  } else if (!tls.isEmpty() && tls != QLatin1String("none")) {
    fail("unsupported vmess security " + tls);
  }
  for (const auto& [key, target] : {std::pair{"sni", "servername"}, std::pair{"fp", "client-fingerprint"}}) {
    if (const auto value = field(key); value && !value->isEmpty()) proxy.insert(QLatin1String(target), *value);
  }
  if (const auto alpn = field("alpn"); alpn && !alpn->isEmpty()) proxy.insert("alpn", splitList(*alpn));
  QString network = field("net").value_or(QString());
  const QString header = field("type").value_or(QString());
  if (network == QLatin1String("tcp") && header == QLatin1String("http")) {
    network = QStringLiteral("http");
  } else if (!header.isEmpty() && header != QLatin1String("none")) {
    fail("unsupported vmess header type " + header);
  }
  const auto nonEmpty = [&field](const char* key) -> std::optional<QString> {
    auto value = field(key);
    if (value && value->isEmpty()) value.reset();
    return value;
  };
  putTransport(proxy, {network, nonEmpty("host"), nonEmpty("path")});
  return proxy;
}

QString encodeVmess(const QJsonObject& proxy) {
  QJsonObject json{{"v", "2"},
                   {"ps", proxy.value(QLatin1String("name")).toString()},
                   {"add", linkField(proxy, "server")},
                   {"port", QString::number(proxy.value(QLatin1String("port")).toInteger())},
                   {"id", linkField(proxy, "uuid")}};
  if (proxy.contains(QLatin1String("alterId"))) json.insert("aid", proxy.value(QLatin1String("alterId")).toInteger());
  if (proxy.contains(QLatin1String("cipher"))) json.insert("scy", proxy.value(QLatin1String("cipher")).toString());
  if (proxy.value(QLatin1String("tls")).toBool()) json.insert("tls", "tls");
  for (const auto& [key, source] : {std::pair{"sni", "servername"}, std::pair{"fp", "client-fingerprint"}}) {
    if (proxy.contains(QLatin1String(source))) {
      json.insert(QLatin1String(key), proxy.value(QLatin1String(source)).toString());
    }
  }
  if (proxy.contains(QLatin1String("alpn"))) json.insert("alpn", joinList(proxy.value(QLatin1String("alpn"))));
  const Transport transport = transportOf(proxy);
  if (transport.network == QLatin1String("http")) {
    json.insert("net", "tcp");
    json.insert("type", "http");
  } else if (!transport.network.isEmpty()) {
    json.insert("net", transport.network);
  }
  if (transport.host) json.insert("host", *transport.host);
  if (transport.path) json.insert("path", *transport.path);
  return QLatin1String("vmess://") + QString::fromLatin1(QJsonDocument(json).toJson(QJsonDocument::Compact).toBase64());
}

// Types without a link form of their own; their links are "<type>://" and the base64url of the
// definition as compact JSON, so that every proxy the editor makes has a link.
const QStringList kJsonLinkTypes = {"snell",  "wireguard", "shadowquic", "gost-relay",  "direct",  "dns",
                                    "reject", "rematch",   "ssh",        "sudoku",      "masque",  "trusttunnel",
                                    "openvpn", "tailscale", "zerotier",  "easytier"};

QJsonObject decodeJsonLink(const QString& scheme, const QString& text) {
  const auto bytes = looseBase64(text.mid(text.indexOf(QLatin1String("://")) + 3));
  if (!bytes) fail("the " + scheme + " body is not base64");
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    fail("the " + scheme + " body is not a JSON map");
  }
  QJsonObject proxy = document.object();
  const QJsonValue type = proxy.value(QLatin1String("type"));
  if (!type.isUndefined() && type != QJsonValue(scheme)) fail("the " + scheme + " body holds a proxy of another type");
  proxy.insert("type", scheme);
  return proxy;
}

QString encodeJsonLink(const QString& type, const QJsonObject& proxy) {
  return type + QLatin1String("://") +
         QString::fromLatin1(QJsonDocument(proxy).toJson(QJsonDocument::Compact).toBase64(
             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Link forms with an address need a server and a port; mieru may have a port range and
// hysteria port hopping instead.
void checkAddress(const QString& type, const QJsonObject& proxy) {
  if (linkField(proxy, "server").isEmpty()) fail("the proxy has no server");
  const QJsonValue port = proxy.value(QLatin1String("port"));
  const double number = port.toDouble(-1);
  const bool otherPorts =
      port.isUndefined() && (type == QLatin1String("mieru") ||
                             (type == QLatin1String("hysteria") && !linkField(proxy, "ports", false).isEmpty()));
  if (!otherPorts && (!port.isDouble() || number != std::floor(number) || number < 1 || number > 65535)) {
    fail("the proxy's port is missing or out of range");
  }
}

bool isLinkLine(const QString& line) { return line.contains(QLatin1String("://")); }

}  // namespace

QJsonObject decodeShareLink(const QString& rawLink) {
  const QString link = rawLink.trimmed();
  const qsizetype schemeEnd = link.indexOf(QLatin1String("://"));
  if (schemeEnd <= 0) fail("not a share link");
  const QString scheme = link.left(schemeEnd).toLower();
  if (scheme == QLatin1String("ss")) return decodeSs(link);
  if (scheme == QLatin1String("vmess")) return decodeVmess(link);
  if (scheme == QLatin1String("vless")) return decodeVless(parseLink(link));
  if (scheme == QLatin1String("trojan")) return decodeTrojan(parseLink(link));
  if (scheme == QLatin1String("ssr")) return decodeSsr(link);
  if (scheme == QLatin1String("hysteria")) return decodeHysteria(parseLink(link));
  if (scheme == QLatin1String("hysteria2") || scheme == QLatin1String("hy2") ||
      scheme == QLatin1String("hysteria2+realm") || scheme == QLatin1String("hy2+realm")) {
    return decodeHysteria2(parseLink(link));
  }
  if (scheme == QLatin1String("anytls")) return decodeAnytls(parseLink(link));
  if (scheme == QLatin1String("mierus")) return decodeMierus(parseLink(link));
  if (scheme == QLatin1String("tuic")) return decodeTuic(parseLink(link));
  if (scheme == QLatin1String("socks") || scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
    return decodeSocks(parseLink(link));
  }
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return decodeHttp(parseLink(link));
  if (kJsonLinkTypes.contains(scheme)) return decodeJsonLink(scheme, link);
  fail("unknown scheme \"" + scheme.left(32) + "\"");
}

QList<QJsonObject> decodeShareLinks(const QString& text) {
  if (text.size() > kMaxText) fail("the text is larger than 32 MiB");
  QString body = text;
  if (!isLinkLine(body)) {
    const auto plain = looseBase64Text(body.trimmed());
    if (!plain || !isLinkLine(*plain)) fail("neither a share link nor a base64 list of share links");
    body = *plain;
  }
  const QStringList lines = body.split(QChar('\n'));
  if (lines.size() > kMaxLines) fail("more than 100000 lines");
  QList<QJsonObject> proxies;
  QStringList problems;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    try {
      proxies.append(decodeShareLink(line));
    } catch (const ShareLinkError& e) {
      problems.append(QStringLiteral("line %1: %2").arg(i + 1).arg(QString::fromUtf8(e.what())));
    }
  }
  if (!problems.isEmpty()) fail(problems.join(QLatin1String("; ")));
  if (proxies.isEmpty()) fail("no share link found");
  return proxies;
}

QString encodeShareLink(const QJsonObject& proxy) {
  const QString type = proxy.value(QLatin1String("type")).toString();
  if (kJsonLinkTypes.contains(type)) return encodeJsonLink(type, proxy);
  checkAddress(type, proxy);
  if (type == QLatin1String("ss")) return encodeSs(proxy);
  if (type == QLatin1String("ssr")) return encodeSsr(proxy);
  if (type == QLatin1String("hysteria")) return encodeHysteria(proxy);
  if (type == QLatin1String("anytls")) return encodeAnytls(proxy);
  if (type == QLatin1String("mieru")) return encodeMieru(proxy);
  if (type == QLatin1String("vmess")) return encodeVmess(proxy);
  if (type == QLatin1String("vless")) return encodeVless(proxy);
  if (type == QLatin1String("trojan")) return encodeTrojan(proxy);
  if (type == QLatin1String("hysteria2")) return encodeHysteria2(proxy);
  if (type == QLatin1String("tuic")) return encodeTuic(proxy);
  if (type == QLatin1String("socks5")) return encodeCredentialed(proxy, QStringLiteral("socks5"));
  if (type == QLatin1String("http")) {
    return encodeCredentialed(
        proxy, proxy.value(QLatin1String("tls")).toBool() ? QStringLiteral("https") : QStringLiteral("http"));
  }
  fail("proxies of type \"" + type.left(32) + "\" have no share link");
}

}  // namespace korvel::outside
