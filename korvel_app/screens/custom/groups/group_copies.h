#pragma once

// Copies of a custom profile's proxy groups, each under the first free name that its base name
// takes with a counter of at least two digits.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "korvel_app/models/proxy_group.h"

namespace korvel::screens::custom {

// The name without a trailing "-" and two or more digits: "Auto-2024" gives "Auto", while
// "Auto-7" stays as it is.
std::string copyBaseName(const std::string& name);

// The first of "base-01", "base-02", … (base as copyBaseName gives it) that `taken` lacks; it
// is added to `taken`.
std::string takeCopyName(const std::string& name, std::unordered_set<std::string>& taken);

// Copies of the groups whose ids are in `ids`, in list order, keyed by the id of the group each
// copies: a new id from `nextId` and a name that no built-in policy, custom proxy of the profile
// (`proxyNames`, none while they load), group or earlier copy has; every other field unchanged.
Map<std::int64_t, models::ProxyGroup> proxyGroupCopies(const List<models::ProxyGroup>& groups,
                                                       const std::set<std::int64_t>& ids,
                                                       const std::optional<Set<std::string>>& proxyNames,
                                                       const std::function<std::int64_t()>& nextId);

}  // namespace korvel::screens::custom
