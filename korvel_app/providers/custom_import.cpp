#include "korvel_app/providers/custom_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/snowflake.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/base/describe_error.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"
#include "platform/records/json.h"
#include "platform/records/ordered_index_map.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(ProviderSource)
KORVEL_RECORD_IMPL(CustomImportApp)
KORVEL_RECORD_IMPL(CustomImportInput)
KORVEL_RECORD_IMPL(ImportedProvider)
KORVEL_RECORD_IMPL(CustomProfileImport)
KORVEL_RECORD_IMPL(ImportedProxiesMerge)

using models::CustomImportIssue;
using models::Renames;

CustomImportException::CustomImportException(CustomImportIssue issue, std::string entry, std::string message)
    : std::runtime_error("CustomImportException(" + std::string(records::enumName(issue)) + ", " + entry + ", " +
                         message + ")"),
      _issue(issue), _entry(std::move(entry)), _message(std::move(message)) {}

std::string CustomImportException::toString() const { return what(); }

namespace {

constexpr std::array<std::string_view, 8> kKnownKeys{"proxies", "proxy-groups", "proxy-providers", "rule-providers",
                                                     "rules",   "dns",          "ntp",             "sniffer"};

bool isReserved(std::string_view name) { return models::reservedProxyNames().contains(std::string(name)); }

// A name that is empty or only "-" and digits: what a share link without a name gives.
bool isUnnamedLink(std::string_view name) {
  if (name.empty()) return true;
  if (name.size() < 2 || name[0] != '-') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Json* member(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// A value as text: "" for nothing, a text as it is, anything else in its plain form.
std::string textOf(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return models::plainText(*value);
}

std::string trimmedText(const Json* value) { return std::string(trimmed(textOf(value))); }

// textOf without a copy for a text: a view of the value's own text, or of `scratch` holding
// the text form of any other value.
std::string_view textView(const Json& value, std::string& scratch) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  scratch = textOf(&value);
  return scratch;
}

// The maps of a list section; a missing section, or one that is no list, holds none.
std::vector<Json*> mapsOf(Json& document, const char* key) {
  std::vector<Json*> maps;
  if (!document.is_object()) return maps;
  const auto section = document.find(key);
  if (section == document.end() || !section->is_array()) return maps;
  maps.reserve(section->size());
  for (Json& item : *section)
    if (item.is_object()) maps.push_back(&item);
  return maps;
}

// Runs one entry's parse; any failure becomes an entry issue naming the entry.
template <class F>
auto guarded(const std::string& entry, F&& parse) -> decltype(parse()) {
  try {
    return parse();
  } catch (const CustomImportException&) {
    throw;
  } catch (...) {
    throw CustomImportException(CustomImportIssue::entry, entry, describeError(std::current_exception()));
  }
}

// Keyed by text in one vector of entries and one index of slots: the merge keeps a few such
// tables of every proxy's name, and a node per name would scatter them over the heap.
template <class T>
using TextTable = records::OrderedIndexMap<std::string, T>;

// Old name -> new name, the first record of a name winning.
class NameMap {
 public:
  void reserve(std::size_t count) { _names.reserve(count); }
  void record(std::string_view from, const std::string& to) { _names.emplace(from, to); }
  // The new name, or nullptr when the name was not recorded.
  const std::string* find(std::string_view name) const {
    const auto it = _names.find(name);
    return it == _names.end() ? nullptr : &it->second;
  }
  std::string translate(const std::string& name) const {
    const std::string* to = find(name);
    return to ? *to : name;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  Renames renames() const { return Renames(std::vector<std::pair<std::string, std::string>>(_names.begin(), _names.end())); }

 private:
  TextTable<std::string> _names;  // in the order of their first record
};

// Long keys, kept one after another in one text and found through their hashes, each to a
// number: the merge keys every proxy by its name and canonical form, a few hundred bytes each,
// which as texts of their own would be as many allocations over the heap.
class PackedKeys {
 public:
  explicit PackedKeys(std::size_t expected) { reindex(std::max<std::size_t>(64, 2 * expected)); }
  // The number of `key`, or nullptr when it was not put.
  const std::uint32_t* find(std::string_view key) const {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    const std::uint32_t at = locate(key, hash);
    return at == kNone ? nullptr : &_entries[at].number;
  }
  // Puts `key` with `number` unless it is there already.
  void emplace(std::string_view key, std::uint32_t number) {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    if (locate(key, hash) != kNone) return;
    _entries.push_back({hash, _keys.size(), key.size(), number});
    _keys.append(key);
    if (2 * _entries.size() > _slots.size()) reindex(2 * _slots.size());
    else place(static_cast<std::uint32_t>(_entries.size() - 1));
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Entry {
    std::size_t hash;
    std::size_t offset;
    std::size_t length;
    std::uint32_t number;
  };
  std::size_t mask() const { return _slots.size() - 1; }
  std::uint32_t locate(std::string_view key, std::size_t hash) const {
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      const std::uint32_t at = _slots[i];
      if (at == kNone) return kNone;
      const Entry& e = _entries[at];
      if (e.hash == hash && std::string_view(_keys).substr(e.offset, e.length) == key) return at;
    }
  }
  void place(std::uint32_t at) {
    std::size_t i = _entries[at].hash & mask();
    while (_slots[i] != kNone) i = (i + 1) & mask();
    _slots[i] = at;
  }
  void reindex(std::size_t atLeast) {
    std::size_t count = 64;
    while (count < atLeast) count *= 2;
    _slots.assign(count, kNone);
    for (std::uint32_t at = 0; at < _entries.size(); ++at) place(at);
  }

  std::string _keys;
  std::vector<Entry> _entries;
  std::vector<std::uint32_t> _slots;  // a power of two, never more than half taken
};

// Names in use; a name made unique gets "-01", "-02" ... "-99", "-100" ... at its end.
class TakenNames {
 public:
  void reserve(std::size_t count) { _names.reserve(count); }
  bool taken(std::string_view name) const { return _names.contains(name); }
  void take(std::string_view name) { _names.emplace(name); }
  std::string unique(const std::string& name) {
    if (!taken(name)) {
      take(name);
      return name;
    }
    return numbered(name);
  }
  std::string numbered(const std::string& name) {
    for (int counter = 1;; ++counter) {
      std::string candidate = name + (counter < 10 ? "-0" : "-") + std::to_string(counter);
      if (!taken(candidate)) {
        take(candidate);
        return candidate;
      }
    }
  }

 private:
  TextTable<bool> _names;
};

// ---- reading the document ----

// A rule as its line gives it, its type checked; renamed once the names are known.
models::Rule parseRule(std::string_view text) {
  models::Rule rule = models::Rule::parse(text, 0);
  // Parsing reads an unknown type as DOMAIN: only a DOMAIN rule's type needs a second look.
  if (rule.ruleAction == models::RuleAction::DOMAIN &&
      !models::detail::equalsIgnoringCase(trimmed(text.substr(0, text.find(','))), "DOMAIN"))
    throw CustomImportException(CustomImportIssue::ruleType, std::string(text));
  return rule;
}

// The rules parsed as the document is read, so that its rule list is never held as values.
// Held in chunks while the document is read: a list that doubled would move every rule it
// held at each step and ask the system for fresh memory for the larger copies, while chunks
// are as large as the heap reuses; the rules are moved once into the import's list, renamed.
struct ReadRules {
  static constexpr std::size_t kChunk = 512;
  std::vector<std::vector<models::Rule>> chunks;
  std::size_t count = 0;
  std::exception_ptr failure;  // the first rule's that failed; none after it is read

  void add(models::Rule rule) {
    if (chunks.empty() || chunks.back().size() == kChunk) chunks.emplace_back().reserve(kChunk);
    chunks.back().push_back(std::move(rule));
    ++count;
  }
};

struct ReadDocument {
  Json document;
  std::optional<ReadRules> rules;  // none when the document holds its rules itself
};

ReadDocument readDocument(const std::string& bytes) {
  if (!isValidUtf8(bytes)) throw CustomImportException(CustomImportIssue::unreadable);
  ReadDocument read;
  Json& document = read.document;
  try {
    // A rule that fails fails the import where the rules are imported, after what comes before
    // them: its failure is kept until then.
    ReadRules rules;
    const auto rule = [&rules](std::string_view text) {
      if (rules.failure) return;
      try {
        rules.add(parseRule(text));
      } catch (...) {
        rules.failure = std::current_exception();
      }
    };
    if (auto handed = models::readYamlHandingOut(bytes, "rules", rule)) {
      document = std::move(handed->document);
      if (handed->handedOut) read.rules = std::move(rules);
    } else {
      document = models::readYaml(bytes);
    }
  } catch (const models::YamlLimitError& e) {
    // A document over the reader's caps is refused saying which cap.
    throw CustomImportException(CustomImportIssue::unreadable, {}, e.what());
  } catch (const models::YamlError&) {
    throw CustomImportException(CustomImportIssue::unreadable);
  }
  const bool known = document.is_object() && std::any_of(kKnownKeys.begin(), kKnownKeys.end(), [&](auto key) {
                       return document.contains(std::string(key));
                     });
  if (!known) throw CustomImportException(CustomImportIssue::unreadable);
  return read;
}

// ---- providers ----

struct ProviderImport {
  std::vector<ImportedProvider> created;
  NameMap names;  // entry key -> final name
};

ProviderImport importProviders(const Json& document, const char* sectionKey, const Set<std::string>& labels,
                               const Map<ProviderSource, std::string>& sources, const char* payloadKey,
                               bool readAgeKey) {
  ProviderImport out;
  std::unordered_set<std::string> taken(labels.begin(), labels.end());
  std::unordered_map<std::string, std::string> bySource;  // age secret key + "\n" + URL
  std::unordered_map<std::string, std::string> byUrl;
  const auto sourceKey = [](const std::string& age, const std::string& url) { return age + "\n" + url; };
  for (const auto& [source, name] : sources) {
    bySource.emplace(sourceKey(source.ageSecretKey, source.url), name);
    byUrl.emplace(source.url, name);
  }
  const Json* section = member(document, sectionKey);
  if (!section || !section->is_object()) return out;
  for (const auto& [key, entry] : section->items()) {
    if (!entry.is_object() || trimmed(key).empty()) continue;
    const std::string type = textOf(member(entry, "type"));
    const std::string url = type == "http" ? trimmedText(member(entry, "url")) : std::string();
    const std::string age = readAgeKey && !url.empty() ? trimmedText(member(entry, "age-secret-key")) : std::string();

    std::optional<std::string> match;
    if (!url.empty()) {
      const auto& index = age.empty() ? byUrl : bySource;
      if (const auto found = index.find(age.empty() ? url : sourceKey(age, url)); found != index.end())
        match = found->second;
    }
    if (match) {
      out.names.record(key, *match);
      continue;
    }
    const std::string name =
        common::uniqueLabel(key, std::nullopt, [&](const std::string& label) { return taken.contains(label); });
    taken.insert(name);
    if (!url.empty()) {
      bySource.emplace(sourceKey(age, url), name);
      byUrl.emplace(url, name);
    }
    std::string content;
    if (const Json* payload = member(entry, "payload"); type == "inline" && payload && payload->is_array())
      content = common::encodeYaml(Json{{payloadKey, *payload}});
    out.created.push_back({.ageSecretKey = age, .content = std::move(content), .label = name, .url = url});
    out.names.record(key, name);
  }
  return out;
}

// ---- proxies ----

// What identifies a proxy's server account beyond its name, by type.
std::vector<std::string_view> credentialFields(std::string_view type) {
  static const std::vector<std::pair<std::vector<std::string_view>, std::vector<std::string_view>>> kTable{
      {{"ss", "ssr", "trojan", "anytls", "hysteria2"}, {"password"}},
      {{"vmess", "vless"}, {"uuid"}},
      {{"tuic"}, {"uuid", "password"}},
      {{"hysteria"}, {"auth-str"}},
      {{"snell"}, {"psk"}},
      {{"sudoku"}, {"key"}},
      {{"wireguard", "masque"}, {"private-key"}},
      {{"mieru", "socks5", "http", "ssh", "shadowquic", "trusttunnel", "gost-relay", "openvpn"},
       {"username", "password"}},
  };
  for (const auto& [types, fields] : kTable)
    if (std::find(types.begin(), types.end(), type) != types.end()) return fields;
  return {};
}

// A field looked up without regard to the case of its key.
const Json* fieldIgnoringCase(const Json& definition, std::string_view field) {
  for (const auto& [key, value] : definition.items()) {
    if (key.size() != field.size()) continue;
    if (std::equal(key.begin(), key.end(), field.begin(),
                   [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; }))
      return &value;
  }
  return nullptr;
}

std::optional<std::string> identityKey(const Json& definition, const std::string& name) {
  const std::string type = textOf(member(definition, "type"));
  const std::string server = textOf(member(definition, "server"));
  const auto fields = credentialFields(type);
  if (server.empty() || fields.empty()) return std::nullopt;
  std::string key = name + '\x1f' + type + '\x1f' + server + '\x1f' + textOf(member(definition, "port"));
  for (std::string_view field : fields) key += '\x1f' + textOf(fieldIgnoringCase(definition, field));
  return key;
}

// Appends `text` as a JSON string, escaped as Json::dump escapes it.
void appendJsonString(std::string& out, const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F && c != '"' && c != '\\';
  });
  if (!plain) {
    out += Json(text).dump();  // escapes, and refuses text that is not UTF-8
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// Appends the canonical text of `value`: its compact JSON with the keys of every map sorted and
// every number as its plain text. Numbers that JSON cannot hold (NaN, infinities) are null, as
// they are once written as JSON. `top`: the definition itself, whose name and dialer are left out.
void appendCanonical(std::string& out, const Json& value, bool top = false) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_float:
      if (!std::isfinite(value.get<double>())) {
        out += "null";
        return;
      }
      [[fallthrough]];
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      appendJsonString(out, models::plainText(value));
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        appendCanonical(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      // A definition's maps are small: their entries are sorted on the stack.
      using Entry = const std::pair<const std::string, Json>*;
      constexpr std::size_t kOnStack = 32;
      std::array<Entry, kOnStack> local;
      std::vector<Entry> heap;
      Entry* entries = local.data();
      if (value.size() > kOnStack) {
        heap.resize(value.size());
        entries = heap.data();
      }
      std::size_t count = 0;
      for (const auto& entry : *value.get_ptr<const Json::object_t*>())
        if (!top || (entry.first != "name" && entry.first != "dialer-proxy")) entries[count++] = &entry;
      std::sort(entries, entries + count, [](Entry a, Entry b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const Entry entry : std::span(entries, count)) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, entry->first);
        out += ':';
        appendCanonical(out, entry->second);
      }
      out += '}';
      return;
    }
    default:
      // Bytes are written as the map JSON makes of them.
      appendCanonical(out, Json::parse(value.dump()));
  }
}

