#include "korvel_app/models/profile_overrides.h"

#include <algorithm>

#include "korvel_app/models/lenient.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/models/text_util.h"
#include "platform/base/utf8.h"
#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(ProviderHealthCheck)
KORVEL_RECORD_JSON_IMPL(ProviderOverride)
KORVEL_RECORD_JSON_IMPL(ProxyProviderOptions)
KORVEL_RECORD_IMPL(ProfileOverrides)

namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& s) {
  if (s && s->empty()) return std::nullopt;
  return s;
}

// A section: absent or null gives the default record; a map is read leniently under its
// label; anything else fails.
template <class R>
R section(const Json& doc, const char* key, const char* label) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return R{};
  if (!it->is_object()) records::throwWrongType(*it, "Map", key);
  return decodeDiscardingDamaged([](const Json& j) { return R::fromJson(j); }, *it, label);
}

// A key list: entries that name no key are dropped; the order of first occurrence is kept.
template <OverrideKey E>
Set<E> keys(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  if (!it->is_array()) records::throwWrongType(*it, "List", key);
  std::vector<E> out;
  for (const auto& item : *it)
    if (item.is_string())
      if (auto k = records::enumFromWire<E>(item.get_ref<const std::string&>())) out.push_back(*k);
  return Set<E>(std::move(out));
}

List<std::string> renameEach(const List<std::string>& list, const std::function<std::string(const std::string&)>& fn) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& item : list) out.push_back(fn(item));
  return List<std::string>(std::move(out));
}

Map<std::string, std::string> renameValues(const Map<std::string, std::string>& map, const Renames& renames) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(map.size());
  for (const auto& [key, value] : map) out.emplace_back(key, renamePolicyServers(value, renames));
  return Map<std::string, std::string>(std::move(out));
}

// Percent-encodes what a fragment parameter may not hold as it is.
std::string encodeFragmentName(const std::string& name) {
  std::string out;
  for (char c : name) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case ' ':
        out += "%20";
        break;
      case ',':
        out += "%2C";
        break;
      case ';':
        out += "%3B";
        break;
      default:
        out += c;
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class E>
bool has(const Set<E>& set, E key) {
  return set.contains(key);
}

}  // namespace

// ---- provider options ----

Json ProxyProviderOptions::toConfigMap() const {
  Json out = Json::object();
  const ProviderHealthCheck check{.url = nonEmpty(healthCheck.url),
                                  .interval = healthCheck.interval,
                                  .timeout = healthCheck.timeout,
                                  .lazy = healthCheck.lazy,
                                  .expectedStatus = nonEmpty(healthCheck.expectedStatus)};
  if (!(check == ProviderHealthCheck{})) {
    Json h = Json::object();
    h["enable"] = true;
    h["url"] = check.url ? *check.url : std::string(kDefaultTestUrl);
    if (check.interval) h["interval"] = *check.interval;
    if (check.timeout) h["timeout"] = *check.timeout;
    if (check.lazy) h["lazy"] = *check.lazy;
    if (check.expectedStatus) h["expected-status"] = *check.expectedStatus;
    out["health-check"] = std::move(h);
  }
  if (filter) out["filter"] = *filter;
  if (excludeFilter) out["exclude-filter"] = *excludeFilter;
  const ProviderOverride o{.additionalPrefix = nonEmpty(proxyOverride.additionalPrefix),
                           .additionalSuffix = nonEmpty(proxyOverride.additionalSuffix),
                           .udp = proxyOverride.udp,
                           .skipCertVerify = proxyOverride.skipCertVerify,
                           .ipVersion = proxyOverride.ipVersion};
  if (!(o == ProviderOverride{})) {
    Json m = Json::object();
    if (o.additionalPrefix) m["additional-prefix"] = *o.additionalPrefix;
    if (o.additionalSuffix) m["additional-suffix"] = *o.additionalSuffix;
    if (o.udp) m["udp"] = *o.udp;
    if (o.skipCertVerify) m["skip-cert-verify"] = *o.skipCertVerify;
    if (o.ipVersion) m["ip-version"] = std::string(records::enumWireName(*o.ipVersion));
    out["override"] = std::move(m);
  }
  return out;
}

