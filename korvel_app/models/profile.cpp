#include "korvel_app/models/profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <QString>

#include "korvel_app/models/digest.h"
#include "korvel_app/models/record_ids.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/models/web_url.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_JSON_IMPL(SubscriptionInfo)
KORVEL_RECORD_IMPL(CustomProxy)
KORVEL_RECORD_IMPL(ProxyDialer)
KORVEL_RECORD_IMPL(ClashProvider)
KORVEL_RECORD_IMPL(ClashConfig)
KORVEL_RECORD_IMPL(Profile)

namespace {

std::string definitionText(const Map<std::string, AnyValue>& definition, const std::string& key) {
  const AnyValue* v = definition.find(key);
  if (!v || v->isNull()) return {};
  return plainText(v->json());
}

// The definition entry under `key`: the key itself first, else a key equal to it without
// regard to case.
const AnyValue* topEntry(const Map<std::string, AnyValue>& definition, const std::string& key) {
  if (const AnyValue* exact = definition.find(key)) return exact;
  const std::string lower = detail::lowerAscii(key);
  for (const auto& [k, v] : definition)
    if (detail::lowerAscii(k) == lower) return &v;
  return nullptr;
}

const Json* innerEntry(const Json& map, const std::string& key) {
  if (auto exact = map.find(key); exact != map.end()) return &*exact;
  const std::string lower = detail::lowerAscii(key);
  for (auto it = map.begin(); it != map.end(); ++it)
    if (detail::lowerAscii(it.key()) == lower) return &*it;
  return nullptr;
}

// The keys of a map in order; absent or null gives none.
List<std::string> namesOf(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  if (!it->is_object()) records::throwWrongType(*it, "Map", key);
  std::vector<std::string> names;
  names.reserve(it->size());
  for (auto e = it->begin(); e != it->end(); ++e) names.push_back(e.key());
  return List<std::string>(std::move(names));
}

template <class T, class Read>
List<T> listOf(const Json& doc, const char* key, Read read) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return {};
  if (!it->is_array()) records::throwWrongType(*it, "List", key);
  std::vector<T> out;
  out.reserve(it->size());
  for (std::size_t i = 0; i < it->size(); ++i) {
    try {
      out.push_back(read((*it)[i]));
    } catch (const records::DecodeError& e) {
      throw e.within("[" + std::to_string(i) + "]").within(key);
    }
  }
  return List<T>(std::move(out));
}

}  // namespace

// ---- custom proxies ----

Set<std::string> knownFieldKeysAt(ProxyField field, const ProxyFieldPaths& paths) {
  const std::vector<std::string> base = paths(field);
  std::vector<std::string> keys;
  for (ProxyField other : records::enumValues<ProxyField>()) {
    const std::vector<std::string> path = paths(other);
    if (path.size() == base.size() + 1 && std::equal(base.begin(), base.end(), path.begin())) keys.push_back(path.back());
  }
  return Set<std::string>(std::move(keys));
}

std::string CustomProxy::name() const { return definitionText(definition, "name"); }
std::string CustomProxy::type() const { return definitionText(definition, "type"); }

Map<std::string, std::string> CustomProxy::extraFieldsAt(ProxyField field, const ProxyFieldPaths& paths) const {
  const std::vector<std::string> path = paths(field);
  if (path.empty()) return {};
  const AnyValue* top = topEntry(definition, path[0]);
  if (!top) return {};
  const Json* at = &top->json();
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (!at->is_object()) return {};
    const Json* next = innerEntry(*at, path[i]);
    if (!next) return {};
    at = next;
  }
  if (!at->is_object()) return {};
  std::vector<std::string> known;
  for (const auto& k : knownFieldKeysAt(field, paths)) known.push_back(detail::lowerAscii(k));
  std::vector<std::pair<std::string, std::string>> extra;
  for (const auto& [key, value] : at->items()) {
    if (value.is_null() || std::find(known.begin(), known.end(), detail::lowerAscii(key)) != known.end()) continue;
    if (value.is_array()) {
      std::vector<std::string> items;
      for (const auto& item : value) items.push_back(plainText(item));
      extra.emplace_back(key, detail::joined(items, ", "));
    } else {
      extra.emplace_back(key, plainText(value));
    }
  }
  return Map<std::string, std::string>(std::move(extra));
}

Json CustomProxy::toJson() const { return records::recordToJson(*this); }

