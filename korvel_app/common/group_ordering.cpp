#include "korvel_app/common/group_ordering.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvel_app/common/text_helpers.h"
#include "platform/records/json.h"

namespace korvel::common {

using models::DelayMap;
using models::DelayState;
using models::Group;
using models::GroupIndex;
using models::GroupType;
using models::Proxy;
using models::SelectedMap;
using models::SelectedProxyState;

namespace {

// The value trimmed when it is not blank, else the fallback trimmed.
std::string nonBlankOr(const std::optional<std::string>& value, std::string_view fallback) {
  return firstNonBlank(value ? std::optional<std::string_view>(*value) : std::nullopt, {fallback});
}

// The code point starting at `text[0]`, or nothing for malformed UTF-8.
std::optional<char32_t> codePointAt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || length > text.size()) return std::nullopt;
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

// Code points in UTF-16 code unit order: U+E000..U+FFFF sort after the supplementary
// characters, whose surrogates (U+D800..) come first.
char32_t utf16OrderKey(char32_t cp) { return cp >= 0xE000 && cp <= 0xFFFF ? cp + 0x200000 : cp; }

// Ordinal comparison by UTF-16 code units, the order names are sorted in everywhere.
bool lessByCodeUnits(std::string_view a, std::string_view b) {
  auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ib == b.end()) return false;
  if (ia == a.end()) return true;
  std::size_t start = static_cast<std::size_t>(ia - a.begin());
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  auto ca = codePointAt(a.substr(start));
  auto cb = codePointAt(b.substr(start));
  if (ca && cb && *ca != *cb) return utf16OrderKey(*ca) < utf16OrderKey(*cb);
  return static_cast<unsigned char>(*ia) < static_cast<unsigned char>(*ib);
}

int delayRank(std::int64_t delay) {
  if (delay > 0) return 0;
  if (delay == 0) return 1;
  if (delay == -1) return 2;
  return 3;
}

// The core's own policies: never hidden, whatever their delays.
bool isSpecialType(std::string_view type) {
  static constexpr std::array<std::string_view, 7> kTypes = {"Reject", "RejectDrop", "Pass",      "PassRule",
                                                             "Rematch", "Compatible", "Dns"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

std::optional<std::int64_t> recordedDelay(const DelayMap& delays, const std::string& url, const std::string& name) {
  const auto* byName = delays.find(url);
  if (!byName) return std::nullopt;
  const auto* delay = byName->find(name);
  return delay ? *delay : std::nullopt;
}

// A group entry of the core's proxy list with its member names replaced by their entries;
// nothing when the entry is no group.
std::optional<Json> groupEntry(const Map<std::string, AnyValue>& proxies, const AnyValue& raw) {
  const Json& entry = raw.json();
  if (!entry.is_object()) return std::nullopt;
  auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) return std::nullopt;
  // The core names group types as "Selector"; a configuration writes "select". Both count.
  const auto& typeName = type->get_ref<const std::string&>();
  if (!records::enumFromName<GroupType>(typeName) && !records::enumFromWire<GroupType>(typeName)) return std::nullopt;

  Json members = Json::array();
  if (auto all = entry.find("all"); all != entry.end() && all->is_array()) {
    for (const auto& name : *all) {
      if (!name.is_string()) continue;
      if (const auto* member = proxies.find(name.get_ref<const std::string&>())) members.push_back(member->json());
    }
  }
  Json copy = entry;
  copy["all"] = std::move(members);
  return copy;
}

}  // namespace

List<Group> buildGroups(const models::ComputeGroupsState& state) {
  const auto& proxies = state.proxiesData.proxies;
  if (proxies.empty()) return {};

  std::vector<Group> groups;
  for (const auto& name : state.proxiesData.all) {
    const AnyValue* raw = proxies.find(name);
    if (!raw) continue;
    if (auto entry = groupEntry(proxies, *raw)) groups.push_back(Group::fromJson(*entry));
  }

  switch (state.sortType) {
    case models::ProxiesSortType::none:
      break;
    case models::ProxiesSortType::name:
      for (auto& group : groups) group.all = sortOfName(group.all);
      break;
    case models::ProxiesSortType::delay: {
      const GroupIndex index{List<Group>(groups)};
      for (auto& group : groups) {
        group.all = sortOfDelay(index, group.all, state.delayMap, state.selectedMap,
                                nonBlankOr(group.testUrl, state.defaultTestUrl));
      }
      break;
    }
  }
  return groups;
}

