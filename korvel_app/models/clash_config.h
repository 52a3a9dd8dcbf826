#pragma once

// The application's own layer of the core configuration (the user's patch and its
// sections), and the proxy groups and members that the running core reports.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "platform/records/record.h"

namespace korvel::models {

// Records that mirror a section of the core configuration use the core's kebab-case keys.
inline constexpr auto kKebabJsonKeys = records::KeyStyle::kebab;

// One member of a group: a proxy, or another group (which then reports its current choice
// in `now`).
struct Proxy {
  std::string name;
  std::string type;  // the core's proxy type, as reported
  std::optional<std::string> now;
  std::optional<std::string> providerName;
  KORVEL_JSON_RECORD(Proxy, name, type, now, providerName)
  KORVEL_REQUIRED(name, type)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"providerName", "provider-name"}};
};

// A group of the core's proxy list with its members in the core's order. Reading accepts
// the core's own type names ("Selector", "urltest", ...) as well as the configuration's;
// writing uses the configuration's, so that a written group reads back the same.
struct Group {
  GroupType type = GroupType::Selector;
  List<Proxy> all;
  std::optional<std::string> now;
  std::optional<bool> hidden;
  std::optional<std::string> testUrl;
  std::string icon;
  std::string name;
  KORVEL_JSON_RECORD(Group, type, all, now, hidden, testUrl, icon, name)
  KORVEL_REQUIRED(name)
};

// ---- built-in endpoints ----

// A public endpoint that answers every request with 204 and no body; latency tests use it.
inline constexpr std::string_view kDefaultTestUrl = "https://www.gstatic.com/generate_204";
// Where the four geo databases are downloaded from: <base><file>.
inline constexpr std::string_view kGeoDataBaseUrl = "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/";
inline constexpr std::string_view kDefaultNtpServer = "time.apple.com";

// An argument outside what a function accepts.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string name, const std::string& message, std::string invalidValue)
      : std::invalid_argument(message), _name(std::move(name)), _invalidValue(std::move(invalidValue)) {}
  const std::string& name() const { return _name; }
  const std::string& invalidValue() const { return _invalidValue; }

 private:
  std::string _name;
  std::string _invalidValue;
};

// The resource for a "geox-url" key or a geo-update event: "mmdb", "asn", "geoip" or
// "geo-ip", "geosite" or "geo-site", case-sensitive. Anything else throws ArgumentError
// "Invalid geo resource".
GeoResource parseGeoResource(std::string_view text);

// The default download URL of one geo database.
std::string defaultGeoUrl(GeoResource resource);

// ---- TUN ----

// The user's TUN switch and device. Reading clamps `mtu` (0 or less: 9000; else 1280..65535)
// and reads an empty congestion controller as "cubic".
struct Tun {
  bool enable = false;
  std::string device = "Vornix";
  TunStack stack = TunStack::mips;
  List<std::string> routeAddress;
  std::int64_t mtu = 9000;
  std::string congestionController = "cubic";
  List<std::string> routeExcludeAddress;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(Tun, enable, device, stack, routeAddress, mtu, congestionController, routeExcludeAddress)

  // The part of the core's "tun" section the patch decides: enable, device, stack and
  // "auto-route": true.
  Json toPatchMap() const;
};

// The TUN options that can override a profile's "tun" section; read as stored, unclamped.
struct ProfileTun {
  std::int64_t mtu = 9000;
  std::string congestionController = "cubic";
  bool strictRoute = false;
  List<std::string> routeAddress;
  List<std::string> routeExcludeAddress;
  List<std::string> dnsHijack = {"any:53"};
  std::int64_t udpTimeout = 300;
  bool disableIcmpForwarding = false;
  bool gso = false;
  List<std::string> includeInterface;
  List<std::string> excludeInterface;
  List<std::int64_t> includeUid;
  List<std::int64_t> excludeUid;
  List<std::int64_t> excludeSrcPort;
  List<std::int64_t> excludeDstPort;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ProfileTun, mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack,
                     udpTimeout, disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid,
                     excludeUid, excludeSrcPort, excludeDstPort)
};

// ---- DNS ----

