#include "korvel_app/screens/custom/group_members/member_entries.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/records/enums.h"

namespace korvel::screens::custom::detail {

namespace {

using models::ProxyGroup;
using models::ProxyProviderOptions;

std::vector<Member> entriesOfNames(MemberKind kind, const std::vector<std::string>& names) {
  std::vector<Member> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(Member{kind, name});
  return out;
}

std::vector<std::string> namesOfKind(const std::vector<Member>& entries, MemberKind kind) {
  std::vector<std::string> out;
  for (const Member& entry : entries)
    if (entry.kind == kind) out.push_back(entry.name);
  return out;
}

// Writes each editable kind whose names changed.
template <class Target>
Target withNames(const Target& target, const std::vector<MemberKind>& kinds, const std::vector<Member>& entries) {
  Target out = target;
  for (MemberKind kind : kinds) {
    std::vector<std::string> names = namesOfKind(entries, kind);
    if (names != models::detail::membersOf(out, kind)) out = models::detail::withMembers(out, kind, names);
  }
  return out;
}

}  // namespace

MemberKind layoutKindOf(MemberKind kind) { return kind == MemberKind::provider ? MemberKind::proxy : kind; }

std::optional<List<std::string>> layoutOf(const std::vector<Member>& entries) {
  // The start of the longest tail whose layout kinds never go back.
  std::size_t start = entries.size();
  while (start > 0 &&
         (start == entries.size() || layoutKindOf(entries[start - 1].kind) <= layoutKindOf(entries[start].kind)))
    --start;
  if (start == 0) return std::nullopt;
  std::vector<std::string> layout;
  layout.reserve(start);
  for (std::size_t i = 0; i < start; ++i) layout.emplace_back(records::enumName(layoutKindOf(entries[i].kind)));
  return List<std::string>(std::move(layout));
}

const std::vector<MemberKind>& GroupMembers::kinds() {
  static const std::vector<MemberKind> kinds = {MemberKind::proxy,      MemberKind::provider,
                                                MemberKind::allProxies, MemberKind::allProviders,
                                                MemberKind::filter,     MemberKind::excludeFilter};
  return kinds;
}

const std::vector<MemberKind>& GroupMembers::layoutKinds() {
  static const std::vector<MemberKind> kinds = {MemberKind::proxy, MemberKind::allProxies, MemberKind::allProviders,
                                                MemberKind::filter, MemberKind::excludeFilter};
  return kinds;
}

std::vector<Member> GroupMembers::entriesOf(const ProxyGroup& group, MemberKind kind) {
  if (kind == MemberKind::proxy) return models::detail::orderedMembers(group);
  return entriesOfNames(kind, models::detail::membersOf(group, kind));
}

ProxyGroup GroupMembers::withEntries(const ProxyGroup& group, const std::vector<Member>& entries) {
  std::vector<Member> placed;
  for (const Member& entry : entries)
    if (entry.kind == MemberKind::proxy || entry.kind == MemberKind::provider) placed.push_back(entry);
  // Proxies and providers with the providers' positions; the other kinds by their names.
  return withNames(models::detail::withOrderedMembers(group, placed), kinds(), entries);
}

const std::vector<MemberKind>& ProviderFilters::kinds() {
  static const std::vector<MemberKind> kinds = {MemberKind::filter, MemberKind::excludeFilter};
  return kinds;
}

const std::vector<MemberKind>& ProviderFilters::layoutKinds() { return kinds(); }

std::vector<Member> ProviderFilters::entriesOf(const ProxyProviderOptions& options, MemberKind kind) {
  return entriesOfNames(kind, models::detail::membersOf(options, kind));
}

ProxyProviderOptions ProviderFilters::withEntries(const ProxyProviderOptions& options,
                                                  const std::vector<Member>& entries) {
  return withNames(options, kinds(), entries);
}

template <class Host>
std::vector<Member> readEntries(const typename Host::Target& target) {
  const std::vector<MemberKind>& kinds = Host::layoutKinds();
  std::vector<std::vector<Member>> byKind;
  byKind.reserve(kinds.size());
  for (MemberKind kind : kinds) byKind.push_back(Host::entriesOf(target, kind));
  std::vector<std::size_t> taken(kinds.size(), 0);
  std::vector<Member> out;
  if (target.memberLayout)
    for (const std::string& name : *target.memberLayout) {
      const std::optional<MemberKind> kind = records::enumFromName<MemberKind>(name);
      if (!kind) continue;
      const auto at = std::find(kinds.begin(), kinds.end(), *kind);
      if (at == kinds.end()) continue;
      const auto k = static_cast<std::size_t>(at - kinds.begin());
      if (taken[k] < byKind[k].size()) out.push_back(byKind[k][taken[k]++]);
    }
  for (std::size_t k = 0; k < kinds.size(); ++k)
    for (std::size_t i = taken[k]; i < byKind[k].size(); ++i) out.push_back(byKind[k][i]);
  return out;
}

template <class Host>
typename Host::Target applyEntries(const typename Host::Target& target, const std::vector<Member>& entries) {
  typename Host::Target out = Host::withEntries(target, entries);
  std::optional<List<std::string>> layout = layoutOf(entries);
  if (!(layout == out.memberLayout)) out.memberLayout = std::move(layout);
  return out;
}

template std::vector<Member> readEntries<GroupMembers>(const ProxyGroup&);
template std::vector<Member> readEntries<ProviderFilters>(const ProxyProviderOptions&);
template ProxyGroup applyEntries<GroupMembers>(const ProxyGroup&, const std::vector<Member>&);
template ProxyProviderOptions applyEntries<ProviderFilters>(const ProxyProviderOptions&, const std::vector<Member>&);

}  // namespace korvel::screens::custom::detail
