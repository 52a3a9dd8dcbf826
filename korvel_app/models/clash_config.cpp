#include "korvel_app/models/clash_config.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "korvel_app/models/lenient.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/secure_random.h"
#include "platform/records/json.h"

namespace korvel::models {

namespace {

// The group type for a type text of the core's proxy list, compared after lower-casing.
std::optional<GroupType> groupTypeOfReported(std::string_view type) {
  std::string lower(type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::pair<std::string_view, GroupType> kAccepted[] = {
      {"select", GroupType::Selector},        {"selector", GroupType::Selector},
      {"url-test", GroupType::URLTest},       {"urltest", GroupType::URLTest},
      {"fallback", GroupType::Fallback},      {"load-balance", GroupType::LoadBalance},
      {"loadbalance", GroupType::LoadBalance}, {"relay", GroupType::Relay},
  };
  for (const auto& [text, value] : kAccepted)
    if (text == lower) return value;
  return std::nullopt;
}

}  // namespace

KORVEL_RECORD_JSON_IMPL(Proxy)

Json Group::toJson() const { return records::recordToJson(*this); }

Group Group::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  auto type = json.find("type");
  if (type == json.end()) throw records::DecodeError("missing required key \"type\"", "type");
  if (!type->is_string()) {
    records::throwWrongType(*type, "String", "type");
  }
  const auto& text = type->get_ref<const std::string&>();
  auto value = groupTypeOfReported(text);
  if (!value) throw records::DecodeError("group type `" + text + "` is not implemented", "type");

  // The generic reader takes the type by its wire name; hand it the canonical one.
  Json canonical = json;
  canonical["type"] = std::string(records::enumWireName(*value));
  return records::recordFromJson<Group>(canonical);
}

// ---- built-in values ----

GeoResource parseGeoResource(std::string_view text) {
  if (text == "mmdb") return GeoResource::MMDB;
  if (text == "asn") return GeoResource::ASN;
  if (text == "geo-ip" || text == "geoip") return GeoResource::GEOIP;
  if (text == "geo-site" || text == "geosite") return GeoResource::GEOSITE;
  throw ArgumentError("value", "Invalid geo resource", std::string(text));
}

std::string defaultGeoUrl(GeoResource resource) {
  std::string_view file;
  switch (resource) {
    case GeoResource::MMDB: file = "geoip.metadb"; break;
    case GeoResource::ASN: file = "GeoLite2-ASN.mmdb"; break;
    case GeoResource::GEOIP: file = "geoip.dat"; break;
    case GeoResource::GEOSITE: file = "geosite.dat"; break;
  }
  return std::string(kGeoDataBaseUrl) + std::string(file);
}

Map<GeoResource, std::string> defaultGeoXUrl() {
  static const Map<GeoResource, std::string> value = [] {
    std::vector<std::pair<GeoResource, std::string>> entries;
    for (GeoResource r : records::enumValues<GeoResource>()) entries.emplace_back(r, defaultGeoUrl(r));
    return Map<GeoResource, std::string>(std::move(entries));
  }();
  return value;
}

List<std::string> defaultDnsDefaultNameservers() {
  static const List<std::string> value = {"223.5.5.5", "119.29.29.29", "1.1.1.1", "8.8.8.8"};
  return value;
}

List<std::string> defaultDnsFakeIpFilter() {
  static const List<std::string> value = {"www.msftconnecttest.com", "www.msftncsi.com", "dns.msftncsi.com"};
  return value;
}

List<std::string> defaultDnsNameservers() {
  static const List<std::string> value = {"https://doh.pub/dns-query", "tls://223.5.5.5:853"};
  return value;
}

const Dns& fallbackDns() {
  static const Dns value{.enable = true,
                         .enhancedMode = DnsMode::fakeIp,
                         .nameserver = {std::string(kFallbackDohServer), std::string(kFallbackDohServer2)}};
  return value;
}

const Set<DnsOverrideKey>& legacyOverrideDnsKeys() {
  static const Set<DnsOverrideKey> value = {
      DnsOverrideKey::listen,        DnsOverrideKey::ipv6,      DnsOverrideKey::preferH3,
      DnsOverrideKey::enhancedMode,  DnsOverrideKey::fakeIpFilter, DnsOverrideKey::fakeIpFilterMode,
      DnsOverrideKey::defaultNameserver, DnsOverrideKey::nameserver, DnsOverrideKey::fallback,
      DnsOverrideKey::proxyServerNameserver, DnsOverrideKey::directNameserver};
  return value;
}

namespace {

constexpr std::int64_t kDefaultMtu = 9000;
constexpr std::int64_t kMinMtu = 1280;
constexpr std::int64_t kMaxMtu = 65535;

[[noreturn]] void throwAt(std::string_view key, const records::DecodeError& e) { throw e.within(key); }

// A policy value naming two or more servers becomes the list of their names; one name or
// none leaves the text as it is, separators included.
Json splitServers(const std::string& value) {
  std::vector<std::string> parts = policyServers(value);
  if (parts.size() < 2) return value;
  return Json(std::move(parts));
}

Json splitPolicy(const Map<std::string, std::string>& policy) {
  Json out = Json::object();
  for (const auto& [key, value] : policy) out[key] = splitServers(value);
  return out;
}

// The text form of one port entry as stored: texts as they are, numbers as written.
std::string portText(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_number_float()) return records::textOf(j.get<double>());
  if (j.is_number_unsigned()) return std::to_string(j.get<std::uint64_t>());
  if (j.is_number_integer()) return std::to_string(j.get<std::int64_t>());
  if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
  if (j.is_null()) return "null";
  return j.dump();
}

// A map value of the patch, decoded leniently; absent or null gives the default.
template <class R>
R leniently(const Json& doc, const char* key, const char* label) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return R{};
  if (!it->is_object()) {
    records::throwWrongType(*it, "Map", key);
  }
  return decodeDiscardingDamaged([](const Json& j) { return R::fromJson(j); }, *it, label);
}