// The definition without its name and dialer, every number written as text, keys sorted:
// two definitions of one proxy give the same text. Written straight from the value: no text
// is parsed back, and no sorted copy of the value is made.
std::string canonicalForm(const Json& definition) {
  std::string out;
  appendCanonical(out, definition, true);
  return out;
}

std::string displayName(const Json& definition) {
  std::string name = trimmedText(member(definition, "name"));
  if (!isUnnamedLink(name)) return name;
  if (const Json* server = member(definition, "server"); server && !server->is_null()) return textOf(server);
  return textOf(member(definition, "type"));
}

Json definitionJson(const Map<std::string, AnyValue>& definition) {
  Json json = Json::object();
  for (const auto& [key, value] : definition) json[key] = value.json();
  return json;
}

// The definition of a proxy to add, under its final name and without its dialer. Its other
// fields are moved out of `proxy`, whose name and dialer stay for the reads that follow.
Map<std::string, AnyValue> takeDefinition(Json& proxy, const std::string& name) {
  std::vector<std::pair<std::string, AnyValue>> entries;
  entries.reserve(proxy.size() + 1);
  bool named = false;
  for (auto& [key, value] : *proxy.get_ptr<Json::object_t*>()) {
    if (key == "dialer-proxy") continue;
    if (key == "name") {
      entries.emplace_back(key, AnyValue(Json(name)));
      named = true;
    } else {
      entries.emplace_back(key, AnyValue(std::move(value)));
    }
  }
  if (!named) entries.emplace_back("name", AnyValue(Json(name)));
  return Map<std::string, AnyValue>(std::move(entries));
}

