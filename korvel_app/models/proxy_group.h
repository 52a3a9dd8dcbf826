#pragma once

// Proxy groups as the user defines them in a custom profile. The JSON form uses the keys of
// the core's proxy-group entries, so that an entry of a configuration document decodes
// directly into a ProxyGroup; the database keeps the same JSON, so its keys are a stored
// format.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "korvel_app/models/references.h"
#include "platform/records/record.h"

namespace korvel::models {

struct ProxyGroup {
  std::optional<std::int64_t> profileId;
  std::int64_t id = 0;
  std::string name;
  GroupType type = GroupType::Selector;
  std::optional<List<std::string>> proxies;
  std::optional<List<std::string>> use;
  std::optional<Map<std::string, std::int64_t>> usePosition;
  std::optional<std::int64_t> interval;
  std::optional<bool> lazy;
  std::optional<bool> disableUDP;
  std::optional<std::string> url;
  std::optional<std::int64_t> timeout;
  std::optional<std::int64_t> maxFailedTimes;
  // Patterns joined by "`".
  std::optional<std::string> filter;
  std::optional<std::string> excludeFilter;
  std::optional<std::string> excludeType;
  std::optional<std::string> expectedStatus;
  std::optional<std::int64_t> tolerance;
  std::optional<LoadBalanceStrategy> strategy;
  std::optional<std::string> hashKey;
  std::optional<std::string> defaultSelected;
  std::optional<std::string> emptyFallback;
  std::optional<bool> includeAllProxies;
  std::optional<bool> includeAllProviders;
  std::optional<bool> hidden;
  std::optional<std::string> icon;
  std::optional<std::string> order;
  std::optional<List<std::string>> memberLayout;

  static constexpr auto kJsonKeyStyle = records::KeyStyle::kebab;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {
      {"profileId", "profileId"}, {"disableUDP", "disable-udp"}, {"memberLayout", "memberLayout"}};
  // Writing puts all 28 keys, absent values as null. Reading gives a group without "id" a
  // new id, and "include-all": true sets both include flags.
  KORVEL_JSON_RECORD(ProxyGroup, profileId, id, name, type, proxies, use, usePosition, interval, lazy, disableUDP, url,
                     timeout, maxFailedTimes, filter, excludeFilter, excludeType, expectedStatus, tolerance, strategy,
                     hashKey, defaultSelected, emptyFallback, includeAllProxies, includeAllProviders, hidden, icon,
                     order, memberLayout)
  KORVEL_REQUIRED(name, type)

  // The group's entry of the core's "proxy-groups": the options that apply to its type and
  // hold something. Never writes profileId, id, order or memberLayout.
  Json toConfigMap() const;

  // The provider positions that take effect: those of providers named in `use`, below the
  // number of proxies, negatives raised to 0; absent when none remains.
  std::optional<Map<std::string, std::int64_t>> clampedUsePosition() const;

  // A copy with member names, `defaultSelected` and `emptyFallback` renamed.
  ProxyGroup renameProxies(const Renames& renames) const;
};

// The group types the group editor offers (not relay).
const List<GroupType>& editableGroupTypes();

// A raw "use-position" value read as provider name -> index; entries whose value is no
// whole number are dropped, `aliases` renames providers. Null when the value is no map.
std::optional<Map<std::string, std::int64_t>> parseUsePosition(const Json& raw, const Renames& aliases = {});

// A raw member list as texts, renamed, repeats dropped; empty when the value is no list.
List<std::string> renameMemberNames(const Json& raw, const Renames& renames);

// The group after its YAML text was edited: what the text shows replaces the group's
// entry, what it cannot show (id, profile, order, options that do not apply to the type)
// is kept. Throws FormatError "Not a proxy group mapping", YamlError for text that is not
// YAML, and records::DecodeError for values the group cannot take; the group is unchanged.
ProxyGroup proxyGroupFromYaml(const ProxyGroup& group, std::string_view text);

namespace detail {

// The empty fallback that takes effect: the group's own, or "COMPATIBLE".
std::string emptyFallbackOf(const ProxyGroup& group);

// The group editor's member form: one list of entries, each a kind and a name.
KORVEL_ENUM(MemberKind, proxy, provider, allProxies, allProviders, filter, excludeFilter)

struct Member {
  MemberKind kind = MemberKind::proxy;
  std::string name;
  friend bool operator==(const Member&, const Member&) = default;
};

// The members of one kind ("*" for an include flag; filters split at "`").
std::vector<std::string> membersOf(const ProxyGroup& group, MemberKind kind);
// A copy whose members of one kind are `names` (an empty list clears the field).
ProxyGroup withMembers(const ProxyGroup& group, MemberKind kind, const std::vector<std::string>& names);

// Proxies and providers in one list: each provider stands before the proxy at its position,
// providers without a valid position after all proxies.
std::vector<Member> orderedMembers(const ProxyGroup& group);
// A copy taking proxies, providers and positions from an ordered list; a field whose names
// do not change is kept as it was.
ProxyGroup withOrderedMembers(const ProxyGroup& group, const std::vector<Member>& members);

// The filter patterns of a "`"-joined text, empty parts dropped; and back.
std::vector<std::string> splitPatterns(const std::optional<std::string>& text);
std::optional<std::string> joinPatterns(const std::vector<std::string>& patterns);

}  // namespace detail

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ProxyGroup)
