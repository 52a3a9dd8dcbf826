// The configuration document of one profile: the base configuration with the user's patch
// written over it step by step. The working map keeps insertion order and the YAML writer
// emits keys in map order, so the order of the steps fixes the document's bytes and with
// them its checksum: keep it.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/common/cidr.h"
#include "korvel_app/common/profile_files.h"
#include "korvel_app/common/task.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/state.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::common::detail {

namespace {

namespace fs = std::filesystem;
using models::FormatError;
using models::MakeRealProfileState;

// The entry under `key` when it is a map.
Json* mapEntry(Json& config, std::string_view key) {
  auto it = config.find(key);
  return it != config.end() && it->is_object() ? &*it : nullptr;
}

Json mapOrEmpty(const Json& config, std::string_view key) {
  auto it = config.find(key);
  return it != config.end() && it->is_object() ? *it : Json::object();
}

bool missingOrNull(const Json& config, std::string_view key) {
  auto it = config.find(key);
  return it == config.end() || it->is_null();
}

void writeOver(Json& target, const Json& entries) {
  for (const auto& [key, value] : entries.items()) target[key] = value;
}

bool isMatchTarget(const std::optional<std::string>& target) {
  if (!target || target->size() != 5) return false;
  std::string upper = *target;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "MATCH";
}

// ---- providers ----

std::string getProvidersFilePathInner(const MakeRealProfileState& state, std::string_view kind,
                                      std::string_view source) {
  return (fs::path(state.profilesPath) / "providers" / std::to_string(state.profileId) / kind / models::md5Hex(source))
      .string();
}

// Every provider that downloads a file gets a path of this profile's own; a file under the
// older name (the URL's digest alone) moves there once.
void confineProviders(Json& config, const MakeRealProfileState& state, std::string_view section,
                      std::string_view kind) {
  Json* providers = mapEntry(config, section);
  if (!providers) return;
  for (auto& [name, provider] : providers->items()) {
    if (!provider.is_object()) continue;
    if (auto type = provider.find("type"); type != provider.end() && type->is_string() && *type == "inline") continue;
    const auto url = provider.find("url");
    const bool hasUrl = url != provider.end() && url->is_string() && !url->get_ref<const std::string&>().empty();
    std::string path;
    if (hasUrl) {
      const auto& link = url->get_ref<const std::string&>();
      path = getProvidersFilePathInner(state, kind, name + "@" + link);
      try {
        relocateProviderFile(getProvidersFilePathInner(state, kind, link), path);
      } catch (...) {
        // The core downloads the file again.
      }
    } else {
      path = getProvidersFilePathInner(state, kind, std::string(section) + "/" + name);
    }
    provider["path"] = std::move(path);
  }
}

// Injected providers come first; a profile's own provider of the same name wins.
void injectUnconfinedProviders(Json& config, std::string_view section, const Map<std::string, AnyValue>& providers) {
  if (providers.empty()) return;
  Json merged = Json::object();
  for (const auto& [name, provider] : providers) merged[name] = provider.json();
  if (const Json* own = mapEntry(config, section)) writeOver(merged, *own);
  config[std::string(section)] = std::move(merged);
}

// ---- rules ----

// The base's rule lines, taken out of the map (its "rules" key keeps its place).
Json takeBaseRuleLines(Json& config) {
  auto it = config.find("rules");
  if (it == config.end() || it->is_null()) return Json::array();
  if (!it->is_array()) throw FormatError("The configuration's \"rules\" is not a list");
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (!(*it)[i].is_string())
      throw FormatError("Rule " + std::to_string(i + 1) + " of the configuration is not a text");
  }
  return std::exchange(*it, Json());
}

// The rule lines: the inspection modules' first, then the replacing rules of a custom
// profile, or the added rules followed by the base's.
Json ruleLines(const MakeRealProfileState& state, Json& config, const List<std::string>& moduleLines) {
  Json lines = Json::array();
  for (const auto& line : moduleLines) lines.push_back(line);
  if (!state.rules.empty()) {
    for (const auto& rule : state.rules) lines.push_back(rule.value());
    return lines;
  }
  Json base = takeBaseRuleLines(config);
  if (state.addedRules.empty() && lines.empty()) return base;

  bool placeholder = false;
  for (const auto& rule : state.addedRules) placeholder = placeholder || isMatchTarget(rule.ruleTarget);
  std::optional<std::string> substitute;
  if (auto target = firstNonBlank(state.matchTarget); !target.empty()) substitute = std::move(target);
  if (!substitute && placeholder) substitute = models::matchTargetOf(base.get<std::vector<std::string>>());

  for (const auto& rule : state.addedRules) {
    const bool replaced = substitute && isMatchTarget(rule.ruleTarget);
    lines.push_back(replaced ? rule.with(&models::Rule::ruleTarget, substitute).value() : rule.value());
  }
  for (auto& line : base) lines.push_back(std::move(line));
  return lines;
}

