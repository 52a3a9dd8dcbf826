#include "korvel_app/models/core_sections.h"

#include <algorithm>
#include <unordered_set>

#include "korvel_app/models/format_error.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::models {

namespace {

bool isEmptyValue(const Json& v) {
  return (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_array() && v.empty()) ||
         (v.is_object() && v.empty());
}

}  // namespace

namespace detail {

Json pickOverrideValues(const Json& source, const std::vector<PickKey>& chosen) {
  Json out = Json::object();
  for (const auto& key : chosen) {
    const std::size_t dot = key.wireKey.find('.');
    Json value;
    if (dot == std::string_view::npos) {
      const std::string name(key.wireKey);
      if (auto it = source.find(name); it != source.end()) value = *it;
    } else {
      const std::string parent(key.wireKey.substr(0, dot));
      const std::string leaf(key.wireKey.substr(dot + 1));
      if (auto p = source.find(parent); p != source.end() && p->is_object())
        if (auto it = p->find(leaf); it != p->end()) value = *it;
    }
    if (isEmptyValue(value) && !key.keepEmpty) continue;
    if (dot == std::string_view::npos) {
      out[std::string(key.wireKey)] = std::move(value);
    } else {
      Json& parent = out[std::string(key.wireKey.substr(0, dot))];
      if (!parent.is_object()) parent = Json::object();
      parent[std::string(key.wireKey.substr(dot + 1))] = std::move(value);
    }
  }
  return out;
}

std::optional<std::vector<std::size_t>> normalizeOverrideSection(const std::vector<std::string_view>& wireKeys,
                                                                 std::string_view label, Json& base,
                                                                 std::string_view text,
                                                                 const FieldNormalizer& normalizeField) {
  const Json document = readYaml(text);
  if (document.is_null()) return std::nullopt;
  if (!document.is_object()) throw FormatError("The override must be a map of " + std::string(label) + " keys");

  std::vector<std::string> parents;
  for (std::string_view w : wireKeys) {
    const std::size_t dot = w.find('.');
    if (dot == std::string_view::npos) continue;
    std::string parent(w.substr(0, dot));
    if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(std::move(parent));
  }
  Json working = Json::object();
  for (const auto& parent : parents) {
    auto it = base.find(parent);
    working[parent] = it != base.end() && it->is_object() ? *it : Json::object();
  }

  std::vector<std::size_t> touched;
  auto take = [&](const std::string& path, const Json& value) {
    auto it = std::find(wireKeys.begin(), wireKeys.end(), path);
    if (it == wireKeys.end()) throw FormatError("Unknown " + std::string(label) + " key: " + path);
    const auto index = static_cast<std::size_t>(it - wireKeys.begin());
    if (std::find(touched.begin(), touched.end(), index) == touched.end()) touched.push_back(index);
    const std::size_t dot = it->find('.');
    if (dot == std::string_view::npos) base[path] = value;
    else working[std::string(it->substr(0, dot))][std::string(it->substr(dot + 1))] = value;
  };
  for (const auto& [key, value] : document.items()) {
    if (std::find(parents.begin(), parents.end(), key) == parents.end()) {
      take(key, value);
      continue;
    }
    if (!value.is_object()) throw FormatError(key + " must be a map");
    for (const auto& [field, fieldValue] : value.items()) {
      std::optional<std::string> normalized = normalizeField ? normalizeField(field) : std::nullopt;
      take(key + "." + (normalized ? *normalized : field), fieldValue);
    }
  }
  for (const auto& parent : parents) base[parent] = working[parent];
  return touched;
}

}  // namespace detail

Json overrideMap(const Dns& dns, const Set<DnsOverrideKey>& keys, bool keepEmpty) {
  Set<DnsOverrideKey> keep;
  if (keepEmpty) {
    std::vector<DnsOverrideKey> kept;
    for (DnsOverrideKey k : keys)
      if (k != DnsOverrideKey::nameserver) kept.push_back(k);
    keep = Set<DnsOverrideKey>(std::move(kept));
  }
  return pickOverrideValues(dns.toCoreMap(), keys, keep);
}

Json overrideMap(const Ntp& ntp, const Set<NtpOverrideKey>& keys) { return pickOverrideValues(ntp.toJson(), keys); }

Json overrideMap(const Sniffer& sniffer, const Set<SnifferOverrideKey>& keys) {
  return pickOverrideValues(sniffer.toCoreMap(), keys);
}

Json overrideMap(const ProfileTun& tun, const Set<TunOverrideKey>& keys) {
  return pickOverrideValues(tun.toJson(), keys);
}

Json generalOverridesJson(const PatchClashConfig& patch) {
  const Json all = patch.toJson();
  Json section = Json::object();
  for (const auto key : records::enumValues<GeneralOverrideKey>()) {
    if (key == GeneralOverrideKey::testUrl || !patch.generalOverrideKeys.contains(key)) continue;
    const std::string name(records::enumWireName(key));
    const auto it = all.find(name);
    if (it == all.end()) continue;
    if (!isEmptyValue(*it)) section[name] = *it;
  }
  return section;
}

Map<std::string, std::string> geoXUrlToJson(const Map<GeoResource, std::string>& urls) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(urls.size());
  for (const auto& [resource, url] : urls) entries.emplace_back(std::string(records::enumWireName(resource)), url);
  return Map<std::string, std::string>(std::move(entries));
}

Json mergeDnsOverrides(const Json& profileDns, const Json& overrides) {
  Json out = profileDns.is_object() ? profileDns : Json::object();
  for (const auto& [key, value] : overrides.items()) {
    Json& current = out[key];
    if (key == "fallback-filter" && current.is_object() && value.is_object()) {
      for (const auto& [k, v] : value.items()) current[k] = v;
    } else {
      current = value;
    }
  }
  return out;
}