struct ProxyMerge {
  std::vector<Map<std::string, AnyValue>> added;
  NameMap names;
  std::vector<std::pair<std::string, std::string>> dialers;
  std::vector<std::string> groupNames;  // the final name of each imported group
};

// The imported proxies that are added are moved out of `imported`.
ProxyMerge mergeProxies(const std::vector<Json*>& imported, const List<Map<std::string, AnyValue>>& existing,
                        const Set<std::string>& existingGroups, const std::vector<Json*>& groups) {
  ProxyMerge out;
  TextTable<std::string> byCanonical;
  TextTable<bool> identities;
  TextTable<bool> existingNames;
  byCanonical.reserve(existing.size());
  existingNames.reserve(existing.size());
  for (const auto& definition : existing) {
    const Json json = definitionJson(definition);
    const std::string name = textOf(member(json, "name"));
    existingNames.emplace(name);
    byCanonical.emplace(canonicalForm(json), name);
    if (auto key = identityKey(json, name)) identities.emplace(std::move(*key));
  }

  std::vector<std::string> displays;
  displays.reserve(imported.size());
  TextTable<bool> free;  // names free for the first proxy or group that claims them: claimed or not
  free.reserve(imported.size() + groups.size());
  for (const Json* proxy : imported) {
    displays.push_back(displayName(*proxy));
    if (!existingNames.contains(displays.back()) && !existingGroups.contains(displays.back()))
      free.emplace(displays.back());
  }
  for (const Json* group : groups)
    if (std::string name = trimmedText(member(*group, "name")); !existingNames.contains(name)) free.emplace(name);

  TakenNames taken;
  taken.reserve(models::reservedProxyNames().size() + existingNames.size() + existingGroups.size() + free.size() +
                imported.size());
  for (const std::string& name : models::reservedProxyNames()) taken.take(name);
  for (const auto& entry : existingNames) taken.take(entry.first);
  for (const auto& name : existingGroups) taken.take(name);
  for (const auto& entry : free) taken.take(entry.first);
  const auto claimOrUnique = [&](const std::string& name) {
    if (const auto it = free.find(name); it != free.end() && !it->second) {
      it->second = true;
      return name;
    }
    return taken.unique(name);
  };

  PackedKeys seen(imported.size());  // display name + canonical form -> the first proxy's place
  out.names.reserve(imported.size() + groups.size());
  std::vector<std::string> finals;
  finals.reserve(imported.size());
  out.added.reserve(imported.size());
  // Made anew for every proxy in the same buffers.
  std::string canonical;
  std::string seenKey;
  std::string scratch;
  for (std::size_t i = 0; i < imported.size(); ++i) {
    Json& proxy = *imported[i];
    const std::string& display = displays[i];
    canonical.clear();
    appendCanonical(canonical, proxy, true);
    seenKey.assign(display).append(1, '\x1f').append(canonical);
    std::string final;
    std::optional<std::string> identity;
    if (const auto found = byCanonical.find(canonical); found != byCanonical.end()) {
      final = found->second;
    } else if (!identities.empty() && (identity = identityKey(proxy, display)) && identities.contains(*identity)) {
      final = display;
    } else if (const std::uint32_t* earlier = seen.find(seenKey)) {
      final = finals[*earlier];
    } else {
      final = isReserved(display) || existingGroups.contains(display) ? taken.numbered(display)
                                                                      : claimOrUnique(display);
      out.added.push_back(takeDefinition(proxy, final));
    }
    seen.emplace(seenKey, static_cast<std::uint32_t>(i));
    const Json* name = member(proxy, "name");
    out.names.record(name ? textView(*name, scratch) : std::string_view(), final);
    finals.push_back(std::move(final));
  }
  for (const Json* group : groups) {
    out.groupNames.push_back(claimOrUnique(trimmedText(member(*group, "name"))));
    out.names.record(textOf(member(*group, "name")), out.groupNames.back());
  }

  TextTable<bool> dialed;
  for (std::size_t i = 0; i < imported.size(); ++i) {
    const std::string dialer = textOf(member(*imported[i], "dialer-proxy"));
    if (!dialer.empty() && dialed.emplace(finals[i]).second)
      out.dialers.emplace_back(finals[i], out.names.translate(dialer));
  }
  return out;
}