CustomProxy CustomProxy::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  Json known = json;
  known.erase("emptyOptions");
  CustomProxy proxy = records::recordFromJson<CustomProxy>(known);
  if (auto it = json.find("emptyOptions"); it != json.end() && !it->is_null()) {
    if (!it->is_array()) records::throwWrongType(*it, "List", "emptyOptions");
    std::vector<ProxyField> options;
    for (const auto& item : *it)
      if (item.is_string())
        if (auto f = records::enumFromName<ProxyField>(item.get_ref<const std::string&>())) options.push_back(*f);
    proxy.emptyOptions = Set<ProxyField>(std::move(options));
  }
  return proxy;
}

// ---- rule providers ----

std::string ClashProvider::fileName() const { return md5Hex(std::to_string(id) + "@" + url); }

bool ClashProvider::storedConverted() const {
  return format && *format != RuleProviderFormat::mrs && behavior && *behavior != RuleProviderBehavior::classical;
}

std::string ClashProvider::filePath(std::string_view dataDirectory) const {
  return pathBelow(dataDirectory, "providers/rules/" + fileName());
}

std::string ClashProvider::corePath(std::string_view dataDirectory) const {
  std::string path = filePath(dataDirectory);
  return storedConverted() ? compiledRuleSetPath(path) : path;
}

std::string compiledRuleSetPath(std::string_view filePath) { return std::string(filePath) + ".mrs"; }

Json ClashProvider::toRuleProviderMap(const std::string& path) const {
  if (!behavior) throw std::logic_error("the behavior of rule provider " + label + " is not known yet");
  const bool converted = storedConverted();
  if (!converted && !format) throw std::logic_error("the format of rule provider " + label + " is not known yet");
  return Json{{"type", "file"},
              {"path", path},
              {"behavior", records::enumName(*behavior)},
              {"format", converted ? std::string("mrs") : std::string(records::enumName(*format))}};
}

std::string profileFilePath(std::string_view dataDirectory, std::int64_t profileId) {
  return pathBelow(dataDirectory, "profiles/" + std::to_string(profileId) + ".yaml");
}

Profile Profile::create(std::optional<std::string> label, std::string url) {
  Profile profile;
  profile.id = newRecordId();
  profile.type = url.empty() ? ProfileType::file : ProfileType::url;
  profile.label = label.value_or(std::string());
  profile.url = std::move(url);
  profile.ageSecretKey = Secret<std::string>(std::string());
  profile.autoUpdateDuration = kDefaultAutoUpdateDuration;
  profile.autoUpdate = true;
  profile.extendType = ExtendType::standard;
  return profile;
}

std::string Profile::displayLabel() const {
  const QString trimmedLabel = QString::fromStdString(label).trimmed();
  if (!trimmedLabel.isEmpty()) return trimmedLabel.toStdString();
  if (const auto parsed = parseWebUrl(url)) {
    const QString host = parsed->host().trimmed();
    if (!host.isEmpty()) return host.toStdString();
  }
  return std::to_string(id);
}

std::string Profile::updatingKey() const { return "profile_" + std::to_string(id); }

Json Profile::toJson() const {
  Json json = records::recordToJson(*this);
  // The key lives in secure storage; no document the application writes carries it.
  json["ageSecretKey"] = "";
  return json;
}

Profile Profile::fromJson(const Json& json) {
  Profile profile = records::recordFromJson<Profile>(json);
  if (!profile.ageSecretKey) profile.ageSecretKey = Secret<std::string>(std::string());
  return profile;
}

std::string Profile::file(std::string_view dataDirectory, bool create) const {
  const std::string path = profileFilePath(dataDirectory, id);
  if (create) {
    const std::filesystem::path file(path);
    std::filesystem::create_directories(file.parent_path());
    if (!std::filesystem::exists(file)) {
      std::ofstream out(file, std::ios::app);
      if (!out) throw std::runtime_error("Cannot create the profile file " + path);
    }
  }
  return path;
}

// ---- the document summary ----

Json ClashConfig::toJson() const { return records::recordToJson(*this); }

ClashConfig ClashConfig::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  ClashConfig c;
  c.proxyGroups = listOf<ProxyGroup>(json, "proxy-groups", [](const Json& j) { return ProxyGroup::fromJson(j); });
  c.rules = listOf<Rule>(json, "rules", [](const Json& j) {
    if (!j.is_string()) records::detail::throwTypeError("String", j);
    return Rule::parse(j.get_ref<const std::string&>());
  });
  c.proxies = listOf<Proxy>(json, "proxies", [](const Json& j) { return Proxy::fromJson(j); });
  c.proxyProviders = namesOf(json, "proxy-providers");
  c.ruleProviders = namesOf(json, "rule-providers");
  c.subRules = namesOf(json, "sub-rules");
  return c;
}

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(CustomProxy)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ClashConfig)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(Profile)
