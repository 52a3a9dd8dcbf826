#include "korvel_app/models/proxy_group.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "korvel_app/models/format_error.h"
#include "korvel_app/models/record_ids.h"
#include "korvel_app/models/text_util.h"
#include "platform/base/strings.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::models {

KORVEL_RECORD_IMPL(ProxyGroup)

namespace {

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }

template <class T>
bool filled(const std::optional<List<T>>& l) {
  return l && !l->empty();
}

// A base-10 whole number with an optional sign, as a text holds it.
std::optional<std::int64_t> decimal(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// ---- JSON ----

Json ProxyGroup::toJson() const { return records::recordToJson(*this); }

ProxyGroup ProxyGroup::fromJson(const Json& json) {
  ProxyGroup group = records::recordFromJson<ProxyGroup>(json);
  if (auto id = json.find("id"); id == json.end() || id->is_null()) group.id = newRecordId();
  if (auto all = json.find("include-all"); all != json.end() && *all == Json(true)) {
    group.includeAllProxies = true;
    group.includeAllProviders = true;
  }
  return group;
}

// ---- the core entry ----

std::optional<Map<std::string, std::int64_t>> ProxyGroup::clampedUsePosition() const {
  if (!use || !usePosition) return std::nullopt;
  const auto memberCount = static_cast<std::int64_t>(proxies ? proxies->size() : 0);
  std::vector<std::pair<std::string, std::int64_t>> kept;
  for (const auto& provider : *use) {
    const std::int64_t* position = usePosition->find(provider);
    if (!position || *position >= memberCount) continue;
    kept.emplace_back(provider, std::max<std::int64_t>(*position, 0));
  }
  if (kept.empty()) return std::nullopt;
  return Map<std::string, std::int64_t>(std::move(kept));
}

Json ProxyGroup::toConfigMap() const {
  Json out = Json::object();
  out["name"] = name;
  out["type"] = std::string(records::enumWireName(type));
  if (filled(proxies)) out["proxies"] = records::encodeValue(*proxies);
  if (filled(use)) out["use"] = records::encodeValue(*use);
  if (auto positions = clampedUsePosition()) out["use-position"] = records::encodeValue(*positions);
  if (filled(url)) out["url"] = *url;
  if (interval) out["interval"] = *interval;
  if (timeout) out["timeout"] = *timeout;
  if (maxFailedTimes) out["max-failed-times"] = *maxFailedTimes;
  if (filled(emptyFallback)) out["empty-fallback"] = *emptyFallback;
  if (lazy) out["lazy"] = *lazy;
  if (disableUDP) out["disable-udp"] = *disableUDP;
  if (filled(filter)) out["filter"] = *filter;
  if (filled(excludeFilter)) out["exclude-filter"] = *excludeFilter;
  if (filled(excludeType)) out["exclude-type"] = *excludeType;
  if (filled(expectedStatus)) out["expected-status"] = *expectedStatus;
  if (includeAllProxies == true) out["include-all-proxies"] = true;
  if (includeAllProviders == true) out["include-all-providers"] = true;
  if (hidden) out["hidden"] = *hidden;
  if (filled(icon)) out["icon"] = *icon;
  if (type == GroupType::URLTest && tolerance) out["tolerance"] = *tolerance;
  if (type == GroupType::Selector && filled(defaultSelected)) out["default-selected"] = *defaultSelected;
  if (type == GroupType::LoadBalance) {
    if (strategy) out["strategy"] = std::string(records::enumWireName(*strategy));
    if (strategy != LoadBalanceStrategy::roundRobin && filled(hashKey)) out["hash-key"] = *hashKey;
  }
  return out;
}

ProxyGroup ProxyGroup::renameProxies(const Renames& renames) const {
  ProxyGroup copy = *this;
  if (proxies) {
    std::vector<std::string> names;
    names.reserve(proxies->size());
    for (const auto& p : *proxies) names.push_back(renamed(renames, p));
    copy.proxies = List<std::string>(std::move(names));
  }
  if (defaultSelected) copy.defaultSelected = renamed(renames, *defaultSelected);
  if (emptyFallback) copy.emptyFallback = renamed(renames, *emptyFallback);
  return copy;
}

const List<GroupType>& editableGroupTypes() {
  static const List<GroupType> types = {GroupType::Selector, GroupType::URLTest, GroupType::Fallback,
                                        GroupType::LoadBalance};
  return types;
}

std::optional<Map<std::string, std::int64_t>> parseUsePosition(const Json& raw, const Renames& aliases) {
  if (!raw.is_object()) return std::nullopt;
  std::vector<std::pair<std::string, std::int64_t>> entries;
  for (const auto& [key, value] : raw.items()) {
    auto position = decimal(plainText(value));
    if (!position) continue;
    entries.emplace_back(renamed(aliases, key), *position);
  }
  return Map<std::string, std::int64_t>(std::move(entries));
}

List<std::string> renameMemberNames(const Json& raw, const Renames& renames) {
  if (!raw.is_array()) return {};
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const auto& item : raw) {
    std::string name = renamed(renames, plainText(item));
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return List<std::string>(std::move(names));
}

ProxyGroup proxyGroupFromYaml(const ProxyGroup& group, std::string_view text) {
  const Json parsed = readYaml(text);
  auto isMapping = [&] {
    if (!parsed.is_object()) return false;
    auto name = parsed.find("name");
    auto type = parsed.find("type");
    return name != parsed.end() && (name->is_string() || name->is_number()) && type != parsed.end() &&
           type->is_string();
  };
  if (!isMapping()) throw FormatError("Not a proxy group mapping");

  // What the text does not show is carried over from the group.
  const Json shown = group.toConfigMap();
  Json merged = Json::object();
  const Json stored = group.toJson();
  for (const auto& [key, value] : stored.items())
    if (!shown.contains(key) && key != "use-position") merged[key] = value;
  for (const auto& [key, value] : parsed.items()) merged[key] = value;

  static constexpr std::string_view kTextKeys[] = {"name",          "url",  "filter",           "exclude-filter",
                                                   "exclude-type",  "expected-status",        "hash-key",
                                                   "default-selected", "empty-fallback", "icon"};
  for (std::string_view key : kTextKeys) {
    auto it = parsed.find(std::string(key));
    if (it != parsed.end() && !it->is_null() && !it->is_string()) merged[std::string(key)] = plainText(*it);
  }
  for (const char* key : {"proxies", "use"}) {
    auto it = parsed.find(key);
    if (it == parsed.end() || !it->is_array()) continue;
    Json names = Json::array();
    for (const auto& item : *it) names.push_back(plainText(item));
    merged[key] = std::move(names);
  }
  if (auto it = parsed.find("use-position"); it != parsed.end()) {
    auto positions = parseUsePosition(*it);
    merged["use-position"] = positions ? records::encodeValue(*positions) : Json();
  }
  merged["id"] = group.id;

  ProxyGroup result = ProxyGroup::fromJson(merged);
  result.profileId = group.profileId;
  result.order = group.order;
  result.usePosition = result.clampedUsePosition();
  return result;
}

// ---- the member form ----

namespace detail {

std::string emptyFallbackOf(const ProxyGroup& group) {
  return group.emptyFallback && !group.emptyFallback->empty() ? *group.emptyFallback : "COMPATIBLE";
}

std::vector<std::string> splitPatterns(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text) return out;
  for (std::string_view part : splitAt(*text, '`'))
    if (!part.empty()) out.emplace_back(part);
  return out;
}

std::optional<std::string> joinPatterns(const std::vector<std::string>& patterns) {
  if (patterns.empty()) return std::nullopt;
  return joined(patterns, "`");
}

std::vector<std::string> membersOf(const ProxyGroup& group, MemberKind kind) {
  switch (kind) {
    case MemberKind::proxy:
      return group.proxies ? group.proxies->toVector() : std::vector<std::string>{};
    case MemberKind::provider:
      return group.use ? group.use->toVector() : std::vector<std::string>{};
    case MemberKind::allProxies:
      return group.includeAllProxies == true ? std::vector<std::string>{"*"} : std::vector<std::string>{};
    case MemberKind::allProviders:
      return group.includeAllProviders == true ? std::vector<std::string>{"*"} : std::vector<std::string>{};
    case MemberKind::filter:
      return splitPatterns(group.filter);
    case MemberKind::excludeFilter:
      return splitPatterns(group.excludeFilter);
  }
  return {};
}

ProxyGroup withMembers(const ProxyGroup& group, MemberKind kind, const std::vector<std::string>& names) {
  ProxyGroup copy = group;
  auto listOrNone = [&]() -> std::optional<List<std::string>> {
    if (names.empty()) return std::nullopt;
    return List<std::string>(names);
  };
  auto flag = [&]() -> std::optional<bool> {
    if (names.empty()) return std::nullopt;
    return true;
  };
  switch (kind) {
    case MemberKind::proxy:
      copy.proxies = listOrNone();
      break;
    case MemberKind::provider:
      copy.use = listOrNone();
      break;
    case MemberKind::allProxies:
      copy.includeAllProxies = flag();
      break;
    case MemberKind::allProviders:
      copy.includeAllProviders = flag();
      break;
    case MemberKind::filter:
      copy.filter = joinPatterns(names);
      break;
    case MemberKind::excludeFilter:
      copy.excludeFilter = joinPatterns(names);
      break;
  }
  return copy;
}

std::vector<Member> orderedMembers(const ProxyGroup& group) {
  const std::vector<std::string> proxies = membersOf(group, MemberKind::proxy);
  const std::vector<std::string> providers = membersOf(group, MemberKind::provider);
  const auto count = static_cast<std::int64_t>(proxies.size());
  std::vector<std::vector<std::string>> buckets(proxies.size() + 1);
  for (const auto& provider : providers) {
    std::int64_t position = count;
    if (group.usePosition)
      if (const std::int64_t* p = group.usePosition->find(provider); p && *p < count) position = std::max<std::int64_t>(*p, 0);
    buckets[static_cast<std::size_t>(position)].push_back(provider);
  }
  std::vector<Member> out;
  out.reserve(proxies.size() + providers.size());
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    for (auto& provider : buckets[i]) out.push_back(Member{MemberKind::provider, std::move(provider)});
    if (i < proxies.size()) out.push_back(Member{MemberKind::proxy, proxies[i]});
  }
  return out;
}

