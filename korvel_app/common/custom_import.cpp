#include "korvel_app/common/custom_import.h"

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvel_app/common/text_helpers.h"
#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/base/describe_error.h"
#include "platform/base/strings.h"
#include "platform/records/json.h"

namespace korvel::common {

KORVEL_RECORD_IMPL(ImportSource)
KORVEL_RECORD_IMPL(ImportedProvider)
KORVEL_RECORD_IMPL(CustomImportContext)
KORVEL_RECORD_IMPL(CustomImportInput)
KORVEL_RECORD_IMPL(CustomProfileImport)

CustomImportException::CustomImportException(models::CustomImportIssue issue, std::string item, std::string message)
    : std::runtime_error("CustomImportException(" + std::string(records::enumName(issue)) + ", " + item + ", " +
                         message + ")"),
      _issue(issue),
      _item(std::move(item)),
      _message(std::move(message)) {}

namespace {

using models::CustomImportIssue;
using models::Renames;

constexpr std::array<std::string_view, 8> kDocumentKeys = {"proxies", "proxy-groups", "proxy-providers",
                                                           "rule-providers", "rules", "dns", "ntp", "sniffer"};

[[noreturn]] void failUnreadable(std::string message = {}) {
  throw CustomImportException(CustomImportIssue::unreadable, "", std::move(message));
}

// Runs one conversion; its failure fails the import naming the entry.
template <class F>
auto guarded(const std::string& entry, F&& convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const CustomImportException&) {
    throw;
  } catch (...) {
    throw CustomImportException(CustomImportIssue::entry, entry, describeError(std::current_exception()));
  }
}

// The text of a scalar as the document wrote it.
std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : models::plainText(value); }

std::string trimmedText(const Json& value) { return std::string(trimmed(textOf(value))); }