// ---- rules and groups ----

models::Rule renameRule(models::Rule rule, const NameMap& names, const Renames& ruleProviders) {
  rule = std::move(rule).renameRuleSets(ruleProviders);
  if (rule.ruleTarget)
    if (const std::string* to = names.find(*rule.ruleTarget)) rule.ruleTarget = *to;
  return rule;
}

models::ProxyGroup importGroup(const Json& source, const std::string& finalName, const NameMap& names,
                               const Renames& proxyRenames, const Renames& providerRenames) {
  Json map = source;
  map["id"] = 0;
  map["name"] = finalName;
  if (const Json* proxies = member(source, "proxies")) map["proxies"] = records::encodeValue(models::renameMemberNames(*proxies, proxyRenames));
  if (const Json* use = member(source, "use")) map["use"] = records::encodeValue(models::renameMemberNames(*use, providerRenames));
  if (const Json* positions = member(source, "use-position")) {
    const auto parsed = models::parseUsePosition(*positions, providerRenames);
    map["use-position"] = parsed ? records::encodeValue(*parsed) : Json();
  }
  if (const Json* selected = member(source, "default-selected"); selected && selected->is_string())
    map["default-selected"] = names.translate(selected->get<std::string>());
  for (const char* key : {"url", "filter", "exclude-filter", "exclude-type", "expected-status", "hash-key",
                          "default-selected", "empty-fallback", "icon"}) {
    const auto it = map.find(key);
    if (it != map.end() && !it->is_null() && !it->is_string()) *it = models::plainText(*it);
  }
  return guarded(textOf(member(source, "name")), [&] {
    models::ProxyGroup group = models::ProxyGroup::fromJson(map);
    group.usePosition = group.clampedUsePosition();
    return group;
  });
}