// A key set: absent or null gives the empty set; items that are no wire key are skipped. A
// value that is no list gives the empty set as well, with a warning: failing here would
// drop the key, and the repairs above would then switch on the overrides the user had off.
template <OverrideKey E>
Set<E> keySet(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  return decodeOrDefault(
      "override keys",
      [&] {
        if (!it->is_array()) {
          records::throwWrongType(*it, "List", key);
        }
        std::vector<E> keys;
        for (const auto& item : *it) {
          if (!item.is_string()) continue;
          if (auto k = records::enumFromWire<E>(item.get_ref<const std::string&>())) keys.push_back(*k);
        }
        return Set<E>(std::move(keys));
      },
      [] { return Set<E>(); });
}

// An enumeration whose unknown values read as a fallback rather than failing.
template <class E>
E enumOr(const Json& doc, const char* key, E fallback, E whenAbsent) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return whenAbsent;
  if (it->is_string()) {
    if (auto v = records::enumFromWire<E>(it->get_ref<const std::string&>())) return *v;
  }
  return fallback;
}

Json wireKeys(std::initializer_list<std::string_view> keys) {
  Json out = Json::array();
  for (auto k : keys) out.push_back(std::string(k));
  return out;
}

// Documents from before the DNS override switches: every DNS setting they had overrode.
void repairDnsKeys(Json& doc) {
  if (doc.contains("dns-override-keys") || !doc.contains("dns")) return;
  doc["dns-override-keys"] = wireKeys({"enable", "listen", "use-hosts", "use-system-hosts", "ipv6", "respect-rules",
                                       "prefer-h3", "enhanced-mode", "fake-ip-range", "fake-ip-filter",
                                       "default-nameserver", "nameserver-policy", "nameserver", "fallback",
                                       "proxy-server-nameserver", "fallback-filter.geoip",
                                       "fallback-filter.geoip-code", "fallback-filter.geosite",
                                       "fallback-filter.ipcidr", "fallback-filter.domain"});
}

// Documents from before the TUN override: the TUN settings they changed become overrides.
void repairTunOverride(Json& doc) {
  if (doc.contains("tun-override-keys")) return;
  auto tunIt = doc.find("tun");
  if (tunIt == doc.end() || !tunIt->is_object()) return;
  Tun tun;
  {
    // The field decoding below reads "tun" again and reports its damage itself.
    DamageWarningSuppression quiet;
    tun = decodeDiscardingDamaged([](const Json& j) { return Tun::fromJson(j); }, *tunIt, "tun config");
  }
  auto strict = tunIt->find("strict-route");
  const bool strictRoute = strict != tunIt->end() && strict->is_boolean() && strict->get<bool>();
  const ProfileTun override{.mtu = tun.mtu,
                            .congestionController = tun.congestionController,
                            .strictRoute = strictRoute,
                            .routeAddress = tun.routeAddress,
                            .routeExcludeAddress = tun.routeExcludeAddress};
  Json keys = Json::array();
  if (tun.mtu != kDefaultMtu) keys.push_back("mtu");
  if (tun.congestionController != "cubic") keys.push_back("congestion-controller");
  if (strictRoute) keys.push_back("strict-route");
  if (!tun.routeAddress.empty()) keys.push_back("route-address");
  if (!tun.routeExcludeAddress.empty()) keys.push_back("route-exclude-address");
  doc["tun-override"] = override.toJson();
  doc["tun-override-keys"] = std::move(keys);
}