const Json* member(const Json& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

std::string memberText(const Json& map, std::string_view key) {
  const Json* value = member(map, key);
  return value && !value->is_null() ? textOf(*value) : std::string();
}

std::vector<Json> mapItems(const Json& document, std::string_view key) {
  std::vector<Json> items;
  const Json* list = member(document, key);
  if (!list || !list->is_array()) return items;
  for (const auto& item : *list)
    if (item.is_object()) items.push_back(item);
  return items;
}

// ---- proxies ----

// Comparable text of a definition: keys sorted, numbers written as text, and without the
// top-level "name" and "dialer-proxy". The depth is bounded by the reader's caps.
void canonicalText(const Json& value, std::string& out, bool top = false) {
  if (value.is_object()) {
    std::vector<const std::string*> keys;
    for (const auto& [key, _] : value.items()) {
      if (top && (key == "name" || key == "dialer-proxy")) continue;
      keys.push_back(&key);
    }
    std::sort(keys.begin(), keys.end(), [](const auto* a, const auto* b) { return *a < *b; });
    out += '{';
    for (const auto* key : keys) {
      out += Json(*key).dump();
      out += ':';
      canonicalText(value.at(*key), out);
      out += ',';
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (const auto& item : value) {
      canonicalText(item, out);
      out += ',';
    }
    out += ']';
  } else if (value.is_number()) {
    out += Json(models::plainText(value)).dump();
  } else {
    out += value.dump();
  }
}

std::string canonicalOf(const Json& definition) {
  std::string out;
  canonicalText(definition, out, true);
  return out;
}

// The key of a proxy's type that identify its account.
std::vector<std::string_view> credentialKeys(std::string_view type) {
  static const std::unordered_map<std::string_view, std::vector<std::string_view>> byType = [] {
    std::unordered_map<std::string_view, std::vector<std::string_view>> table;
    for (auto t : {"ss", "ssr", "trojan", "anytls", "hysteria2"}) table[t] = {"password"};
    for (auto t : {"vmess", "vless"}) table[t] = {"uuid"};
    table["tuic"] = {"uuid", "password"};
    table["hysteria"] = {"auth-str"};
    table["snell"] = {"psk"};
    table["sudoku"] = {"key"};
    for (auto t : {"wireguard", "masque"}) table[t] = {"private-key"};
    for (auto t : {"mieru", "socks5", "http", "ssh", "shadowquic", "trusttunnel", "gost-relay", "openvpn"})
      table[t] = {"username", "password"};
    return table;
  }();
  auto it = byType.find(type);
  return it == byType.end() ? std::vector<std::string_view>{} : it->second;
}

// A key of the map matched without regard to case.
const Json* memberIgnoringCase(const Json& map, std::string_view key) {
  if (const Json* exact = member(map, key)) return exact;
  if (!map.is_object()) return nullptr;
  const std::string lower = models::detail::lowerAscii(key);
  for (const auto& [k, value] : map.items())
    if (models::detail::lowerAscii(k) == lower) return &value;
  return nullptr;
}

// Name, type, server, port and the credentials; none without a server or credentials.
std::optional<std::string> identityOf(const Json& definition, const std::string& name) {
  const Json* server = member(definition, "server");
  const std::string type = memberText(definition, "type");
  const auto keys = credentialKeys(type);
  if (!server || server->is_null() || keys.empty()) return std::nullopt;
  std::string out = name + '\x1f' + type + '\x1f' + textOf(*server) + '\x1f' + memberText(definition, "port");
  for (auto key : keys) {
    const Json* value = memberIgnoringCase(definition, key);
    out += '\x1f';
    if (value && !value->is_null()) out += textOf(*value);
  }
  return out;
}

bool isUnnamed(std::string_view name) {
  if (name.empty()) return true;
  if (name.front() != '-' || name.size() < 2) return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name a proxy is shown with: its name, or for one that has none (or a bare "-<digits>"
// that link decoders give) its server, else its type.
std::string displayNameOf(const Json& definition) {
  const std::string name(trimmed(memberText(definition, "name")));
  if (!isUnnamed(name)) return name;
  if (const Json* server = member(definition, "server"); server && !server->is_null()) return textOf(*server);
  return memberText(definition, "type");
}

std::string counterSuffix(int n) { return n < 10 ? "-0" + std::to_string(n) : "-" + std::to_string(n); }

}  // namespace

MergedProxies mergeImportedProxies(const std::vector<Json>& proxies, const List<ProxyMap>& held,
                                   const Set<std::string>& heldGroupNames, const std::vector<Json>& groups) {
  std::unordered_set<std::string> heldNames;
  std::unordered_map<std::string, std::string> byCanonical;
  std::unordered_map<std::string, std::string> byIdentity;
  for (const auto& definition : held) {
    const Json map = records::encodeValue(definition);
    const std::string name = memberText(map, "name");
    heldNames.insert(name);
    byCanonical.try_emplace(canonicalOf(map), name);
    if (auto identity = identityOf(map, name)) byIdentity.try_emplace(*identity, name);
  }
  const auto isHeldGroup = [&](const std::string& name) { return heldGroupNames.contains(name); };
  const Set<std::string>& reserved = models::reservedProxyNames();

  std::unordered_set<std::string> free;
  for (const auto& proxy : proxies) {
    std::string name = displayNameOf(proxy);
    if (!heldNames.contains(name) && !isHeldGroup(name)) free.insert(std::move(name));
  }
  for (const auto& group : groups) {
    std::string name(trimmed(memberText(group, "name")));
    if (!heldNames.contains(name)) free.insert(std::move(name));
  }
  std::unordered_set<std::string> taken(heldNames.begin(), heldNames.end());
  taken.insert(reserved.begin(), reserved.end());
  taken.insert(heldGroupNames.begin(), heldGroupNames.end());
  taken.insert(free.begin(), free.end());
  std::unordered_set<std::string> claimed;

  const auto madeUnique = [&](const std::string& name) {
    std::string candidate = name;
    for (int n = 1; taken.contains(candidate); ++n) candidate = name + counterSuffix(n);
    taken.insert(candidate);
    return candidate;
  };
  const auto claimOrUnique = [&](const std::string& name) {
    if (free.contains(name) && claimed.insert(name).second) return name;
    return madeUnique(name);
  };

  MergedProxies merged;
  std::vector<ProxyMap> added;
  std::vector<std::pair<std::string, std::string>> names;
  std::unordered_set<std::string> named;
  const auto record = [&](const std::string& importedName, const std::string& finalName) {
    if (named.insert(importedName).second) names.emplace_back(importedName, finalName);
  };
  std::unordered_map<std::string, std::string> earlier;  // display name and canonical form -> final name
  std::vector<std::string> finalNames;

  for (const auto& proxy : proxies) {
    const std::string display = displayNameOf(proxy);
    const std::string canonical = canonicalOf(proxy);
    const std::string again = display + '\0' + canonical;
    std::string finalName;
    if (auto same = byCanonical.find(canonical); same != byCanonical.end()) {
      finalName = same->second;
    } else if (auto identity = identityOf(proxy, display); identity && byIdentity.contains(*identity)) {
      finalName = display;
    } else if (auto before = earlier.find(again); before != earlier.end()) {
      finalName = before->second;
    } else {
      finalName = reserved.contains(display) || isHeldGroup(display) ? madeUnique(display) : claimOrUnique(display);
      Json definition = proxy;
      definition.erase("dialer-proxy");
      definition["name"] = finalName;
      added.push_back(records::decodeValue<ProxyMap>(definition));
      earlier.emplace(again, finalName);
    }
    record(memberText(proxy, "name"), finalName);
    finalNames.push_back(finalName);
  }

  std::vector<std::string> groupNames;
  for (const auto& group : groups) {
    const std::string finalName = claimOrUnique(std::string(trimmed(memberText(group, "name"))));
    record(memberText(group, "name"), finalName);
    groupNames.push_back(finalName);
  }
  merged.names = Renames(std::move(names));

  std::vector<std::pair<std::string, std::string>> dialers;
  std::unordered_set<std::string> dialed;
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    const std::string dialer = memberText(proxies[i], "dialer-proxy");
    if (dialer.empty() || !dialed.insert(finalNames[i]).second) continue;
    dialers.emplace_back(finalNames[i], models::renamed(merged.names, dialer));
  }
  merged.added = List<ProxyMap>(std::move(added));
  merged.dialers = Map<std::string, std::string>(std::move(dialers));
  merged.groupNames = List<std::string>(std::move(groupNames));
  return merged;
}

// ---- providers ----

ImportedProviders importProviderEntries(const Json& section, const Set<std::string>& usedLabels,
                                        std::string_view inlineKey, bool readAgeSecretKeys,
                                        const Map<ImportSource, std::string>& knownSources) {
  ImportedProviders out;
  if (!section.is_object()) return out;
  std::unordered_set<std::string> taken(usedLabels.begin(), usedLabels.end());
  std::vector<std::pair<ImportSource, std::string>> sources(knownSources.begin(), knownSources.end());
  std::unordered_map<std::string, std::string> byUrl;
  for (const auto& [source, name] : knownSources) byUrl.try_emplace(source.url, name);
  const auto sourceName = [&](const ImportSource& source) -> std::optional<std::string> {
    for (const auto& [known, name] : sources)
      if (known == source) return name;
    return std::nullopt;
  };

  std::vector<ImportedProvider> created;
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& [key, entry] : section.items()) {
    if (!entry.is_object() || trimmed(key).empty()) continue;
    const std::string type = memberText(entry, "type");
    const Json* urlValue = member(entry, "url");
    const std::string url = type == "http" && urlValue && !urlValue->is_null() ? trimmedText(*urlValue) : "";
    const Json* keyValue = member(entry, "age-secret-key");
    const std::string ageSecretKey =
        readAgeSecretKeys && !url.empty() && keyValue && !keyValue->is_null() ? trimmedText(*keyValue) : "";

    std::optional<std::string> match;
    if (!url.empty()) {
      if (!ageSecretKey.empty()) {
        match = sourceName(ImportSource{.ageSecretKey = ageSecretKey, .url = url});
      } else if (auto found = byUrl.find(url); found != byUrl.end()) {
        match = found->second;
      }
    }
    if (match) {
      names.emplace_back(key, *match);
      continue;
    }
    const std::string label = uniqueLabel(key, std::nullopt, [&](const std::string& l) { return taken.contains(l); });
    taken.insert(label);
    if (!url.empty()) {
      sources.emplace_back(ImportSource{.ageSecretKey = ageSecretKey, .url = url}, label);
      byUrl.try_emplace(url, label);
    }
    std::string content;
    const Json* payload = member(entry, "payload");
    if (type == "inline" && payload && payload->is_array()) {
      Json wrapped = Json::object();
      wrapped[std::string(inlineKey)] = *payload;
      content = encodeYaml(wrapped);
    }
    created.push_back(ImportedProvider{.ageSecretKey = ageSecretKey, .content = std::move(content), .label = label, .url = url});
    names.emplace_back(key, label);
  }
  out.created = List<ImportedProvider>(std::move(created));
  out.names = Renames(std::move(names));
  return out;
}

// ---- rules and groups ----

models::Rule importRule(const std::string& line, const Renames& names, const Renames& ruleProviders) {
  const std::string type = models::detail::upperAscii(trimmed(std::string_view(line).substr(0, line.find(','))));
  if (!models::ruleActionOfKeyword(type)) throw CustomImportException(CustomImportIssue::ruleType, line, "");
  models::Rule rule = models::Rule::parse(line, 0).renameRuleSets(ruleProviders);
  if (rule.ruleTarget) rule.ruleTarget = models::renamed(names, *rule.ruleTarget);
  return rule;
}

models::ProxyGroup importProxyGroup(const Json& group, const std::string& finalName, const Renames& names,
                                    const Renames& proxyProviders) {
  const std::string entry = memberText(group, "name");
  return guarded(entry, [&] {
    Json map = group.is_object() ? group : Json::object();
    map["id"] = 0;
    map["name"] = finalName;
    if (const Json* proxies = member(group, "proxies"))
      map["proxies"] = records::encodeValue(models::renameMemberNames(*proxies, names));
    if (const Json* use = member(group, "use"))
      map["use"] = records::encodeValue(models::renameMemberNames(*use, proxyProviders));
    if (const Json* positions = member(group, "use-position"))
      map["use-position"] = records::encodeValue(models::parseUsePosition(*positions, proxyProviders));
    if (const Json* selected = member(group, "default-selected"); selected && !selected->is_null())
      map["default-selected"] = models::renamed(names, textOf(*selected));
    for (const char* key : {"url", "filter", "exclude-filter", "exclude-type", "expected-status", "hash-key",
                            "empty-fallback", "icon"}) {
      if (auto it = map.find(key); it != map.end() && !it->is_null() && !it->is_string()) *it = textOf(*it);
    }
    models::ProxyGroup imported = models::ProxyGroup::fromJson(map);
    imported.usePosition = imported.clampedUsePosition();
    return imported;
  });
}

// ---- overrides ----

namespace {

// One section read against its override keys: the keys it names and the record with their
// values laid over the defaults. Other keys of the section are ignored.
template <models::OverrideKey E, class R>
std::pair<Set<E>, R> readOverrideSection(const Json& section, const models::FieldNormalizer& normalize = {}) {
  const auto all = records::enumValues<E>();
  const Json picked = models::selectOverrideKeys(section, std::vector<E>(all.begin(), all.end()), normalize);
  const auto normalized = [&](const std::string& field) {
    auto n = normalize ? normalize(field) : std::nullopt;
    return n ? *n : field;
  };
  Json base = R{}.toJson();
  std::unordered_set<std::string> touched;
  for (const auto& [key, value] : picked.items()) {
    const bool nested = std::any_of(all.begin(), all.end(), [&](E k) {
      const std::string_view wire = models::wireKey(k);
      return wire.size() > key.size() && wire.substr(0, key.size()) == key && wire[key.size()] == '.';
    });
    if (!nested) {
      base[key] = value;
      touched.insert(key);
      continue;
    }
    Json& inner = base[key];
    if (!inner.is_object()) inner = Json::object();
    for (const auto& [field, fieldValue] : value.items()) {
      inner[normalized(field)] = fieldValue;
      touched.insert(key + "." + normalized(field));
    }
  }
  std::vector<E> keys;
  for (E k : all)
    if (touched.contains(std::string(models::wireKey(k)))) keys.push_back(k);
  return {Set<E>(std::move(keys)), R::fromJson(base)};
}

// A policy value as one text: a list joined with ", ".
Json policyTexts(const Json& policy) {
  if (!policy.is_object()) return policy;
  Json out = Json::object();
  for (const auto& [key, value] : policy.items()) {
    if (!value.is_array()) {
      out[key] = textOf(value);
      continue;
    }
    std::string joined;
    for (const auto& server : value) joined += (joined.empty() ? "" : ", ") + textOf(server);
    out[key] = joined;
  }
  return out;
}

// Copies the present keys of `from`, those of `textKeys` written as text.
void copyPresent(const Json& from, Json& to, std::initializer_list<const char*> keys,
                 std::initializer_list<const char*> textKeys = {}) {
  for (const char* key : keys) {
    const Json* value = member(from, key);
    if (!value || value->is_null()) continue;
    const bool asText = std::find_if(textKeys.begin(), textKeys.end(), [&](const char* t) {
                          return std::string_view(t) == key;
                        }) != textKeys.end();
    to[key] = asText ? Json(textOf(*value)) : *value;
  }
}

Map<std::string, models::ProxyProviderOptions> importProviderOptions(const Json& section, const Renames& providers) {
  std::vector<std::pair<std::string, models::ProxyProviderOptions>> out;
  if (!section.is_object()) return {};
  for (const auto& [key, entry] : section.items()) {
    const std::string* finalName = providers.find(key);
    if (!entry.is_object() || !finalName) continue;
    models::ProxyProviderOptions options = guarded(key, [&] {
      Json map = Json::object();
      if (const Json* check = member(entry, "health-check"); check && member(*check, "enable") &&
                                                             *member(*check, "enable") == Json(true)) {
        Json health = Json::object();
        copyPresent(*check, health, {"url", "interval", "timeout", "lazy", "expected-status"}, {"url", "expected-status"});
        map["health-check"] = std::move(health);
      }
      copyPresent(entry, map, {"filter", "exclude-filter"}, {"filter", "exclude-filter"});
      if (const Json* overrides = member(entry, "override"); overrides && overrides->is_object()) {
        Json options = Json::object();
        copyPresent(*overrides, options,
                    {"additional-prefix", "additional-suffix", "udp", "skip-cert-verify", "ip-version"},
                    {"additional-prefix", "additional-suffix", "ip-version"});
        map["override"] = std::move(options);
      }
      return models::ProxyProviderOptions::fromJson(map);
    });
    if (options != models::ProxyProviderOptions{}) out.emplace_back(*finalName, std::move(options));
  }
  return Map<std::string, models::ProxyProviderOptions>(std::move(out));
}

}  // namespace

models::ProfileOverrides importOverrides(const Json& document, const Renames& names, const Renames& proxyProviders,
                                         const Renames& ruleProviders) {
  models::ProfileOverrides overrides;
  if (const Json* providers = member(document, "proxy-providers"))
    overrides.proxyProviders = importProviderOptions(*providers, proxyProviders);
  if (const Json* dns = member(document, "dns"); dns && dns->is_object()) {
    Json section = *dns;
    for (const char* key : {"nameserver-policy", "proxy-server-nameserver-policy"})
      if (auto it = section.find(key); it != section.end()) *it = policyTexts(*it);
    std::tie(overrides.dnsOverrideKeys, overrides.dns) =
        guarded("DNS", [&] { return readOverrideSection<models::DnsOverrideKey, models::Dns>(section); });
  }
  if (const Json* ntp = member(document, "ntp"); ntp && ntp->is_object()) {
    std::tie(overrides.ntpOverrideKeys, overrides.ntp) =
        guarded("NTP", [&] { return readOverrideSection<models::NtpOverrideKey, models::Ntp>(*ntp); });
  }
  if (const Json* sniffer = member(document, "sniffer"); sniffer && sniffer->is_object()) {
    std::tie(overrides.snifferOverrideKeys, overrides.sniffer) = guarded("Sniffer", [&] {
      return readOverrideSection<models::SnifferOverrideKey, models::Sniffer>(
          *sniffer, [](std::string_view field) -> std::optional<std::string> { return models::detail::upperAscii(field); });
    });
  }
  if (const Json* tun = member(document, "tun"); tun && tun->is_object()) {
    std::tie(overrides.tunOverrideKeys, overrides.tun) =
        guarded("TUN", [&] { return readOverrideSection<models::TunOverrideKey, models::ProfileTun>(*tun); });
  }
  return overrides.renameProxies(models::changedRenames(names)).renameRuleSets(models::changedRenames(ruleProviders));
}

// ---- the reader ----

CustomProfileImport readCustomProfileImport(CustomImportInput input) {
  if (!QByteArrayView(input.bytes.data(), static_cast<qsizetype>(input.bytes.size())).isValidUtf8())
    failUnreadable();
  Json document;
  try {
    document = models::readYaml(input.bytes);
  } catch (const models::YamlLimitError& e) {
    // Over a cap: the reason is worth telling.
    failUnreadable(e.what());
  } catch (const models::YamlError&) {
    failUnreadable();
  }
  if (!document.is_object() ||
      std::none_of(kDocumentKeys.begin(), kDocumentKeys.end(), [&](auto key) { return document.contains(key); }))
    failUnreadable();

  const CustomImportContext& app = input.app;
  const Json none;
  const Json* proxyProviderSection = member(document, "proxy-providers");
  const Json* ruleProviderSection = member(document, "rule-providers");
  ImportedProviders proxyProviders = importProviderEntries(proxyProviderSection ? *proxyProviderSection : none,
                                                           app.profileLabels, "proxies", true, app.profileSources);
  ImportedProviders ruleProviders = importProviderEntries(ruleProviderSection ? *ruleProviderSection : none,
                                                          app.ruleProviderLabels, "payload", false,
                                                          app.ruleProviderSources);

  const std::vector<Json> groupMaps = mapItems(document, "proxy-groups");
  MergedProxies merged = mergeImportedProxies(mapItems(document, "proxies"), app.proxies, app.groupNames, groupMaps);

  std::vector<models::Rule> rules;
  std::int64_t dropped = 0;
  if (const Json* lines = member(document, "rules"); lines && lines->is_array()) {
    for (const auto& line : *lines) {
      models::Rule rule = importRule(textOf(line), merged.names, ruleProviders.names);
      if (rule.ruleAction == models::RuleAction::SUB_RULE) {
        ++dropped;
      } else {
        rules.push_back(std::move(rule));
      }
    }
  }

  std::vector<models::ProxyGroup> groups;
  for (std::size_t i = 0; i < groupMaps.size(); ++i)
    groups.push_back(importProxyGroup(groupMaps[i], merged.groupNames[i], merged.names, proxyProviders.names));

  models::ProfileOverrides overrides = importOverrides(document, merged.names, proxyProviders.names, ruleProviders.names);
  return CustomProfileImport{
      .proxyProviders = std::move(proxyProviders.created),
      .ruleProviders = std::move(ruleProviders.created),
      .proxies = std::move(merged.added),
      .dialers = std::move(merged.dialers),
      .groups = List<models::ProxyGroup>(std::move(groups)),
      .rules = List<models::Rule>(std::move(rules)),
      .overrides = std::move(overrides),
      .droppedSubRules = dropped,
  };
}

}  // namespace korvel::common