// ---- overrides ----

// The options a custom profile keeps for an imported proxy provider, when they hold anything.
std::optional<models::ProxyProviderOptions> providerOptions(const std::string& key, const Json& entry) {
  const auto asText = [](Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      const auto it = map.find(k);
      if (it != map.end() && !it->is_null() && !it->is_string()) *it = models::plainText(*it);
    }
  };
  Json options = Json::object();
  if (const Json* check = member(entry, "health-check"); check && check->is_object()) {
    if (const Json* enable = member(*check, "enable"); enable && *enable == Json(true)) {
      Json copy = *check;
      asText(copy, {"url", "expected-status"});
      options["health-check"] = std::move(copy);
    }
  }
  for (const char* k : {"filter", "exclude-filter"})
    if (const Json* value = member(entry, k)) options[k] = *value;
  if (const Json* override = member(entry, "override"); override && override->is_object()) {
    Json copy = *override;
    asText(copy, {"additional-prefix", "additional-suffix", "ip-version"});
    options["override"] = std::move(copy);
  }
  auto read = guarded(key, [&] { return models::ProxyProviderOptions::fromJson(options); });
  if (read == models::ProxyProviderOptions{}) return std::nullopt;
  return read;
}

template <models::OverrideKey E>
std::vector<E> allKeys() {
  const auto& values = records::enumValues<E>();
  return std::vector<E>(values.begin(), values.end());
}