// Documents from before the general override switches: the four general settings always
// applied, and a test URL of the user's own did too.
void repairGeneralKeys(Json& doc) {
  if (doc.contains("general-override-keys")) return;
  Json keys = wireKeys({"unified-delay", "tcp-concurrent", "ipv6", "geodata-loader"});
  auto testUrl = doc.find("test-url");
  if (testUrl != doc.end() && !testUrl->is_null() && *testUrl != Json(std::string(kDefaultTestUrl))) {
    keys.push_back("test-url");
  }
  doc["general-override-keys"] = std::move(keys);
}

Map<GeoResource, std::string> geoXUrlOf(const Json& doc) {
  auto it = doc.find("geox-url");
  if (it == doc.end() || it->is_null()) return defaultGeoXUrl();
  if (!it->is_object()) {
    records::throwWrongType(*it, "Map", "geox-url");
  }
  std::vector<std::pair<GeoResource, std::string>> entries;
  for (auto e = it->begin(); e != it->end(); ++e) {
    GeoResource resource = parseGeoResource(e.key());
    try {
      entries.emplace_back(resource, records::decodeValue<std::string>(e.value()));
    } catch (const records::DecodeError& error) {
      throwAt("geox-url", error.within(e.key()));
    }
  }
  return Map<GeoResource, std::string>(std::move(entries));
}

}  // namespace

// ---- TUN ----

Json Tun::toJson() const { return records::recordToJson(*this); }

Tun Tun::fromJson(const Json& json) {
  Tun tun = records::recordFromJson<Tun>(json);
  if (tun.mtu <= 0) tun.mtu = kDefaultMtu;
  else tun.mtu = std::clamp(tun.mtu, kMinMtu, kMaxMtu);
  if (tun.congestionController.empty()) tun.congestionController = "cubic";
  return tun;
}

Json Tun::toPatchMap() const {
  return Json{{"enable", enable}, {"device", device}, {"stack", records::enumWireName(stack)}, {"auto-route", true}};
}

KORVEL_RECORD_JSON_IMPL(ProfileTun)

// ---- DNS ----

KORVEL_RECORD_JSON_IMPL(FallbackFilter)
KORVEL_RECORD_IMPL(Dns)

Json Dns::toJson() const { return records::recordToJson(*this); }

// The core's form of a policy names several servers as a list (toCoreMap, and configurations
// from outside); the record keeps one text, which splits back into the same list.
Dns Dns::fromJson(const Json& json) {
  if (!json.is_object()) return records::recordFromJson<Dns>(json);
  Json copy = json;
  for (const char* key : {"nameserver-policy", "proxy-server-nameserver-policy"}) {
    auto policy = copy.find(key);
    if (policy == copy.end() || !policy->is_object()) continue;
    for (auto& value : *policy) {
      if (!value.is_array()) continue;
      std::string joined;
      for (const auto& server : value) {
        if (!server.is_string()) records::detail::throwTypeError("String", server);
        if (!joined.empty()) joined += ", ";
        joined += server.get<std::string>();
      }
      value = joined;
    }
  }
  return records::recordFromJson<Dns>(copy);
}

Json Dns::toCoreMap() const {
  Json out = toJson();
  out["fallback-filter"] = fallbackFilter.toJson();
  out["nameserver-policy"] = splitPolicy(nameserverPolicy);
  out["proxy-server-nameserver-policy"] = splitPolicy(proxyServerNameserverPolicy);
  return out;
}

// ---- sniffer, NTP, inspection ----

Json SnifferConfig::toJson() const {
  Json out = Json::object();
  out["ports"] = records::encodeValue(ports);
  if (overrideDest) out["override-destination"] = *overrideDest;
  return out;
}