// ---- sections ----

Json tunSection(const MakeRealProfileState& state, const Json& config) {
  Json tun = mapOrEmpty(config, "tun");
  tun["dns-hijack"] = Json::array({"any:53"});
  writeOver(tun, models::overrideMap(state.overrides.tun, state.overrides.tunOverrideKeys));
  writeOver(tun, state.realPatchConfig.tun.toPatchMap());
  tun["auto-detect-interface"] = true;
  if (state.bypassPrivateRoute) {
    auto current = tun.find("route-exclude-address");
    Json excluded = current != tun.end() && current->is_array() ? *current : Json::array();
    for (const auto range : kReservedRanges) excluded.push_back(std::string(range));
    tun["route-exclude-address"] = std::move(excluded);
  }
  return tun;
}

// Protocol ports given as numbers become texts, as the core reads them.
void portsToText(Json& config) {
  Json* sniffer = mapEntry(config, "sniffer");
  if (!sniffer) return;
  Json* sniff = mapEntry(*sniffer, "sniff");
  if (!sniff) return;
  for (auto& [protocol, settings] : sniff->items()) {
    if (!settings.is_object()) continue;
    auto ports = settings.find("ports");
    if (ports == settings.end() || !ports->is_array()) continue;
    Json texts = Json::array();
    for (const auto& port : *ports) texts.push_back(models::plainText(port));
    *ports = std::move(texts);
  }
}

Json dnsSection(const MakeRealProfileState& state, const Json& config) {
  using models::DnsOverrideKey;
  Json dns = mapOrEmpty(config, "dns");
  if (auto enable = dns.find("enable"); enable == dns.end() || *enable != true) {
    static const Set<DnsOverrideKey> kFallbackKeys = {DnsOverrideKey::enable, DnsOverrideKey::enhancedMode,
                                                      DnsOverrideKey::nameserver};
    dns = models::mergeDnsOverrides(dns, models::overrideMap(models::fallbackDns(), kFallbackKeys));
  }
  return models::mergeDnsOverrides(
      dns, models::overrideMap(state.overrides.dns, state.overrides.dnsOverrideKeys, state.keepEmptyDnsOverrides));
}

void appendSystemDns(Json& config) {
  constexpr std::string_view kSystem = "system://";
  Json& dns = config["dns"];
  Json servers = Json::array();
  if (auto current = dns.find("nameserver"); current != dns.end() && !current->is_null()) {
    if (!current->is_array()) throw FormatError("The configuration's DNS \"nameserver\" is not a list");
    servers = *current;
  }
  for (const auto& server : servers) {
    if (!server.is_string()) throw FormatError("A DNS nameserver of the configuration is not a text");
    if (server.get_ref<const std::string&>() == kSystem) return;
  }
  servers.push_back(std::string(kSystem));
  dns["nameserver"] = std::move(servers);
}

void hosts(Json& config, const Map<std::string, std::string>& entries) {
  if (missingOrNull(config, "hosts")) config["hosts"] = Json::object();
  if (entries.empty()) return;
  Json* map = mapEntry(config, "hosts");
  if (!map) throw FormatError("The configuration's \"hosts\" is not a map");
  for (const auto& [host, value] : entries) {
    // The same splitting as a DNS policy value: runs of ",", " " and ";".
    const auto parts = models::policyServers(value);
    (*map)[host] = parts.size() >= 2 ? Json(parts) : Json(value);
  }
}

void safeMode(Json& config) {
  const Json off = Json{{"enable", false}};
  config["listeners"] = Json::array();
  config["tunnels"] = Json::array();
  config["ss-config"] = "";
  config["vmess-config"] = "";
  config["tuic-server"] = off;
  config["iptables"] = off;
  config["dns"]["listen"] = "";
  if (Json* ntp = mapEntry(config, "ntp")) (*ntp)["write-to-system"] = false;
}

}  // namespace