models::ProfileOverrides importOverrides(const Json& document, const NameMap& names,
                                         std::vector<std::pair<std::string, models::ProxyProviderOptions>> options,
                                         const Renames& ruleProviders) {
  models::ProfileOverrides overrides;
  overrides.proxyProviders = Map<std::string, models::ProxyProviderOptions>(std::move(options));
  if (const Json* dns = member(document, "dns"); dns && dns->is_object()) {
    guarded("DNS", [&] {
      const Json narrowed = models::selectOverrideKeys(*dns, allKeys<models::DnsOverrideKey>());
      std::tie(overrides.dnsOverrideKeys, overrides.dns) = models::normalizeOverrides(overrides.dns, common::encodeYaml(narrowed));
    });
  }
  if (const Json* ntp = member(document, "ntp"); ntp && ntp->is_object()) {
    guarded("NTP", [&] {
      const Json narrowed = models::selectOverrideKeys(*ntp, allKeys<models::NtpOverrideKey>());
      std::tie(overrides.ntpOverrideKeys, overrides.ntp) = models::normalizeOverrides(overrides.ntp, common::encodeYaml(narrowed));
    });
  }
  if (const Json* sniffer = member(document, "sniffer"); sniffer && sniffer->is_object()) {
    guarded("Sniffer", [&] {
      const Json narrowed = models::selectOverrideKeys(
          *sniffer, allKeys<models::SnifferOverrideKey>(),
          [](std::string_view field) -> std::optional<std::string> {
            std::string upper(field);
            for (char& c : upper)
              if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            return upper;
          });
      std::tie(overrides.snifferOverrideKeys, overrides.sniffer) =
          models::normalizeOverrides(overrides.sniffer, common::encodeYaml(narrowed));
    });
  }
  if (const Json* tun = member(document, "tun"); tun && tun->is_object()) {
    guarded("TUN", [&] {
      const Json narrowed = models::selectOverrideKeys(*tun, allKeys<models::TunOverrideKey>());
      overrides.tun = models::ProfileTun::fromJson(narrowed);
      std::vector<models::TunOverrideKey> keys;
      for (models::TunOverrideKey k : records::enumValues<models::TunOverrideKey>())
        if (narrowed.contains(std::string(models::wireKey(k)))) keys.push_back(k);
      overrides.tunOverrideKeys = Set<models::TunOverrideKey>(std::move(keys));
    });
  }
  return overrides.renameProxies(models::changedRenames(names.renames()))
      .renameRuleSets(models::changedRenames(ruleProviders));
}

}  // namespace