SnifferConfig SnifferConfig::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  SnifferConfig config;
  if (auto it = json.find("ports"); it != json.end() && !it->is_null()) {
    if (!it->is_array()) throwAt("ports", records::DecodeError("type '" + records::jsonTypeName(*it) +
                                                             "' is not a subtype of type 'List'"));
    std::vector<std::string> ports;
    ports.reserve(it->size());
    for (const auto& item : *it) ports.push_back(portText(item));
    config.ports = std::move(ports);
  }
  if (auto it = json.find("override-destination"); it != json.end()) {
    try {
      config.overrideDest = records::decodeValue<std::optional<bool>>(*it);
    } catch (const records::DecodeError& e) {
      throwAt("override-destination", e);
    }
  }
  return config;
}

KORVEL_RECORD_JSON_IMPL(Sniffer)

Json Sniffer::toCoreMap() const {
  Json out = toJson();
  Json protocols = Json::object();
  for (SnifferOverrideKey key : records::enumValues<SnifferOverrideKey>()) {
    const std::string_view wire = wireKey(key);
    const auto dot = wire.find('.');
    if (dot == std::string_view::npos) continue;
    const std::string protocol(wire.substr(dot + 1));
    const SnifferConfig* found = sniff.find(protocol);
    protocols[protocol] = found ? found->toJson() : SnifferConfig{}.toJson();
  }
  out["sniff"] = std::move(protocols);
  return out;
}

KORVEL_RECORD_JSON_IMPL(Ntp)
KORVEL_RECORD_JSON_IMPL(Mitm)
KORVEL_RECORD_IMPL(Group)
KORVEL_RECORD_IMPL(Tun)
KORVEL_RECORD_IMPL(SnifferConfig)
KORVEL_RECORD_IMPL(PatchClashConfig)

Json MitmRules::toJson() const {
  const List<std::string>* lists[] = {&hostname, &urlRewrite, &headerRewrite, &bodyRewrite, &mapLocal, &script};
  Json out = Json::object();
  std::size_t i = 0;
  for (MitmList list : records::enumValues<MitmList>()) {
    out[std::string(records::enumWireName(list))] = records::encodeValue(*lists[i++]);
  }
  return out;
}

// ---- the patch ----

Json PatchClashConfig::toJson() const { return records::recordToJson(*this); }

PatchClashConfig PatchClashConfig::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  // The caller's document stays as it is; the repairs and the special fields work on a copy.
  Json doc = json;
  repairDnsKeys(doc);
  repairTunOverride(doc);
  repairGeneralKeys(doc);

  Tun tun = leniently<Tun>(doc, "tun", "tun config");
  Dns dns = leniently<Dns>(doc, "dns", "dns config");
  ProfileTun tunOverride = leniently<ProfileTun>(doc, "tun-override", "tun override");
  auto dnsKeys = keySet<DnsOverrideKey>(doc, "dns-override-keys");
  auto tunKeys = keySet<TunOverrideKey>(doc, "tun-override-keys");
  auto generalKeys = keySet<GeneralOverrideKey>(doc, "general-override-keys");
  auto geoXUrl = geoXUrlOf(doc);
  const auto findProcessMode = enumOr(doc, "find-process-mode", FindProcessMode::off, FindProcessMode::off);
  const auto interfaceNameMode =
      enumOr(doc, "interface-name-mode", InterfaceNameMode::clear, InterfaceNameMode::clear);

  for (const char* key : {"tun", "dns", "tun-override", "dns-override-keys", "tun-override-keys",
                          "general-override-keys", "geox-url", "find-process-mode", "interface-name-mode"}) {
    doc.erase(key);
  }
  PatchClashConfig patch = records::recordFromJson<PatchClashConfig>(doc);
  patch.tun = std::move(tun);
  patch.dns = std::move(dns);
  patch.tunOverride = std::move(tunOverride);
  patch.dnsOverrideKeys = std::move(dnsKeys);
  patch.tunOverrideKeys = std::move(tunKeys);
  patch.generalOverrideKeys = std::move(generalKeys);
  patch.geoXUrl = std::move(geoXUrl);
  patch.findProcessMode = findProcessMode;
  patch.interfaceNameMode = interfaceNameMode;
  return patch;
}

PatchClashConfig PatchClashConfig::normalizeControllerSecret() const {
  constexpr std::size_t kSecretLength = 32;
  if (externalController == ExternalControllerStatus::close && !secret.empty()) {
    return with(&PatchClashConfig::secret, Secret<std::string>());
  }
  if (externalController == ExternalControllerStatus::open && secret.empty()) {
    return with(&PatchClashConfig::secret, Secret<std::string>(secureRandomString(kSecretLength)));
  }
  return *this;
}

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(Group)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(Tun)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(SnifferConfig)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(PatchClashConfig)