List<Proxy> sortOfName(const List<Proxy>& members) {
  std::vector<Proxy> sorted = members.toVector();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Proxy& a, const Proxy& b) { return lessByCodeUnits(a.name, b.name); });
  return sorted;
}

List<Proxy> sortOfDelay(const GroupIndex& groups, const List<Proxy>& proxies, const DelayMap& delayMap,
                        const SelectedMap& selectedMap, const std::string& testUrl) {
  std::unordered_map<std::string, DelayState> states;
  states.reserve(proxies.size());
  for (const auto& member : proxies)
    states[member.name] = models::delayStateOf(delayMap, groups, member.name, selectedMap, testUrl);

  std::vector<Proxy> sorted = proxies.toVector();
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Proxy& a, const Proxy& b) {
    return compareDelayStates(states.at(a.name), states.at(b.name)) < 0;
  });
  return sorted;
}

int compareDelayStates(const DelayState& a, const DelayState& b) {
  const int rankA = delayRank(a.delay);
  const int rankB = delayRank(b.delay);
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  if (a.delay != b.delay) return a.delay < b.delay ? -1 : 1;
  if (a.group != b.group) return a.group ? -1 : 1;
  return 0;
}

std::unordered_map<std::string, std::string> memberTypes(const List<Group>& groups) {
  std::unordered_map<std::string, std::string> typeOfMember;
  for (const auto& group : groups)
    for (const auto& member : group.all) typeOfMember[member.name] = member.type;
  return typeOfMember;
}

Group hideTimedOutMembersOf(const Group& group, const TimedOutContext& context) {
  auto resolve = [&](const std::string& name) -> const SelectedProxyState& {
    auto it = context.resolved.find(name);
    if (it == context.resolved.end())
      it = context.resolved.emplace(name, models::resolveSelectedProxy(name, context.index, context.selectedMap)).first;
    return it->second;
  };
  const std::string groupUrl = nonBlankOr(group.testUrl, context.defaultTestUrl);
  const Group* base = context.index.find(group.name);
  const std::string* saved = context.selectedMap.find(group.name);
  const std::string selected = models::currentSelectedName(base ? *base : group, saved ? *saved : std::string());

  auto passes = [&](const Proxy& member) {
    if (member.name == selected) return true;
    if (context.index.find(member.name)) return true;
    const SelectedProxyState& state = resolve(member.name);
    if (auto type = context.typeOfMember.find(state.proxyName);
        type != context.typeOfMember.end() && isSpecialType(type->second))
      return true;
    auto delay = recordedDelay(context.delays, nonBlankOr(state.testUrl, groupUrl), state.proxyName);
    return !delay || *delay >= 1;
  };

  std::vector<Proxy> kept;
  for (const auto& member : group.all)
    if (passes(member)) kept.push_back(member);
  return kept.empty() ? group : group.with(&Group::all, List<Proxy>(std::move(kept)));
}

List<Group> hideTimedOutMembers(const List<Group>& allGroups, const std::string& defaultTestUrl,
                                const DelayMap& delays, const List<Group>& groups, const SelectedMap& selectedMap) {
  const GroupIndex index(allGroups);
  const auto typeOfMember = memberTypes(allGroups);
  std::unordered_map<std::string, SelectedProxyState> resolved;
  const TimedOutContext context{index, typeOfMember, defaultTestUrl, delays, selectedMap, resolved};
  std::vector<Group> result;
  result.reserve(groups.size());
  for (const auto& group : groups) result.push_back(hideTimedOutMembersOf(group, context));
  return result;
}

}  // namespace korvel::common