CustomProfileImport readCustomProfileImport(const CustomImportInput& input) {
  ReadDocument read = readDocument(input.document);
  // Not const: the proxies that are added are moved out of it.
  Json& document = read.document;
  const CustomImportApp& app = input.app;

  ProviderImport proxyProviders =
      importProviders(document, "proxy-providers", app.profileLabels, app.profileSources, "proxies", true);
  ProviderImport ruleProviders =
      importProviders(document, "rule-providers", app.ruleProviderLabels, app.ruleProviderSources, "payload", false);
  const Renames ruleProviderRenames = ruleProviders.names.renames();
  const Renames proxyProviderRenames = proxyProviders.names.renames();

  const std::vector<Json*> groups = mapsOf(document, "proxy-groups");
  ProxyMerge merged = mergeProxies(mapsOf(document, "proxies"), app.proxies, app.groupNames, groups);
  const Renames proxyRenames = merged.names.renames();

  std::vector<models::Rule> rules;
  std::int64_t subRules = 0;
  if (read.rules) {
    // Renamed as they are moved into the list; the rules that stand for sub-rules are left out.
    rules.reserve(read.rules->count);
    for (std::vector<models::Rule>& chunk : read.rules->chunks) {
      for (models::Rule& parsed : chunk) {
        models::Rule rule = renameRule(std::move(parsed), merged.names, ruleProviderRenames);
        if (rule.ruleAction == models::RuleAction::SUB_RULE) ++subRules;
        else rules.push_back(std::move(rule));
      }
      std::vector<models::Rule>().swap(chunk);
    }
    if (read.rules->failure) std::rethrow_exception(read.rules->failure);
  } else if (const Json* list = member(document, "rules"); list && list->is_array()) {
    rules.reserve(list->size());
    std::string scratch;
    for (const Json& line : *list) {
      models::Rule rule = renameRule(parseRule(textView(line, scratch)), merged.names, ruleProviderRenames);
      if (rule.ruleAction == models::RuleAction::SUB_RULE) ++subRules;
      else rules.push_back(std::move(rule));
    }
  }

  std::vector<models::ProxyGroup> proxyGroups;
  proxyGroups.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i)
    proxyGroups.push_back(
        importGroup(*groups[i], merged.groupNames[i], merged.names, proxyRenames, proxyProviderRenames));

  std::vector<std::pair<std::string, models::ProxyProviderOptions>> options;
  if (const Json* section = member(document, "proxy-providers"); section && section->is_object()) {
    for (const auto& [key, entry] : section->items()) {
      if (!entry.is_object() || !proxyProviders.names.contains(key)) continue;
      if (auto read = providerOptions(key, entry)) options.emplace_back(proxyProviders.names.translate(key), *read);
    }
  }

  return CustomProfileImport{
      .proxyProviders = std::move(proxyProviders.created),
      .ruleProviders = std::move(ruleProviders.created),
      .proxies = std::move(merged.added),
      .dialers = Map<std::string, std::string>(std::move(merged.dialers)),
      .proxyGroups = std::move(proxyGroups),
      .rules = std::move(rules),
      .overrides = importOverrides(document, merged.names, std::move(options), ruleProviderRenames),
      .subRulesLeftOut = subRules};
}

