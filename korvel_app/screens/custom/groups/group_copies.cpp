#include "korvel_app/screens/custom/groups/group_copies.h"

#include <utility>
#include <vector>

#include "korvel_app/models/custom_profile.h"

namespace korvel::screens::custom {

namespace group_copies_detail {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// "-01" … "-09", then "-10" on.
std::string copyCounter(int n) { return (n < 10 ? "-0" : "-") + std::to_string(n); }

}  // namespace group_copies_detail

std::string copyBaseName(const std::string& name) {
  std::size_t digits = 0;
  while (digits < name.size() && group_copies_detail::isAsciiDigit(name[name.size() - 1 - digits])) ++digits;
  if (digits < 2 || digits == name.size() || name[name.size() - 1 - digits] != '-') return name;
  return name.substr(0, name.size() - 1 - digits);
}

std::string takeCopyName(const std::string& name, std::unordered_set<std::string>& taken) {
  const std::string base = copyBaseName(name);
  for (int n = 1;; ++n) {
    std::string candidate = base + group_copies_detail::copyCounter(n);
    if (taken.insert(candidate).second) return candidate;
  }
}

Map<std::int64_t, models::ProxyGroup> proxyGroupCopies(const List<models::ProxyGroup>& groups,
                                                       const std::set<std::int64_t>& ids,
                                                       const std::optional<Set<std::string>>& proxyNames,
                                                       const std::function<std::int64_t()>& nextId) {
  std::unordered_set<std::string> taken;
  for (const std::string& name : models::reservedGroupNames()) taken.insert(name);
  if (proxyNames)
    for (const std::string& name : *proxyNames) taken.insert(name);
  for (const models::ProxyGroup& group : groups) taken.insert(group.name);
  std::vector<std::pair<std::int64_t, models::ProxyGroup>> copies;
  for (const models::ProxyGroup& group : groups) {
    if (!ids.contains(group.id)) continue;
    models::ProxyGroup copy = group;
    copy.id = nextId();
    copy.name = takeCopyName(group.name, taken);
    copies.emplace_back(group.id, std::move(copy));
  }
  return Map<std::int64_t, models::ProxyGroup>(std::move(copies));
}

}  // namespace korvel::screens::custom