namespace detail {

namespace {
std::optional<std::string> ProxyProviderOptions::*filterField(MemberKind kind) {
  if (kind == MemberKind::filter) return &ProxyProviderOptions::filter;
  if (kind == MemberKind::excludeFilter) return &ProxyProviderOptions::excludeFilter;
  return nullptr;
}
}  // namespace

std::vector<std::string> membersOf(const ProxyProviderOptions& options, MemberKind kind) {
  const auto field = filterField(kind);
  return field ? splitPatterns(options.*field) : std::vector<std::string>{};
}

ProxyProviderOptions withMembers(const ProxyProviderOptions& options, MemberKind kind,
                                 const std::vector<std::string>& names) {
  ProxyProviderOptions copy = options;
  if (const auto field = filterField(kind)) copy.*field = joinPatterns(names);
  return copy;
}

}  // namespace detail

// ---- the overrides ----

Json ProfileOverrides::toJson() const { return records::recordToJson(*this); }

ProfileOverrides ProfileOverrides::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  ProfileOverrides o;
  o.dns = section<Dns>(json, "dns", "dns config");
  o.ntp = section<Ntp>(json, "ntp", "ntp config");
  o.sniffer = section<Sniffer>(json, "sniffer", "sniffer config");
  o.tun = section<ProfileTun>(json, "tun", "tun override");
  o.dnsOverrideKeys = keys<DnsOverrideKey>(json, "dns-override-keys");
  o.ntpOverrideKeys = keys<NtpOverrideKey>(json, "ntp-override-keys");
  o.snifferOverrideKeys = keys<SnifferOverrideKey>(json, "sniffer-override-keys");
  o.tunOverrideKeys = keys<TunOverrideKey>(json, "tun-override-keys");
  if (auto it = json.find("proxy-providers"); it != json.end() && !it->is_null()) {
    if (!it->is_object()) records::throwWrongType(*it, "Map", "proxy-providers");
    std::vector<std::pair<std::string, ProxyProviderOptions>> providers;
    for (auto e = it->begin(); e != it->end(); ++e) {
      try {
        providers.emplace_back(e.key(), ProxyProviderOptions::fromJson(e.value()));
      } catch (const records::DecodeError& error) {
        throw error.within(e.key()).within("proxy-providers");
      }
    }
    o.proxyProviders = Map<std::string, ProxyProviderOptions>(std::move(providers));
  }
  return o;
}

bool ProfileOverrides::isDefault() const { return *this == ProfileOverrides{}; }

ProfileOverrides ProfileOverrides::fromPatch(const PatchClashConfig& patch) {
  static const Set<DnsOverrideKey> kApplied = {
      DnsOverrideKey::listen,           DnsOverrideKey::ipv6,          DnsOverrideKey::preferH3,
      DnsOverrideKey::enhancedMode,     DnsOverrideKey::fakeIpFilter,  DnsOverrideKey::fakeIpFilterMode,
      DnsOverrideKey::defaultNameserver, DnsOverrideKey::nameserver,   DnsOverrideKey::fallback,
      DnsOverrideKey::proxyServerNameserver, DnsOverrideKey::directNameserver};
  std::vector<DnsOverrideKey> dnsKeys;
  for (DnsOverrideKey k : patch.dnsOverrideKeys)
    if (kApplied.contains(k)) dnsKeys.push_back(k);
  ProfileOverrides o;
  o.dns = patch.dns;
  o.dnsOverrideKeys = Set<DnsOverrideKey>(std::move(dnsKeys));
  o.tun = patch.tunOverride;
  o.tunOverrideKeys = patch.tunOverrideKeys;
  return o;
}

