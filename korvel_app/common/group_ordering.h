#pragma once

// Building the proxy groups from the core's proxy list, ordering their members, and hiding
// members that timed out.

#include <string>
#include <unordered_map>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/models/state.h"

namespace korvel::common {

// The groups of the core's proxy list in the core's order, each with its members ordered by
// the state's sort type. Entries that are no group are passed over, and member names
// without an entry are left out. Meant to run in the background (plain data in and out);
// a malformed group entry throws records::DecodeError.
List<models::Group> buildGroups(const models::ComputeGroupsState& state);

// The members sorted by name, code unit by code unit (no case folding, no locale).
List<models::Proxy> sortOfName(const List<models::Proxy>& members);

// The members sorted by the delay each one shows (compareDelayStates), resolving nested
// groups through `groups` and `selectedMap`; `testUrl` is used where no group on the way
// names one.
List<models::Proxy> sortOfDelay(const models::GroupIndex& groups, const List<models::Proxy>& proxies,
                                const models::DelayMap& delayMap, const models::SelectedMap& selectedMap,
                                const std::string& testUrl);

// Negative when `a` comes first: measured delays in ascending order, then untested (0),
// then timed out (-1), then other failures; on equal delays a group comes first.
int compareDelayStates(const models::DelayState& a, const models::DelayState& b);

// `groups` with the members hidden whose resolved delay in `delays` (the last test batch)
// is 0 or negative. The selected member, nested groups and the core's special policies
// always stay, and a group whose members would all go keeps them all.
List<models::Group> hideTimedOutMembers(const List<models::Group>& allGroups, const std::string& defaultTestUrl,
                                        const models::DelayMap& delays, const List<models::Group>& groups,
                                        const models::SelectedMap& selectedMap);

// The same for one group, with the lookups over all groups made once by the caller and the
// resolved selections memoised in `resolved` (valid for one selected map).
struct TimedOutContext {
  const models::GroupIndex& index;
  const std::unordered_map<std::string, std::string>& typeOfMember;  // member name to its type
  const std::string& defaultTestUrl;
  const models::DelayMap& delays;
  const models::SelectedMap& selectedMap;
  std::unordered_map<std::string, models::SelectedProxyState>& resolved;
};
models::Group hideTimedOutMembersOf(const models::Group& group, const TimedOutContext& context);

// Member name to type over the members of all groups; a later entry replaces an earlier one.
std::unordered_map<std::string, std::string> memberTypes(const List<models::Group>& groups);

}  // namespace korvel::common