Json buildRealConfig(const MakeRealProfileState& state) {
  const auto& patch = state.realPatchConfig;
  const auto& overrides = state.overrides;

  Json config = Json::object();
  for (const auto& [key, value] : state.rawConfig) config[key] = value.json();

  const bool controller = !state.safeMode && !patch.secret.empty();
  config["external-controller"] = controller ? std::string(records::enumWireName(patch.externalController)) : "";
  config["secret"] = patch.secret.reveal();
  config["external-controller-tls"] = "";
  config["external-controller-unix"] = "";
  config["external-controller-pipe"] = "";

  // An interface name with a blank would break the core's firewall rules.
  if (const Json* iptables = mapEntry(config, "iptables")) {
    auto inbound = iptables->find("inbound-interface");
    if (inbound != iptables->end() && inbound->is_string() &&
        inbound->get_ref<const std::string&>().find(' ') != std::string::npos) {
      config["iptables"] = Json{{"enable", false}};
    }
  }

  config["external-ui"] = "";
  switch (patch.interfaceNameMode) {
    case models::InterfaceNameMode::custom: config["interface-name"] = patch.interfaceName; break;
    case models::InterfaceNameMode::clear: config["interface-name"] = ""; break;
    case models::InterfaceNameMode::follow: break;
  }
  config["external-ui-url"] = "";
  writeOver(config, models::generalOverridesJson(patch));
  config["log-level"] = records::enumName(patch.logLevel);
  // Only reserve the places of a base without them; the values come below.
  config["port"] = 0;
  config["socks-port"] = 0;
  config["keep-alive-interval"] = patch.keepAliveInterval;
  config["keep-alive-idle"] = patch.keepAliveIdle;
  config["disable-keep-alive"] = patch.disableKeepAlive;
  config["routing-mark"] = patch.routingMark;
  config["mixed-port"] = patch.mixedPort;
  config["port"] = patch.port;
  config["socks-port"] = patch.socksPort;
  config["redir-port"] = patch.redirPort;
  config["tproxy-port"] = patch.tproxyPort;
  config["find-process-mode"] = records::enumName(patch.findProcessMode);
  config["allow-lan"] = patch.allowLan;
  Json authentication = Json::array();
  for (const auto& credential : state.authentication) authentication.push_back(credential.reveal());
  config["authentication"] = std::move(authentication);
  config["skip-auth-prefixes"] = Json::array();
  config["mode"] = records::enumName(patch.mode);
  config["tun"] = tunSection(state, config);
  config["geo-auto-update"] = patch.geoAutoUpdate;
  config["geo-update-interval"] = patch.geoUpdateInterval;

  if (Json sniffer = models::overrideMap(overrides.sniffer, overrides.snifferOverrideKeys); !sniffer.empty())
    config["sniffer"] = models::mergeSnifferOverrides(mapOrEmpty(config, "sniffer"), sniffer);
  portsToText(config);

  // No inspection module reaches the build in this version; their rule lines would lead.
  auto [mitmRules, moduleRuleLines] = models::collectMitmRules(patch.mitm.hostname, {});
  config["mitm"] = models::buildMitmConfig(patch.mitm, mitmRules);

  if (missingOrNull(config, "profile")) config["profile"] = Json::object();
  confineProviders(config, state, "proxy-providers", "proxies");
  confineProviders(config, state, "rule-providers", "rules");
  injectUnconfinedProviders(config, "proxy-providers", state.injectedProxyProviders);
  injectUnconfinedProviders(config, "rule-providers", state.injectedRuleProviders);

  Json* profile = mapEntry(config, "profile");
  if (!profile) throw FormatError("The configuration's \"profile\" is not a map");
  (*profile)["store-selected"] = false;

  Json geoXUrl = Json::object();
  for (const auto& [name, url] : models::geoXUrlToJson(patch.geoXUrl)) geoXUrl[name] = url;
  config["geox-url"] = std::move(geoXUrl);
  config["global-ua"] = patch.globalUa.value_or(state.defaultUA);
  hosts(config, patch.hosts);
  config["dns"] = dnsSection(state, config);

  if (Json ntp = models::overrideMap(overrides.ntp, overrides.ntpOverrideKeys); !ntp.empty()) {
    Json merged = mapOrEmpty(config, "ntp");
    writeOver(merged, ntp);
    config["ntp"] = std::move(merged);
  }
  if (state.appendSystemDns) appendSystemDns(config);
  if (state.safeMode) safeMode(config);

  Json rules = ruleLines(state, config, moduleRuleLines);
  if (!state.proxyGroups.empty()) {
    Json groups = Json::array();
    for (const auto& group : state.proxyGroups) groups.push_back(group.toConfigMap());
    config["proxy-groups"] = std::move(groups);
  }
  config["rules"] = std::move(rules);
  return config;
}

}  // namespace korvel::common::detail
