#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

namespace korvel::screens::custom {

using models::CustomProxy;
using models::ProxyField;

namespace {

using F = ProxyField;
using K = ProxyFieldKind;
using S = detail::OptionSection;
using L = l10n::AppLocalizations;

struct FieldRow {
  ProxyField field;
  KeyPath path;
  ProxyFieldKind kind;
  detail::OptionSection section;
  QString (*label)(const L&);
};

// One row a field, in enum order.
const std::vector<FieldRow>& fieldRows() {
  static const std::vector<FieldRow> rows = {
      {F::username, {"username"}, K::text, S::authentication, [](const L& t) { return t.username(); }},
      {F::password, {"password"}, K::secret, S::authentication, [](const L& t) { return t.password(); }},
      {F::uuid, {"uuid"}, K::text, S::authentication, [](const L&) { return QStringLiteral("UUID"); }},
      {F::psk, {"psk"}, K::secret, S::authentication, [](const L& t) { return t.preSharedKey(); }},
      {F::key, {"key"}, K::secret, S::authentication, [](const L& t) { return t.secretKey(); }},
      {F::privateKey, {"private-key"}, K::secret, S::authentication, [](const L& t) { return t.privateKey(); }},
      {F::publicKey, {"public-key"}, K::text, S::authentication, [](const L& t) { return t.publicKey(); }},
      {F::privateKeyPassphrase,
       {"private-key-passphrase"},
       K::secret,
       S::authentication,
       [](const L& t) { return t.privateKeyPassphrase(); }},
      {F::preSharedKey, {"pre-shared-key"}, K::secret, S::authentication, [](const L& t) { return t.preSharedKey(); }},
      {F::authStr, {"auth-str"}, K::secret, S::authentication, [](const L& t) { return t.password(); }},
      {F::cipher, {"cipher"}, K::choice, S::other, [](const L& t) { return t.cipher(); }},
      {F::alterId, {"alterId"}, K::number, S::other, [](const L&) { return QStringLiteral("Alter ID"); }},
      {F::protocol, {"protocol"}, K::choice, S::other, [](const L& t) { return t.protocol(); }},
      {F::obfs, {"obfs"}, K::choice, S::other, [](const L& t) { return t.obfs(); }},
      {F::transport, {"transport"}, K::choice, S::other, [](const L& t) { return t.transport(); }},
      {F::up, {"up"}, K::text, S::other, [](const L& t) { return t.uploadBandwidth(); }},
      {F::down, {"down"}, K::text, S::other, [](const L& t) { return t.downloadBandwidth(); }},
      {F::network, {"network"}, K::choice, S::transport, [](const L& t) { return t.network(); }},
      {F::flow, {"flow"}, K::choice, S::transport, [](const L&) { return QStringLiteral("Flow"); }},
      {F::wsPath,
       {"ws-opts", "path"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("WebSocket Path"); }},
      {F::wsHost,
       {"ws-opts", "headers", "Host"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("WebSocket Host"); }},
      {F::wsHeaders,
       {"ws-opts", "headers"},
       K::map,
       S::transport,
       [](const L& t) { return t.transportHeaders(QStringLiteral("WebSocket")); }},
      {F::wsMaxEarlyData,
       {"ws-opts", "max-early-data"},
       K::number,
       S::transport,
       [](const L&) { return QStringLiteral("Max Early Data"); }},
      {F::wsEarlyDataHeaderName,
       {"ws-opts", "early-data-header-name"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("Early Data Header"); }},
      {F::wsHttpUpgrade,
       {"ws-opts", "v2ray-http-upgrade"},
       K::toggle,
       S::transport,
       [](const L&) { return QStringLiteral("HTTPUpgrade"); }},
      {F::wsHttpUpgradeFastOpen,
       {"ws-opts", "v2ray-http-upgrade-fast-open"},
       K::toggle,
       S::transport,
       [](const L&) { return QStringLiteral("HTTPUpgrade Fast Open"); }},
      {F::httpMethod,
       {"http-opts", "method"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("HTTP Method"); }},
      {F::httpPath, {"http-opts", "path"}, K::list, S::transport, [](const L&) { return QStringLiteral("HTTP Path"); }},
      {F::httpHost,
       {"http-opts", "headers", "Host"},
       K::list,
       S::transport,
       [](const L&) { return QStringLiteral("HTTP Host"); }},
      {F::httpHeaders,
       {"http-opts", "headers"},
       K::map,
       S::transport,
       [](const L& t) { return t.transportHeaders(QStringLiteral("HTTP")); }},
      {F::h2Host, {"h2-opts", "host"}, K::list, S::transport, [](const L&) { return QStringLiteral("HTTP/2 Host"); }},
      {F::h2Path, {"h2-opts", "path"}, K::text, S::transport, [](const L&) { return QStringLiteral("HTTP/2 Path"); }},
      {F::grpcServiceName,
       {"grpc-opts", "grpc-service-name"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("gRPC Service Name"); }},
      {F::xhttpPath,
       {"xhttp-opts", "path"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("XHTTP Path"); }},
      {F::xhttpHost,
       {"xhttp-opts", "host"},
       K::text,
       S::transport,
       [](const L&) { return QStringLiteral("XHTTP Host"); }},
      {F::mkcpSeed,
       {"mkcp-opts", "seed"},
       K::secret,
       S::transport,
       [](const L&) { return QStringLiteral("mKCP Seed"); }},
      {F::mkcpHeader,
       {"mkcp-opts", "header"},
       K::choice,
       S::transport,
       [](const L&) { return QStringLiteral("mKCP Header"); }},
      {F::mekyaUrl, {"mekya-opts", "url"}, K::text, S::transport, [](const L&) { return QStringLiteral("Mekya URL"); }},
      {F::headers, {"headers"}, K::map, S::other, [](const L& t) { return t.requestHeaders(); }},
      {F::tls, {"tls"}, K::toggle, S::tls, [](const L&) { return QStringLiteral("TLS"); }},
      {F::sni, {"sni"}, K::text, S::tls, [](const L&) { return QStringLiteral("SNI"); }},
      {F::servername, {"servername"}, K::text, S::tls, [](const L&) { return QStringLiteral("SNI"); }},
      {F::alpn, {"alpn"}, K::list, S::tls, [](const L&) { return QStringLiteral("ALPN"); }},
      {F::skipCertVerify, {"skip-cert-verify"}, K::toggle, S::tls, [](const L& t) { return t.skipCertVerify(); }},
      {F::clientFingerprint,
       {"client-fingerprint"},
       K::choice,
       S::tls,
       [](const L& t) { return t.clientFingerprint(); }},
      {F::realityPublicKey,
       {"reality-opts", "public-key"},
       K::text,
       S::tls,
       [](const L&) { return QStringLiteral("Reality Public Key"); }},
      {F::realityShortId,
       {"reality-opts", "short-id"},
       K::text,
       S::tls,
       [](const L&) { return QStringLiteral("Reality Short ID"); }},
      {F::plugin, {"plugin"}, K::choice, S::other, [](const L& t) { return t.plugin(); }},
      {F::pluginMode, {"plugin-opts", "mode"}, K::text, S::other, [](const L& t) { return t.pluginMode(); }},
      {F::pluginHost, {"plugin-opts", "host"}, K::text, S::other, [](const L& t) { return t.pluginHost(); }},
      {F::pluginPath, {"plugin-opts", "path"}, K::text, S::other, [](const L& t) { return t.pluginPath(); }},
      {F::pluginUsername,
       {"plugin-opts", "username"},
       K::text,
       S::other,
       [](const L& t) { return t.pluginUsername(); }},
      {F::pluginPassword,
       {"plugin-opts", "password"},
       K::secret,
       S::other,
       [](const L& t) { return t.pluginPassword(); }},
      {F::pluginVersion,
       {"plugin-opts", "version"},
       K::number,
       S::other,
       [](const L& t) { return t.protocolVersion(); }},
      {F::pluginVersionHint,
       {"plugin-opts", "version-hint"},
       K::choice,
       S::other,
       [](const L&) { return QStringLiteral("TLS Version"); }},
      {F::pluginRestlsScript,
       {"plugin-opts", "restls-script"},
       K::text,
       S::other,
       [](const L&) { return QStringLiteral("Restls Script"); }},
      {F::pluginKey, {"plugin-opts", "key"}, K::secret, S::other, [](const L& t) { return t.secretKey(); }},
      {F::pluginCrypt, {"plugin-opts", "crypt"}, K::choice, S::other, [](const L& t) { return t.pluginCipher(); }},
      {F::pluginTls, {"plugin-opts", "tls"}, K::toggle, S::other, [](const L&) { return QStringLiteral("TLS"); }},
      {F::pluginMux, {"plugin-opts", "mux"}, K::toggle, S::other, [](const L&) { return QStringLiteral("Mux"); }},
      {F::pluginSkipCertVerify,
       {"plugin-opts", "skip-cert-verify"},
       K::toggle,
       S::other,
       [](const L& t) { return t.skipCertVerify(); }},
      {F::udpOverTcp, {"udp-over-tcp"}, K::toggle, S::other, [](const L&) { return QStringLiteral("UDP over TCP"); }},
      {F::protocolParam, {"protocol-param"}, K::text, S::other, [](const L& t) { return t.protocolParam(); }},
      {F::obfsParam, {"obfs-param"}, K::text, S::other, [](const L& t) { return t.obfsParam(); }},
      {F::obfsPassword, {"obfs-password"}, K::secret, S::other, [](const L& t) { return t.obfsPassword(); }},
      {F::obfsSecret, {"obfs"}, K::secret, S::other, [](const L& t) { return t.obfsPassword(); }},
      {F::obfsMode, {"obfs-opts", "mode"}, K::choice, S::other, [](const L& t) { return t.obfsMode(); }},
      {F::obfsHost, {"obfs-opts", "host"}, K::text, S::other, [](const L& t) { return t.obfsHost(); }},
      {F::version, {"version"}, K::number, S::other, [](const L& t) { return t.protocolVersion(); }},
      {F::ports, {"ports"}, K::text, S::other, [](const L& t) { return t.portHopping(); }},
      {F::hopInterval, {"hop-interval"}, K::text, S::other, [](const L& t) { return t.hopInterval(); }},
      {F::congestionController,
       {"congestion-controller"},
       K::choice,
       S::other,
       [](const L& t) { return t.congestionControl(); }},
      {F::udpRelayMode, {"udp-relay-mode"}, K::choice, S::other, [](const L& t) { return t.udpRelayMode(); }},
      {F::reduceRtt, {"reduce-rtt"}, K::toggle, S::other, [](const L&) { return QStringLiteral("0-RTT"); }},
      {F::ip, {"ip"}, K::text, S::other, [](const L&) { return QStringLiteral("IPv4"); }},
      {F::ipv6, {"ipv6"}, K::text, S::other, [](const L&) { return QStringLiteral("IPv6"); }},
      {F::allowedIps, {"allowed-ips"}, K::list, S::other, [](const L& t) { return t.allowedIps(); }},
      {F::dns, {"dns"}, K::list, S::other, [](const L&) { return QStringLiteral("DNS"); }},
      {F::remoteDnsResolve,
       {"remote-dns-resolve"},
       K::toggle,
       S::other,
       [](const L& t) { return t.remoteDnsResolve(); }},
      {F::mtu, {"mtu"}, K::number, S::other, [](const L&) { return QStringLiteral("MTU"); }},
      {F::tfo, {"tfo"}, K::toggle, S::connection, [](const L&) { return QStringLiteral("TCP Fast Open"); }},
      {F::mptcp, {"mptcp"}, K::toggle, S::connection, [](const L&) { return QStringLiteral("MPTCP"); }},
      {F::interfaceName, {"interface-name"}, K::text, S::connection, [](const L& t) { return t.interfaceName(); }},
      {F::routingMark, {"routing-mark"}, K::number, S::connection, [](const L& t) { return t.routingMark(); }},
      {F::ipVersion, {"ip-version"}, K::choice, S::connection, [](const L& t) { return t.ipVersion(); }},
  };
  return rows;
}

const FieldRow& rowOf(ProxyField field) { return fieldRows()[records::enumIndex(field)]; }

using Types = std::vector<std::string_view>;

bool isOneOf(std::string_view type, const Types& types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

const std::vector<std::string> kNoChoices;

const std::vector<std::string>& networkChoicesOf(std::string_view type) {
  static const std::vector<std::string> vmess = {"tcp", "ws", "http", "h2", "grpc", "mekya", "mkcp"};
  static const std::vector<std::string> vless = {"tcp", "ws", "http", "h2", "grpc", "xhttp"};
  static const std::vector<std::string> trojan = {"tcp", "ws", "grpc"};
  if (type == "vmess") return vmess;
  if (type == "vless") return vless;
  if (type == "trojan") return trojan;
  return kNoChoices;
}

bool hasText(const CustomProxy& proxy, std::string_view key, std::string_view value) {
  const AnyValue* found = proxy.definition.find(std::string(key));
  return found && found->json().is_string() && found->json().get_ref<const std::string&>() == value;
}

bool isTrue(const std::optional<Json>& value) { return value && value->is_boolean() && value->get<bool>(); }

}  // namespace

const KeyPath& fieldPath(ProxyField field) { return rowOf(field).path; }
ProxyFieldKind fieldKind(ProxyField field) { return rowOf(field).kind; }
QString fieldLabel(ProxyField field) { return rowOf(field).label(l10n::currentAppLocalizations()); }
detail::OptionSection sectionOf(ProxyField field) { return rowOf(field).section; }

int fieldValueMaxLength(ProxyField field) {
  switch (field) {
    case F::username:
      return 128;
    case F::interfaceName:
    case F::alpn:
    case F::ip:
    case F::ipv6:
    case F::allowedIps:
      return 64;
    case F::dns:
    case F::wsPath:
    case F::httpPath:
    case F::h2Path:
    case F::xhttpPath:
    case F::mekyaUrl:
    case F::pluginPath:
      return 2048;
    default:
      return fieldKind(field) == K::number ? 10 : 512;
  }
}

std::optional<QString> fieldExampleHint(ProxyField field) {
  switch (field) {
    case F::up:
    case F::down:
      return QStringLiteral("100 Mbps");
    case F::ports:
      return QStringLiteral("443,8000-9000");
    case F::httpMethod:
      return QStringLiteral("GET");
    default:
      return std::nullopt;
  }
}

const models::ProxyFieldPaths& proxyFieldPaths() {
  static const models::ProxyFieldPaths paths = [](ProxyField field) { return fieldPath(field); };
  return paths;
}

const std::vector<std::string>& proxyTypes() {
  static const std::vector<std::string> types = {
      "ss",     "ssr",      "socks5",      "http",      "vmess",     "vless",      "snell",
      "trojan", "hysteria", "hysteria2",   "wireguard", "tuic",      "shadowquic", "gost-relay",
      "direct", "dns",      "reject",      "rematch",   "ssh",       "mieru",      "anytls",
      "sudoku", "masque",   "trusttunnel", "openvpn",   "tailscale", "zerotier",   "easytier"};
  return types;
}

const std::vector<ProxyField>& primaryFieldsOf(std::string_view type) {
  static const std::vector<ProxyField> none;
  static const std::vector<std::pair<Types, std::vector<ProxyField>>> table = {
      {{"ss"}, {F::cipher, F::password}},
      {{"ssr"}, {F::cipher, F::protocol, F::obfs, F::password}},
      {{"vmess"}, {F::cipher, F::alterId, F::uuid}},
      {{"vless"}, {F::uuid}},
      {{"tuic"}, {F::uuid, F::password}},
      {{"trojan", "anytls", "hysteria2"}, {F::password}},
      {{"hysteria"}, {F::up, F::down, F::authStr}},
      {{"snell"}, {F::psk}},
      {{"sudoku"}, {F::key}},
      {{"wireguard", "masque"}, {F::privateKey, F::publicKey}},
      {{"mieru"}, {F::transport, F::username, F::password}},
      {{"socks5", "http", "ssh", "shadowquic", "trusttunnel", "gost-relay", "openvpn"}, {F::username, F::password}},
  };
  for (const auto& [types, fields] : table)
    if (isOneOf(type, types)) return fields;
  return none;
}

std::vector<ProxyField> credentialFieldsOf(std::string_view type) {
  std::vector<ProxyField> out;
  for (ProxyField field : primaryFieldsOf(type)) {
    switch (field) {
      case F::username:
      case F::password:
      case F::uuid:
      case F::psk:
      case F::key:
      case F::privateKey:
      case F::authStr:
        out.push_back(field);
        break;
      default:
        break;
    }
  }
  return out;
}

bool isAuthenticationField(ProxyField field) {
  switch (field) {
    case F::username:
    case F::password:
    case F::uuid:
    case F::psk:
    case F::key:
    case F::privateKey:
    case F::publicKey:
    case F::privateKeyPassphrase:
    case F::preSharedKey:
    case F::authStr:
      return true;
    default:
      return false;
  }
}

bool pluginOptionApplies(const CustomProxy& proxy, std::string_view key) {
  static const std::vector<std::pair<Types, Types>> table = {
      {{"obfs"}, {"mode", "host"}},
      {{"v2ray-plugin", "gost-plugin"}, {"mode", "host", "path", "tls", "mux", "skip-cert-verify"}},
      {{"kcptun"}, {"mode", "key", "crypt"}},
      {{"shadow-tls"}, {"host", "password", "version", "skip-cert-verify"}},
      {{"restls"}, {"host", "password", "version-hint", "restls-script", "skip-cert-verify"}},
      {{"jls"}, {"host", "username", "password"}},
  };
  const AnyValue* plugin = proxy.definition.find("plugin");
  if (!plugin || !plugin->json().is_string()) return false;
  const std::string& name = plugin->json().get_ref<const std::string&>();
  for (const auto& [plugins, keys] : table)
    if (isOneOf(name, plugins)) return isOneOf(key, keys);
  return false;
}

bool networkIs(const CustomProxy& proxy, std::string_view value) {
  const auto& choices = networkChoicesOf(proxy.type());
  return hasText(proxy, "network", value) && std::find(choices.begin(), choices.end(), value) != choices.end();
}

bool isFieldApplicable(const CustomProxy& proxy, ProxyField field) {
  const std::string type = proxy.type();
  const auto typeIs = [&](const Types& types) { return isOneOf(type, types); };
  switch (field) {
    case F::username:
    case F::password:
    case F::uuid:
    case F::psk:
    case F::key:
    case F::publicKey:
    case F::authStr:
    case F::cipher:
    case F::alterId:
    case F::transport:
      return false;
    case F::privateKey:
    case F::privateKeyPassphrase:
      return type == "ssh";
    case F::preSharedKey:
    case F::allowedIps:
      return type == "wireguard";
    case F::obfs:
    case F::up:
    case F::down:
      return type == "hysteria2";
    case F::obfsPassword:
      return type == "hysteria2" && hasValue(proxy, F::obfs);
    case F::protocol:
    case F::obfsSecret:
      return type == "hysteria";
    case F::network:
      return !networkChoicesOf(type).empty();
    case F::flow:
      return type == "vless";
    case F::wsPath:
    case F::wsHost:
    case F::wsHeaders:
    case F::wsMaxEarlyData:
    case F::wsEarlyDataHeaderName:
    case F::wsHttpUpgrade:
      return networkIs(proxy, "ws");
    case F::wsHttpUpgradeFastOpen:
      return networkIs(proxy, "ws") && isTrue(fieldValue(proxy, F::wsHttpUpgrade));
    case F::httpMethod:
    case F::httpPath:
    case F::httpHost:
    case F::httpHeaders:
      return networkIs(proxy, "http");
    case F::h2Host:
    case F::h2Path:
      return networkIs(proxy, "h2");
    case F::grpcServiceName:
      return networkIs(proxy, "grpc");
    case F::xhttpPath:
    case F::xhttpHost:
      return networkIs(proxy, "xhttp");
    case F::mkcpSeed:
    case F::mkcpHeader:
      return networkIs(proxy, "mkcp");
    case F::mekyaUrl:
      return networkIs(proxy, "mekya");
    case F::headers:
      return type == "http";
    case F::tls:
      return typeIs({"socks5", "http", "vmess", "vless", "gost-relay"});
    case F::sni:
      return typeIs({"http", "trojan", "hysteria", "hysteria2", "tuic", "shadowquic", "gost-relay", "anytls", "masque",
                     "trusttunnel"});
    case F::servername:
      return typeIs({"vmess", "vless"});
    case F::alpn:
      return typeIs(
          {"vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic", "shadowquic", "anytls", "trusttunnel"});
    case F::skipCertVerify:
      return typeIs({"socks5", "http", "vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic", "gost-relay",
                     "anytls", "masque", "trusttunnel"});
    case F::clientFingerprint:
      return typeIs({"ss", "vmess", "vless", "snell", "trojan", "gost-relay", "anytls", "trusttunnel"});
    case F::realityPublicKey:
    case F::realityShortId:
      return typeIs({"vmess", "vless", "trojan"});
    case F::plugin:
    case F::udpOverTcp:
      return type == "ss";
    case F::pluginMode:
    case F::pluginHost:
    case F::pluginPath:
    case F::pluginUsername:
    case F::pluginPassword:
    case F::pluginVersion:
    case F::pluginVersionHint:
    case F::pluginRestlsScript:
    case F::pluginKey:
    case F::pluginCrypt:
    case F::pluginTls:
    case F::pluginMux:
    case F::pluginSkipCertVerify:
      return type == "ss" && pluginOptionApplies(proxy, fieldPath(field).back());
    case F::protocolParam:
    case F::obfsParam:
      return type == "ssr";
    case F::obfsMode:
    case F::obfsHost:
    case F::version:
      return type == "snell";
    case F::ports:
    case F::hopInterval:
      return typeIs({"hysteria", "hysteria2"});
    case F::congestionController:
      return typeIs({"tuic", "shadowquic", "masque", "trusttunnel"});
    case F::udpRelayMode:
    case F::reduceRtt:
      return type == "tuic";
    case F::ip:
    case F::ipv6:
    case F::dns:
    case F::remoteDnsResolve:
    case F::mtu:
      return typeIs({"wireguard", "masque"});
    case F::tfo:
    case F::mptcp:
      return !typeIs({"dns", "reject", "rematch", "hysteria", "hysteria2", "tuic", "wireguard", "shadowquic", "masque",
                      "tailscale", "zerotier", "easytier"});
    case F::interfaceName:
    case F::routingMark:
    case F::ipVersion:
      return !typeIs({"dns", "reject", "rematch"});
  }
  return false;
}

std::vector<ProxyField> optionalFieldsOf(const CustomProxy& proxy) {
  const auto& primary = primaryFieldsOf(proxy.type());
  std::vector<ProxyField> out;
  for (ProxyField field : records::enumValues<ProxyField>()) {
    if (std::find(primary.begin(), primary.end(), field) != primary.end()) continue;
    if (isFieldApplicable(proxy, field)) out.push_back(field);
  }
  return out;
}

const std::vector<std::string>& fieldChoices(const CustomProxy& proxy, ProxyField field) {
  static const std::vector<std::string> ssCiphers = {"aes-128-gcm",
                                                     "aes-192-gcm",
                                                     "aes-256-gcm",
                                                     "chacha20-ietf-poly1305",
                                                     "xchacha20-ietf-poly1305",
                                                     "2022-blake3-aes-128-gcm",
                                                     "2022-blake3-aes-256-gcm",
                                                     "2022-blake3-chacha20-poly1305",
                                                     "aes-128-ctr",
                                                     "aes-192-ctr",
                                                     "aes-256-ctr",
                                                     "aes-128-cfb",
                                                     "aes-192-cfb",
                                                     "aes-256-cfb",
                                                     "rc4-md5",
                                                     "chacha20-ietf",
                                                     "xchacha20",
                                                     "chacha20",
                                                     "none"};
  static const std::vector<std::string> ssrCiphers = {"aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "aes-128-cfb",
                                                      "aes-192-cfb", "aes-256-cfb", "rc4-md5",     "chacha20-ietf",
                                                      "xchacha20",   "chacha20",    "none"};
  static const std::vector<std::string> vmessCiphers = {"auto",        "aes-128-gcm", "chacha20-poly1305",
                                                        "aes-128-cfb", "none",        "zero"};
  static const std::vector<std::string> ssrProtocols = {"origin",           "auth_sha1_v4", "auth_aes128_md5",
                                                        "auth_aes128_sha1", "auth_chain_a", "auth_chain_b"};
  static const std::vector<std::string> hysteriaProtocols = {"udp", "wechat-video", "faketcp"};
  static const std::vector<std::string> ssrObfs = {"plain",       "http_simple",        "http_post",
                                                   "random_head", "tls1.2_ticket_auth", "tls1.2_ticket_fastauth"};
  static const std::vector<std::string> hysteria2Obfs = {"salamander", "gecko"};
  static const std::vector<std::string> transports = {"TCP", "UDP"};
  static const std::vector<std::string> flows = {"xtls-rprx-vision"};
  static const std::vector<std::string> fingerprints = {"chrome",     "firefox",  "safari", "ios",    "android",
                                                        "edge",       "360",      "qq",     "random", "chrome120",
                                                        "firefox120", "safari16", "none"};
  static const std::vector<std::string> plugins = {"obfs",   "v2ray-plugin", "gost-plugin", "shadow-tls",
                                                   "restls", "jls",          "kcptun"};
  static const std::vector<std::string> versionHints = {"tls13", "tls12"};
  static const std::vector<std::string> crypts = {"aes",      "aes-128", "aes-192", "aes-128-gcm", "salsa20",
                                                  "blowfish", "twofish", "cast5",   "3des",        "tea",
                                                  "xtea",     "xor",     "none",    "null"};
  static const std::vector<std::string> mkcpHeaders = {"none", "srtp", "utp", "wechat-video", "dtls", "wireguard"};
  static const std::vector<std::string> obfsModes = {"http", "tls", "shadow-tls", "restls", "jls"};
  static const std::vector<std::string> congestion = {"cubic", "new_reno", "bbr", "bbr_meta_v1", "bbr_meta_v2"};
  static const std::vector<std::string> relayModes = {"native", "quic"};
  static const std::vector<std::string> ipVersions = [] {
    std::vector<std::string> out;
    for (models::IpVersion version : records::enumValues<models::IpVersion>())
      out.emplace_back(records::enumWireName(version));
    return out;
  }();
  const std::string type = proxy.type();
  switch (field) {
    case F::cipher:
      if (type == "ss") return ssCiphers;
      if (type == "ssr") return ssrCiphers;
      if (type == "vmess") return vmessCiphers;
      return kNoChoices;
    case F::protocol:
      if (type == "ssr") return ssrProtocols;
      if (type == "hysteria") return hysteriaProtocols;
      return kNoChoices;
    case F::obfs:
      if (type == "ssr") return ssrObfs;
      if (type == "hysteria2") return hysteria2Obfs;
      return kNoChoices;
    case F::transport:
      return transports;
    case F::network:
      return networkChoicesOf(type);
    case F::flow:
      return flows;
    case F::clientFingerprint:
      return fingerprints;
    case F::plugin:
      return plugins;
    case F::pluginVersionHint:
      return versionHints;
    case F::pluginCrypt:
      return crypts;
    case F::mkcpHeader:
      return mkcpHeaders;
    case F::obfsMode:
      return obfsModes;
    case F::congestionController:
      return congestion;
    case F::udpRelayMode:
      return relayModes;
    case F::ipVersion:
      return ipVersions;
    default:
      return kNoChoices;
  }
}

const std::vector<std::string>& requiredKeysOf(const CustomProxy& proxy) {
  static const std::vector<std::string> none;
  static const std::vector<std::pair<Types, std::vector<std::string>>> table = {
      {{"ss"}, {"server", "port", "password", "cipher"}},
      {{"ssr"}, {"server", "port", "password", "cipher", "obfs", "protocol"}},
      {{"vmess"}, {"server", "port", "uuid", "alterId", "cipher"}},
      {{"vless"}, {"server", "port", "uuid"}},
      {{"snell"}, {"server", "port", "psk"}},
      {{"trojan", "anytls"}, {"server", "port", "password"}},
      {{"hysteria"}, {"server", "up", "down"}},
      {{"hysteria2"}, {"server"}},
      {{"wireguard"}, {"private-key"}},
      {{"ssh"}, {"server", "port", "username"}},
      {{"mieru"}, {"server", "transport", "username", "password"}},
      {{"sudoku"}, {"server", "port", "key"}},
      {{"masque"}, {"server", "port", "private-key", "public-key"}},
      {{"openvpn"}, {"server", "port", "ca"}},
      {{"zerotier"}, {"network"}},
      {{"socks5", "http", "tuic", "shadowquic", "gost-relay", "trusttunnel"}, {"server", "port"}},
  };
  const std::string type = proxy.type();
  for (const auto& [types, keys] : table)
    if (isOneOf(type, types)) return keys;
  return none;
}

std::optional<QString> requiredHint(const CustomProxy& proxy, std::string_view key) {
  const auto& keys = requiredKeysOf(proxy);
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
  return l10n::currentAppLocalizations().required();
}

std::optional<Json> fieldValue(const CustomProxy& proxy, ProxyField field) { return valueAt(proxy, fieldPath(field)); }

bool hasValue(const CustomProxy& proxy, ProxyField field) { return fieldValue(proxy, field).has_value(); }

Set<std::string> knownFieldKeysAt(ProxyField field) { return models::knownFieldKeysAt(field, proxyFieldPaths()); }

Map<std::string, std::string> extraFieldsAt(const CustomProxy& proxy, ProxyField field) {
  return proxy.extraFieldsAt(field, proxyFieldPaths());
}

CustomProxy setField(const CustomProxy& proxy, ProxyField field, std::optional<Json> value) {
  const std::vector<ProxyField> before = optionalFieldsOf(proxy);
  CustomProxy next = setKey(proxy, fieldPath(field), value);
  const std::vector<ProxyField> after = optionalFieldsOf(next);
  for (ProxyField old : before)
    if (std::find(after.begin(), after.end(), old) == after.end()) next = setKey(next, fieldPath(old), std::nullopt);
  return next;
}

CustomProxy changeProxyType(const CustomProxy& proxy, const std::string& type) {
  const std::string oldType = proxy.type();
  if (oldType == type) return proxy;
  CustomProxy next = setKey(proxy, {"type"}, Json(type));
  const auto& primary = primaryFieldsOf(type);
  for (ProxyField field : records::enumValues<ProxyField>()) {
    const std::optional<Json> value = fieldValue(next, field);
    if (!value) continue;
    const bool kept =
        std::find(primary.begin(), primary.end(), field) != primary.end() || isFieldApplicable(next, field);
    bool fits = true;
    if (kept) {
      const auto& now = fieldChoices(next, field);
      const auto& was = fieldChoices(proxy, field);
      if (now != was) {
        const std::string text = value->is_string() ? value->get<std::string>() : value->dump();
        fits = std::find(now.begin(), now.end(), text) != now.end();
      }
    }
    if (!kept || !fits) next = setKey(next, fieldPath(field), std::nullopt);
  }
  const auto fill = [&next](ProxyField field, Json value) {
    if (!hasValue(next, field)) next = setKey(next, fieldPath(field), value);
  };
  if (type == "vmess") {
    fill(F::cipher, "auto");
    fill(F::alterId, 0);
  } else if (type == "mieru") {
    fill(F::transport, "TCP");
  }
  return next;
}

FieldSet shownFieldsOf(const CustomProxy& proxy) {
  FieldSet shown;
  for (ProxyField field : optionalFieldsOf(proxy))
    if (hasValue(proxy, field) || proxy.emptyOptions.contains(field)) shown.insert(field);
  return shown;
}

}  // namespace korvel::screens::custom