Json profileSniffMap(const Json& profileSniffer) {
  if (!profileSniffer.is_object()) return Json::object();
  if (auto sniff = profileSniffer.find("sniff"); sniff != profileSniffer.end() && sniff->is_object() && !sniff->empty())
    return *sniff;
  auto sniffing = profileSniffer.find("sniffing");
  if (sniffing == profileSniffer.end() || !sniffing->is_array()) return Json::object();
  Json entry = Json::object();
  if (auto ports = profileSniffer.find("port-whitelist"); ports != profileSniffer.end() && ports->is_array())
    entry["ports"] = *ports;
  Json out = Json::object();
  for (const auto& protocol : *sniffing) out[detail::upperAscii(plainText(protocol))] = entry;
  return out;
}

Json mergeSnifferOverrides(const Json& profileSniffer, const Json& overrides) {
  Json out = profileSniffer.is_object() ? profileSniffer : Json::object();
  for (const auto& [key, value] : overrides.items()) {
    if (key != "sniff" || !value.is_object()) {
      out[key] = value;
      continue;
    }
    std::unordered_set<std::string> named;
    for (const auto& [protocol, settings] : value.items()) named.insert(detail::upperAscii(protocol));
    Json sniff = Json::object();
    const Json own = profileSniffMap(profileSniffer);
    for (const auto& [protocol, settings] : own.items())
      if (!named.contains(detail::upperAscii(protocol))) sniff[protocol] = settings;
    for (const auto& [protocol, settings] : value.items()) sniff[protocol] = settings;
    out[key] = std::move(sniff);
  }
  return out;
}

std::pair<MitmRules, List<std::string>> collectMitmRules(const List<std::string>& hostnames,
                                                         const std::vector<MitmModuleContent>& modules) {
  MitmRules rules;
  std::vector<std::string> hosts = hostnames.toVector();
  for (const auto& m : modules) hosts.insert(hosts.end(), m.insertedHostnames.begin(), m.insertedHostnames.end());
  for (const auto& m : modules) hosts.insert(hosts.end(), m.hostnames.begin(), m.hostnames.end());
  rules.hostname = List<std::string>(std::move(hosts));
  auto gather = [&](List<std::string> MitmModuleContent::*list) {
    std::vector<std::string> out;
    for (const auto& m : modules) out.insert(out.end(), (m.*list).begin(), (m.*list).end());
    return List<std::string>(std::move(out));
  };
  rules.urlRewrite = gather(&MitmModuleContent::urlRewrites);
  rules.headerRewrite = gather(&MitmModuleContent::headerRewrites);
  rules.bodyRewrite = gather(&MitmModuleContent::bodyRewrites);
  rules.mapLocal = gather(&MitmModuleContent::mapLocals);
  rules.script = gather(&MitmModuleContent::scripts);
  return {std::move(rules), gather(&MitmModuleContent::rules)};
}

Json buildMitmConfig(const Mitm& mitm, const MitmRules& rules) {
  Json out = mitm.toJson();
  for (const char* key : {"hostname", "decrypt-untrusted", "trusted-fingerprint", "capture", "capture-entries"})
    out.erase(key);
  const Json lists = rules.toJson();
  for (const auto& [key, value] : lists.items()) out[key] = value;
  const bool fingerprint = mitm.trustedFingerprint.has_value();
  out["decrypt-tls"] = mitm.decryptUntrusted || fingerprint;
  out["ca-fingerprint"] = mitm.decryptUntrusted ? std::string() : mitm.trustedFingerprint.value_or(std::string());
  out["limits"] = Json{{"max-body-size", 4194304},
                       {"body-buffer", 33554432},
                       {"certificate-cache", 1024},
                       {"script-concurrency", 4},
                       {"script-memory", 268435456},
                       {"capture-entries", mitm.captureEntries.value_or(2000)},
                       {"capture-bytes", 67108864}};
  return out;
}

std::pair<Set<SnifferOverrideKey>, Sniffer> normalizeOverrides(const Sniffer& sniffer, std::string_view text) {
  Json base = sniffer.toCoreMap();
  auto keys = normalizeOverrideSection<SnifferOverrideKey>(
      "sniffer", base, text, [](std::string_view field) -> std::optional<std::string> { return detail::upperAscii(field); });
  if (!keys) return {{}, sniffer};
  return {*keys, Sniffer::fromJson(base)};
}

std::pair<Set<DnsOverrideKey>, Dns> normalizeOverrides(const Dns& dns, std::string_view text) {
  Json base = dns.toCoreMap();
  auto keys = normalizeOverrideSection<DnsOverrideKey>("DNS", base, text);
  if (!keys) return {{}, dns};
  for (const char* policy : {"nameserver-policy", "proxy-server-nameserver-policy"}) {
    auto it = base.find(policy);
    if (it == base.end() || !it->is_object()) continue;
    for (auto& [key, value] : it->items()) {
      if (!value.is_array()) {
        value = plainText(value);
        continue;
      }
      std::string joined;
      for (const auto& server : value) joined += (joined.empty() ? "" : ", ") + plainText(server);
      value = joined;
    }
  }
  return {*keys, Dns::fromJson(base)};
}

std::pair<Set<NtpOverrideKey>, Ntp> normalizeOverrides(const Ntp& ntp, std::string_view text) {
  Json base = ntp.toJson();
  auto keys = normalizeOverrideSection<NtpOverrideKey>("NTP", base, text);
  if (!keys) return {{}, ntp};
  return {*keys, Ntp::fromJson(base)};
}

}  // namespace korvel::models