ProxyGroup withOrderedMembers(const ProxyGroup& group, const std::vector<Member>& members) {
  std::vector<std::string> proxies;
  std::vector<std::string> providers;
  std::vector<std::pair<std::string, std::int64_t>> positions;
  std::vector<std::pair<std::string, std::int64_t>> pending;  // providers waiting for a proxy after them
  for (const auto& m : members) {
    if (m.kind == MemberKind::proxy) {
      for (auto& p : pending) positions.push_back(std::move(p));
      pending.clear();
      proxies.push_back(m.name);
    } else if (m.kind == MemberKind::provider) {
      providers.push_back(m.name);
      pending.emplace_back(m.name, static_cast<std::int64_t>(proxies.size()));
    }
  }
  // Unchanged names keep their field as it was (an empty list stays one).
  ProxyGroup copy = group;
  if (proxies != membersOf(group, MemberKind::proxy)) copy = withMembers(copy, MemberKind::proxy, proxies);
  if (providers != membersOf(group, MemberKind::provider)) copy = withMembers(copy, MemberKind::provider, providers);
  std::optional<Map<std::string, std::int64_t>> usePosition;
  if (!positions.empty()) usePosition = Map<std::string, std::int64_t>(std::move(positions));
  if (!(usePosition == group.usePosition)) copy.usePosition = std::move(usePosition);
  return copy;
}

}  // namespace detail

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ProxyGroup)