ImportedProxiesMerge mergeImportedProxies(const List<Map<std::string, AnyValue>>& proxies,
                                          const List<Map<std::string, AnyValue>>& held,
                                          const Set<std::string>& groupNames,
                                          const List<Map<std::string, AnyValue>>& groups) {
  const auto jsonsOf = [](const List<Map<std::string, AnyValue>>& maps) {
    std::vector<Json> out;
    out.reserve(maps.size());
    for (const auto& map : maps) out.push_back(definitionJson(map));
    return out;
  };
  std::vector<Json> proxyJsons = jsonsOf(proxies);
  std::vector<Json> groupJsons = jsonsOf(groups);
  const auto pointers = [](std::vector<Json>& jsons) {
    std::vector<Json*> out;
    out.reserve(jsons.size());
    for (Json& json : jsons) out.push_back(&json);
    return out;
  };
  ProxyMerge merged = mergeProxies(pointers(proxyJsons), held, groupNames, pointers(groupJsons));
  return ImportedProxiesMerge{.proxies = List<Map<std::string, AnyValue>>(std::move(merged.added)),
                              .dialers = Map<std::string, std::string>(std::move(merged.dialers)),
                              .groupNames = List<std::string>(std::move(merged.groupNames)),
                              .renames = merged.names.renames()};
}

List<models::CustomProxy> customProxiesFromMaps(const List<Map<std::string, AnyValue>>& maps,
                                                const Set<std::string>& existingNames,
                                                const List<Map<std::string, AnyValue>>& proxies) {
  TakenNames taken;
  for (const std::string& name : models::reservedProxyNames()) taken.take(name);
  for (const auto& name : existingNames) taken.take(name);
  for (const auto& definition : proxies)
    if (const AnyValue* name = definition.find("name")) taken.take(textOf(&name->json()));
  std::vector<models::CustomProxy> out;
  out.reserve(maps.size());
  for (const auto& map : maps) {
    const AnyValue* given = map.find("name");
    const std::string name = taken.unique(given ? textOf(&given->json()) : std::string());
    std::vector<std::pair<std::string, AnyValue>> definition = map.toVector();
    definition.emplace_back("name", AnyValue(Json(name)));  // replaces the given one, in its place
    out.push_back(models::CustomProxy{.id = common::snowflake().nextId(),
                                      .definition = Map<std::string, AnyValue>(std::move(definition))});
  }
  return out;
}

}  // namespace korvel::providers