ProfileOverrides ProfileOverrides::withPatchTun(const PatchClashConfig& patch) const {
  Json merged = patch.tunOverride.toJson();
  const Json own = tun.toJson();
  for (TunOverrideKey k : tunOverrideKeys) {
    const std::string key(wireKey(k));
    merged[key] = own.at(key);
  }
  std::vector<TunOverrideKey> keyList = patch.tunOverrideKeys.toVector();
  for (TunOverrideKey k : tunOverrideKeys)
    if (!patch.tunOverrideKeys.contains(k)) keyList.push_back(k);
  ProfileOverrides o = *this;
  o.tun = ProfileTun::fromJson(merged);
  o.tunOverrideKeys = Set<TunOverrideKey>(std::move(keyList));
  return o;
}

bool ProfileOverrides::dnsEnabled() const { return has(dnsOverrideKeys, DnsOverrideKey::enable) ? dns.enable : true; }
bool ProfileOverrides::ntpEnabled() const { return has(ntpOverrideKeys, NtpOverrideKey::enable) && ntp.enable; }
bool ProfileOverrides::snifferEnabled() const {
  return has(snifferOverrideKeys, SnifferOverrideKey::enable) && sniffer.enable;
}

Set<std::string> ProfileOverrides::ruleSetReferences() const {
  std::vector<std::string> names;
  auto addAll = [&](const List<std::string>& more) { names.insert(names.end(), more.begin(), more.end()); };
  const bool ruleMode = has(dnsOverrideKeys, DnsOverrideKey::fakeIpFilterMode) &&
                        dns.fakeIpFilterMode == FakeIpFilterMode::rule;
  const std::pair<DnsOverrideKey, const Map<std::string, std::string>*> policies[] = {
      {DnsOverrideKey::nameserverPolicy, &dns.nameserverPolicy},
      {DnsOverrideKey::proxyServerNameserverPolicy, &dns.proxyServerNameserverPolicy}};
  for (const auto& [key, policy] : policies) {
    if (!has(dnsOverrideKeys, key)) continue;
    for (const auto& entry : *policy) addAll(ruleSetNamesIn(entry.first, true));
  }
  if (has(dnsOverrideKeys, DnsOverrideKey::fakeIpFilter)) {
    for (const auto& entry : dns.fakeIpFilter) {
      if (ruleMode) addAll(Rule::parse(entry, 0).ruleSetReferences());
      else addAll(ruleSetNamesIn(entry));
    }
  }
  const std::pair<SnifferOverrideKey, const List<std::string>*> lists[] = {
      {SnifferOverrideKey::forceDomain, &sniffer.forceDomain},
      {SnifferOverrideKey::skipDomain, &sniffer.skipDomain},
      {SnifferOverrideKey::skipSrcAddress, &sniffer.skipSrcAddress},
      {SnifferOverrideKey::skipDstAddress, &sniffer.skipDstAddress}};
  for (const auto& [key, list] : lists) {
    if (!has(snifferOverrideKeys, key)) continue;
    for (const auto& entry : *list) addAll(ruleSetNamesIn(entry));
  }
  return Set<std::string>(std::move(names));
}

Set<std::string> ProfileOverrides::dnsProxyReferences() const {
  std::vector<std::string> names;
  auto addAll = [&](const List<std::string>& more) { names.insert(names.end(), more.begin(), more.end()); };
  const std::pair<DnsOverrideKey, const List<std::string>*> servers[] = {
      {DnsOverrideKey::defaultNameserver, &dns.defaultNameserver},
      {DnsOverrideKey::nameserver, &dns.nameserver},
      {DnsOverrideKey::fallback, &dns.fallback},
      {DnsOverrideKey::proxyServerNameserver, &dns.proxyServerNameserver},
      {DnsOverrideKey::directNameserver, &dns.directNameserver}};
  for (const auto& [key, list] : servers) {
    if (!has(dnsOverrideKeys, key)) continue;
    for (const auto& server : *list) addAll(nameserverProxyNames(server));
  }
  const std::pair<DnsOverrideKey, const Map<std::string, std::string>*> policies[] = {
      {DnsOverrideKey::nameserverPolicy, &dns.nameserverPolicy},
      {DnsOverrideKey::proxyServerNameserverPolicy, &dns.proxyServerNameserverPolicy}};
  for (const auto& [key, policy] : policies) {
    if (!has(dnsOverrideKeys, key)) continue;
    for (const auto& entry : *policy)
      for (const auto& server : policyServers(entry.second)) addAll(nameserverProxyNames(server));
  }
  return Set<std::string>(std::move(names));
}

