#pragma once

// Which member a group shows as selected, where a selection finally leads through nested
// groups, and which recorded delay belongs to a proxy row. Pure functions over the records;
// they run on the event loop and in background tasks alike.

#include <cstddef>
#include <string>
#include <unordered_map>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/state.h"

namespace korvel::models {

// A list of groups with its name lookup built once. Build one per list and reuse it when
// resolving many names against the same list. A later group of the same name hides an
// earlier one.
class GroupIndex {
 public:
  GroupIndex() = default;
  explicit GroupIndex(List<Group> groups);

  const List<Group>& groups() const { return _groups; }
  // The group of that name, or nullptr. Valid while this index lives.
  const Group* find(const std::string& name) const;

 private:
  List<Group> _groups;
  std::unordered_map<std::string, std::size_t> _byName;
};

// The group of that name, or nullptr.
const Group* findGroupByName(const GroupIndex& groups, const std::string& name);

// The member that `group` shows as selected, given the user's saved choice (may be empty).
// URL-test and fallback groups follow the core; other groups take the saved choice when
// they hold such a member (or hold none yet).
std::string currentSelectedName(const Group& group, const std::string& requested);

// Follows the selection from `name` through nested groups to the proxy it reaches. A chain
// that comes back to a group it already passed stops there.
SelectedProxyState resolveSelectedProxy(const std::string& name, const GroupIndex& groups,
                                        const SelectedMap& selectedMap);

// The delay shown for `name`: the recorded delay of the proxy its selection reaches, under
// the test URL of the last group passed (or `testUrl` when that group has none).
DelayState delayStateOf(const DelayMap& delayMap, const GroupIndex& groups, const std::string& name,
                        const SelectedMap& selectedMap, const std::string& testUrl);

}  // namespace korvel::models