struct FallbackFilter {
  bool geoip = true;
  std::string geoipCode;
  List<std::string> geosite;
  List<std::string> ipcidr;
  List<std::string> domain;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(FallbackFilter, geoip, geoipCode, geosite, ipcidr, domain)
};

List<std::string> defaultDnsDefaultNameservers();
List<std::string> defaultDnsFakeIpFilter();
List<std::string> defaultDnsNameservers();

// The core's DNS section. A nameserver-policy value is one text that may name several
// servers separated by runs of ",", ";" and " "; the core form splits it.
struct Dns {
  bool enable = false;
  std::string listen;
  std::int64_t listenRoutingMark = 0;
  bool preferH3 = false;
  bool useHosts = true;
  bool useSystemHosts = true;
  bool respectRules = false;
  bool ipv6 = false;
  std::int64_t ipv6Timeout = 100;
  DnsCacheAlgorithm cacheAlgorithm = DnsCacheAlgorithm::lru;
  std::int64_t cacheMaxSize = 4096;
  List<std::string> defaultNameserver = defaultDnsDefaultNameservers();
  DnsMode enhancedMode = DnsMode::redirHost;
  std::string fakeIpRange = "198.18.0.1/16";
  std::string fakeIpRange6;
  List<std::string> fakeIpFilter = defaultDnsFakeIpFilter();
  FakeIpFilterMode fakeIpFilterMode = FakeIpFilterMode::blacklist;
  std::int64_t fakeIpTtl = 1;
  Map<std::string, std::string> nameserverPolicy;
  List<std::string> nameserver = defaultDnsNameservers();
  List<std::string> fallback;
  bool fallbackLazyQuery = false;
  List<std::string> proxyServerNameserver;
  Map<std::string, std::string> proxyServerNameserverPolicy;
  List<std::string> directNameserver;
  bool directNameserverFollowPolicy = false;
  FallbackFilter fallbackFilter;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(Dns, enable, listen, listenRoutingMark, preferH3, useHosts, useSystemHosts, respectRules, ipv6,
                     ipv6Timeout, cacheAlgorithm, cacheMaxSize, defaultNameserver, enhancedMode, fakeIpRange,
                     fakeIpRange6, fakeIpFilter, fakeIpFilterMode, fakeIpTtl, nameserverPolicy, nameserver, fallback,
                     fallbackLazyQuery, proxyServerNameserver, proxyServerNameserverPolicy, directNameserver,
                     directNameserverFollowPolicy, fallbackFilter)

  // The form written into the core's configuration: the JSON form with each policy value
  // that names two or more servers turned into the list of their names.
  Json toCoreMap() const;
};

// The two public DNS-over-HTTPS resolvers of a profile that brings no working DNS of its own.
inline constexpr std::string_view kFallbackDohServer = "https://doh.pub/dns-query";
inline constexpr std::string_view kFallbackDohServer2 = "https://dns.alidns.com/dns-query";

// The DNS merged into a profile whose own DNS section is not enabled: enabled, fake-IP, the
// two fallback DNS-over-HTTPS servers; everything else as the default.
const Dns& fallbackDns();

// ---- sniffer, NTP, inspection ----

// One protocol's sniffing settings. Reading keeps every port entry as text (443 -> "443");
// writing leaves "override-destination" out while it is unset.
struct SnifferConfig {
  List<std::string> ports;
  std::optional<bool> overrideDest;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {
      {"overrideDest", "override-destination"}};
  KORVEL_JSON_RECORD(SnifferConfig, ports, overrideDest)
};

struct Sniffer {
  bool enable = false;
  bool overrideDest = true;
  bool forceDnsMapping = true;
  bool parsePureIp = true;
  List<std::string> forceDomain;
  List<std::string> skipDomain;
  List<std::string> skipSrcAddress;
  List<std::string> skipDstAddress;
  Map<std::string, SnifferConfig> sniff;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {
      {"overrideDest", "override-destination"}};
  KORVEL_JSON_RECORD(Sniffer, enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain,
                     skipSrcAddress, skipDstAddress, sniff)