std::optional<std::string> ProfileOverrides::ntpDialerProxy() const {
  if (!has(ntpOverrideKeys, NtpOverrideKey::dialerProxy) || ntp.dialerProxy.empty()) return std::nullopt;
  return ntp.dialerProxy;
}

ProfileOverrides ProfileOverrides::renameProxyProviders(const Renames& renames) const {
  std::vector<std::pair<std::string, ProxyProviderOptions>> entries;
  entries.reserve(proxyProviders.size());
  for (const auto& [name, options] : proxyProviders) entries.emplace_back(renamed(renames, name), options);
  ProfileOverrides o = *this;
  o.proxyProviders = Map<std::string, ProxyProviderOptions>(std::move(entries));
  return o;
}

ProfileOverrides ProfileOverrides::renameRuleSets(const Renames& renames) const {
  ProfileOverrides o = *this;
  o.dns.nameserverPolicy = renameRuleSetKeys(dns.nameserverPolicy, renames);
  o.dns.proxyServerNameserverPolicy = renameRuleSetKeys(dns.proxyServerNameserverPolicy, renames);
  o.dns.fakeIpFilter = renameEach(dns.fakeIpFilter, [&](const std::string& entry) {
    std::string e = renameRuleSetsInEntry(entry, renames);
    e = detail::renameLeadingRuleSet(e, renames);
    return detail::renameNestedRuleSets(e, renames);
  });
  auto inEntry = [&](const std::string& entry) { return renameRuleSetsInEntry(entry, renames); };
  o.sniffer.forceDomain = renameEach(sniffer.forceDomain, inEntry);
  o.sniffer.skipDomain = renameEach(sniffer.skipDomain, inEntry);
  o.sniffer.skipSrcAddress = renameEach(sniffer.skipSrcAddress, inEntry);
  o.sniffer.skipDstAddress = renameEach(sniffer.skipDstAddress, inEntry);
  return o;
}

ProfileOverrides ProfileOverrides::renameProxies(const Renames& renames) const {
  ProfileOverrides o = *this;
  auto server = [&](const std::string& s) { return renameProxiesInNameserver(s, renames); };
  o.dns.defaultNameserver = renameEach(dns.defaultNameserver, server);
  o.dns.nameserver = renameEach(dns.nameserver, server);
  o.dns.fallback = renameEach(dns.fallback, server);
  o.dns.proxyServerNameserver = renameEach(dns.proxyServerNameserver, server);
  o.dns.directNameserver = renameEach(dns.directNameserver, server);
  o.dns.nameserverPolicy = renameValues(dns.nameserverPolicy, renames);
  o.dns.proxyServerNameserverPolicy = renameValues(dns.proxyServerNameserverPolicy, renames);
  o.ntp.dialerProxy = renamed(renames, ntp.dialerProxy);
  return o;
}

// ---- DNS server entries ----

std::vector<std::string> policyServers(const std::string& value) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : value) {
    if (c == ',' || c == ' ' || c == ';') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  if (parts.size() < 2) return {value};
  return parts;
}

std::optional<std::pair<std::size_t, std::size_t>> meshHostSpan(std::string_view text) {
  const std::size_t i = text.find("://");
  if (i == std::string_view::npos || i == 0) return std::nullopt;
  const std::string scheme = detail::lowerAscii(text.substr(0, i));
  if (scheme != "ts" && scheme != "tailscale" && scheme != "et" && scheme != "easytier") return std::nullopt;
  const std::size_t start = i + 3;
  std::size_t end = text.find_first_of("/?", start);
  if (end == std::string_view::npos) end = text.size();
  return std::pair{start, end};
}

