#pragma once

// The members of a proxy group, or the filters of a proxy provider's options, as one ordered
// list of entries: read from the target's separate fields and written back into them, the
// shown order kept in the target's compact `memberLayout`. Writing a list and reading it
// back gives the same list.

#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"

namespace korvel::screens::custom::detail {

using models::detail::Member;
using models::detail::MemberKind;

// The kind under which an entry is laid out: providers stand among the proxies.
MemberKind layoutKindOf(MemberKind kind);

// The layout that keeps `entries` in their order: none when their layout kinds already come
// in kind order (also for no or one entry), else the layout kinds of the entries before the
// ordered tail.
std::optional<List<std::string>> layoutOf(const std::vector<Member>& entries);

// A proxy group's members: proxies, providers, the two auto-include switches and filters.
struct GroupMembers {
  using Target = models::ProxyGroup;
  static const std::vector<MemberKind>& kinds();
  static const std::vector<MemberKind>& layoutKinds();
  // The entries of a layout kind: proxies with the providers placed among them.
  static std::vector<Member> entriesOf(const Target& group, MemberKind kind);
  // The target with the entries' names and provider positions, fields left as they were
  // where nothing changed.
  static Target withEntries(const Target& group, const std::vector<Member>& entries);
};

// A proxy provider's filters: its filter and exclude filter patterns.
struct ProviderFilters {
  using Target = models::ProxyProviderOptions;
  static const std::vector<MemberKind>& kinds();
  static const std::vector<MemberKind>& layoutKinds();
  static std::vector<Member> entriesOf(const Target& options, MemberKind kind);
  static Target withEntries(const Target& options, const std::vector<Member>& entries);
};

// The target's entries in their shown order: taken kind by kind as `memberLayout` names
// them, then the rest kind by kind.
template <class Host>
std::vector<Member> readEntries(const typename Host::Target& target);

// The target holding `entries`, in their order.
template <class Host>
typename Host::Target applyEntries(const typename Host::Target& target, const std::vector<Member>& entries);

}  // namespace korvel::screens::custom::detail