  // The form written into the core's configuration: "sniff" holds exactly HTTP, TLS and
  // QUIC, in this order, each from the entry of exactly that name or empty.
  Json toCoreMap() const;
};

struct Ntp {
  bool enable = false;
  std::string server = std::string(kDefaultNtpServer);
  std::int64_t port = 123;
  std::int64_t interval = 30;
  std::string dialerProxy;
  bool writeToSystem = false;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(Ntp, enable, server, port, interval, dialerProxy, writeToSystem)
};

// Traffic-inspection settings.
struct Mitm {
  bool enable = false;
  List<std::string> hostname;
  bool skipServerCertVerify = false;
  bool autoQuicBlock = true;
  bool h2 = false;
  bool decryptUntrusted = false;
  std::optional<std::string> trustedFingerprint;
  bool capture = false;
  std::optional<std::int64_t> captureEntries;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(Mitm, enable, hostname, skipServerCertVerify, autoQuicBlock, h2, decryptUntrusted,
                     trustedFingerprint, capture, captureEntries)
};

// The six rule lists gathered from the inspection modules; only a map form.
struct MitmRules {
  List<std::string> hostname;
  List<std::string> urlRewrite;
  List<std::string> headerRewrite;
  List<std::string> bodyRewrite;
  List<std::string> mapLocal;
  List<std::string> script;
  // The six lists under their MitmList wire names, in MitmList order.
  Json toJson() const;
};

// ---- the patch ----

Map<GeoResource, std::string> defaultGeoXUrl();

// The user's part of the core configuration, written over every applied profile. The
// controller `secret` never shows in the text form.
struct PatchClashConfig {
  std::int64_t mixedPort = 17890;
  std::int64_t socksPort = 0;
  std::int64_t port = 0;
  std::int64_t redirPort = 0;
  std::int64_t tproxyPort = 0;
  Mode mode = Mode::rule;
  bool allowLan = false;
  LogLevel logLevel = LogLevel::error;
  bool ipv6 = false;
  FindProcessMode findProcessMode = FindProcessMode::off;
  InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
  std::string interfaceName;
  std::int64_t keepAliveInterval = 30;
  std::int64_t keepAliveIdle = 15;
  bool disableKeepAlive = false;
  std::int64_t routingMark = 0;
  bool unifiedDelay = true;
  bool tcpConcurrent = true;
  Tun tun;
  Dns dns;
  Set<DnsOverrideKey> dnsOverrideKeys;
  ProfileTun tunOverride;
  Set<TunOverrideKey> tunOverrideKeys;
  Map<GeoResource, std::string> geoXUrl = defaultGeoXUrl();
  GeodataLoader geodataLoader = GeodataLoader::memconservative;
  std::optional<std::string> globalUa;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  Secret<std::string> secret;
  Map<std::string, std::string> hosts;
  bool geoAutoUpdate = false;
  std::int64_t geoUpdateInterval = 24;
  std::string testUrl = std::string(kDefaultTestUrl);
  Set<GeneralOverrideKey> generalOverrideKeys;
  Mitm mitm;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"geoXUrl", "geox-url"}};
  KORVEL_JSON_RECORD(PatchClashConfig, mixedPort, socksPort, port, redirPort, tproxyPort, mode, allowLan, logLevel,
                     ipv6, findProcessMode, interfaceNameMode, interfaceName, keepAliveInterval, keepAliveIdle,
                     disableKeepAlive, routingMark, unifiedDelay, tcpConcurrent, tun, dns, dnsOverrideKeys,
                     tunOverride, tunOverrideKeys, geoXUrl, geodataLoader, globalUa, externalController, secret,
                     hosts, geoAutoUpdate, geoUpdateInterval, testUrl, generalOverrideKeys, mitm)

  // A closed controller keeps no secret; an open one without a secret gets a fresh random
  // 32-character one. Otherwise the patch itself.
  PatchClashConfig normalizeControllerSecret() const;
};

// The eleven DNS settings a legacy "overrideDns" switch covered.
const Set<DnsOverrideKey>& legacyOverrideDnsKeys();

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(Group)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(Tun)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(SnifferConfig)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(PatchClashConfig)
