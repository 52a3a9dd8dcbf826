#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

#include <charconv>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/common/snowflake.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/text_util.h"
#include "korvel_app/models/yaml_read.h"

namespace korvel::screens::custom {

using models::CustomProxy;

namespace {

bool removes(const std::optional<Json>& value) {
  if (!value || value->is_null()) return true;
  if (value->is_string()) return value->get_ref<const std::string&>().empty();
  return value->is_object() && value->empty();
}

const Json* childAt(const Json& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  const auto found = findKeyIgnoringCase(map, key);
  if (!found) return nullptr;
  const Json& child = map.at(*found);
  return child.is_null() ? nullptr : &child;
}

// The counter of a taken name: "-01" … "-09", then "-10" on.
std::string numberedName(const std::string& base, int counter) {
  return base + (counter < 10 ? "-0" : "-") + std::to_string(counter);
}

}  // namespace

Json definitionJson(const Definition& definition) {
  Json out = Json::object();
  // The keys are unique already: appended without a lookup each.
  auto& entries = out.get_ref<Json::object_t&>();
  entries.reserve(definition.size());
  for (const auto& [key, value] : definition) entries.emplace_back(key, value.json());
  return out;
}

Definition definitionOf(const Json& map) {
  if (!map.is_object()) return {};
  std::vector<std::pair<std::string, AnyValue>> entries;
  entries.reserve(map.size());
  for (const auto& [key, value] : map.items()) entries.emplace_back(key, AnyValue(value));
  return Definition(std::move(entries));
}

std::optional<std::string> proxyServer(const CustomProxy& proxy) {
  const AnyValue* server = proxy.definition.find("server");
  if (!server || server->isNull()) return std::nullopt;
  return models::plainText(server->json());
}

std::optional<std::int64_t> proxyPort(const CustomProxy& proxy) {
  const AnyValue* port = proxy.definition.find("port");
  if (!port || port->isNull()) return std::nullopt;
  const Json& value = port->json();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const std::string text = models::plainText(value);
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return parsed;
}

std::optional<std::string> findKeyIgnoringCase(const Json& map, std::string_view key) {
  if (!map.is_object()) return std::nullopt;
  if (map.contains(key)) return std::string(key);
  const std::string lower = models::detail::lowerAscii(key);
  for (const auto& [name, value] : map.items())
    if (models::detail::lowerAscii(name) == lower) return name;
  return std::nullopt;
}

std::optional<std::string> findKeyIgnoringCase(const Definition& map, std::string_view key) {
  const std::string exact(key);
  if (map.contains(exact)) return exact;
  const std::string lower = models::detail::lowerAscii(key);
  for (const auto& [name, value] : map)
    if (models::detail::lowerAscii(name) == lower) return name;
  return std::nullopt;
}

std::optional<Json> valueAt(const CustomProxy& proxy, const KeyPath& path) {
  if (path.empty()) return std::nullopt;
  const auto top = findKeyIgnoringCase(proxy.definition, path.front());
  if (!top) return std::nullopt;
  const AnyValue& first = proxy.definition.at(*top);
  if (first.isNull()) return std::nullopt;
  const Json* at = &first.json();
  for (std::size_t i = 1; i < path.size(); ++i) {
    at = childAt(*at, path[i]);
    if (!at) return std::nullopt;
  }
  return *at;
}

std::vector<std::string> valuesAt(const CustomProxy& proxy, const KeyPath& path) {
  const std::optional<Json> value = valueAt(proxy, path);
  std::vector<std::string> out;
  if (!value) return out;
  if (value->is_array()) {
    for (const Json& item : *value) out.push_back(models::plainText(item));
  } else if (value->is_string() && !value->get_ref<const std::string&>().empty()) {
    out.push_back(value->get<std::string>());
  }
  return out;
}

Json setAtPath(const Json& map, const KeyPath& path, const std::optional<Json>& value) {
  Json out = map.is_object() ? map : Json::object();
  if (path.empty()) return out;
  const std::string key = findKeyIgnoringCase(out, path.front()).value_or(path.front());
  std::optional<Json> next = value;
  if (path.size() > 1) {
    const auto found = out.find(key);
    const Json child = found != out.end() && found->is_object() ? *found : Json::object();
    next = setAtPath(child, KeyPath(path.begin() + 1, path.end()), value);
  }
  if (removes(next))
    out.erase(key);
  else
    out[key] = std::move(*next);
  return out;
}

Definition setAtPath(const Definition& map, const KeyPath& path, const std::optional<Json>& value) {
  if (path.empty()) return map;
  const std::string key = findKeyIgnoringCase(map, path.front()).value_or(path.front());
  std::optional<Json> next = value;
  if (path.size() > 1) {
    const AnyValue* child = map.find(key);
    next = setAtPath(child && child->json().is_object() ? child->json() : Json::object(),
                     KeyPath(path.begin() + 1, path.end()), value);
  }
  std::vector<std::pair<std::string, AnyValue>> entries;
  entries.reserve(map.size() + 1);
  bool placed = false;
  for (const auto& [name, old] : map) {
    if (name != key) {
      entries.emplace_back(name, old);
    } else if (!removes(next)) {
      entries.emplace_back(name, AnyValue(*next));
      placed = true;
    }
  }
  if (!placed && !removes(next)) entries.emplace_back(key, AnyValue(*next));
  return Definition(std::move(entries));
}

CustomProxy setKey(const CustomProxy& proxy, const KeyPath& path, const std::optional<Json>& value) {
  CustomProxy out = proxy;
  out.definition = setAtPath(proxy.definition, path, value);
  return out;
}

std::vector<CustomProxy> withoutEmptyOptions(std::vector<CustomProxy> proxies) {
  for (CustomProxy& proxy : proxies) proxy.emptyOptions = {};
  return proxies;
}

List<CustomProxy> uniqueNamedProxies(const std::vector<Definition>& definitions,
                                     const std::vector<CustomProxy>& existing, const Set<std::string>& groupNames) {
  std::unordered_set<std::string> taken;
  for (const auto& name : models::reservedProxyNames()) taken.insert(name);
  for (const auto& name : groupNames) taken.insert(name);
  for (const auto& proxy : existing) taken.insert(proxy.name());
  std::vector<CustomProxy> out;
  out.reserve(definitions.size());
  for (const Definition& definition : definitions) {
    const std::string base = models::proxyDisplayName(definitionJson(definition));
    std::string name = base;
    for (int counter = 1; taken.contains(name); ++counter) name = numberedName(base, counter);
    taken.insert(name);
    out.push_back(
        CustomProxy{.id = common::snowflake().nextId(), .definition = setAtPath(definition, {"name"}, Json(name))});
  }
  return List<CustomProxy>(std::move(out));
}

namespace {

Json mergeRetainedJson(const Json& next, const Json& old, const Json& oldDecoded) {
  Json out = next;
  for (const auto& [key, value] : old.items()) {
    const auto decoded = oldDecoded.find(key);
    if (decoded == oldDecoded.end()) {
      if (!out.contains(key)) out[key] = value;
    } else if (value.is_object() && decoded->is_object() && out.contains(key) && out[key].is_object()) {
      out[key] = mergeRetainedJson(out[key], value, *decoded);
    }
  }
  return out;
}

}  // namespace

Definition mergeRetainedFields(const Definition& next, const Definition& old, const Definition& oldDecoded) {
  return definitionOf(mergeRetainedJson(definitionJson(next), definitionJson(old), definitionJson(oldDecoded)));
}

}  // namespace korvel::screens::custom