List<std::string> nameserverProxyNames(const std::string& server) {
  const std::size_t hash = server.find('#');
  const std::string_view base = std::string_view(server).substr(0, hash);
  std::optional<std::string> fragmentProxy;
  if (hash != std::string::npos) {
    const std::string fragment = detail::safeDecode(std::string_view(server).substr(hash + 1));
    for (std::string_view part : detail::splitAt(fragment, '&'))
      if (part.find('=') == std::string_view::npos) fragmentProxy = std::string(part);
  }
  std::vector<std::string> names;
  if (auto span = meshHostSpan(base); span && span->first < span->second)
    names.push_back(detail::safeDecode(base.substr(span->first, span->second - span->first)));
  if (fragmentProxy && !fragmentProxy->empty()) names.push_back(std::move(*fragmentProxy));
  return List<std::string>(std::move(names));
}

std::string renameProxiesInNameserver(const std::string& server, const Renames& renames) {
  const std::size_t hash = server.find('#');
  std::string base = server.substr(0, hash);
  if (auto span = meshHostSpan(base)) {
    const std::string host = detail::safeDecode(std::string_view(base).substr(span->first, span->second - span->first));
    if (const std::string* to = renames.find(host)) base.replace(span->first, span->second - span->first, *to);
  }
  if (hash == std::string::npos) return base;
  std::vector<std::string> parts;
  for (std::string_view part : detail::splitAt(std::string_view(server).substr(hash + 1), '&')) {
    if (part.find('=') == std::string_view::npos) {
      if (const std::string* to = renames.find(detail::safeDecode(part))) {
        parts.push_back(encodeFragmentName(*to));
        continue;
      }
    }
    parts.emplace_back(part);
  }
  return base + "#" + detail::joined(parts, "&");
}

std::string renamePolicyServers(const std::string& value, const Renames& renames) {
  const std::vector<std::string> servers = policyServers(value);
  std::vector<std::string> rewritten;
  rewritten.reserve(servers.size());
  bool changed = false;
  for (const auto& s : servers) {
    rewritten.push_back(renameProxiesInNameserver(s, renames));
    changed = changed || rewritten.back() != s;
  }
  if (!changed) return value;
  return detail::joined(rewritten, ", ");
}

// ---- helpers of the profile import ----

std::optional<Json> asJsonMap(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  return value;
}

Renames changedRenames(const Renames& renames) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [from, to] : renames)
    if (from != to) out.emplace_back(from, to);
  return Renames(std::move(out));
}

namespace detail {

Json selectOverrideKeys(const Json& source, const std::vector<std::string_view>& wireKeys,
                        const FieldNormalizer& normalizeField) {
  std::vector<std::string_view> parents;
  for (std::string_view w : wireKeys) {
    const std::size_t dot = w.find('.');
    if (dot == std::string_view::npos) continue;
    const std::string_view parent = w.substr(0, dot);
    if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
  }
  auto named = [&](std::string_view key) { return std::find(wireKeys.begin(), wireKeys.end(), key) != wireKeys.end(); };
  Json out = Json::object();
  if (!source.is_object()) return out;
  for (const auto& [key, value] : source.items()) {
    const bool isParent = std::find(parents.begin(), parents.end(), key) != parents.end();
    if (!isParent) {
      if (named(key)) out[key] = value;
      continue;
    }
    if (!value.is_object()) continue;
    Json inner = Json::object();
    for (const auto& [field, fieldValue] : value.items()) {
      std::optional<std::string> normalized = normalizeField ? normalizeField(field) : std::nullopt;
      if (named(key + "." + (normalized ? *normalized : field))) inner[field] = fieldValue;
    }
    out[key] = std::move(inner);
  }
  return out;
}

std::string safeDecode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::string(text);
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::string(text);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!isValidUtf8(out)) return std::string(text);
  return out;
}

}  // namespace detail

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ProfileOverrides)
