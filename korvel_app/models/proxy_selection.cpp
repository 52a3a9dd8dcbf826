#include "korvel_app/models/proxy_selection.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include "platform/base/strings.h"

namespace korvel::models {

namespace {


// The value trimmed when it is not blank, else the fallback trimmed.
std::string nonBlankOr(const std::optional<std::string>& value, std::string_view fallback) {
  if (value) {
    auto v = trimmed(*value);
    if (!v.empty()) return std::string(v);
  }
  return std::string(trimmed(fallback));
}

}  // namespace

GroupIndex::GroupIndex(List<Group> groups) : _groups(std::move(groups)) {
  _byName.reserve(_groups.size());
  for (std::size_t i = 0; i < _groups.size(); ++i) _byName[_groups[i].name] = i;
}

const Group* GroupIndex::find(const std::string& name) const {
  auto it = _byName.find(name);
  return it == _byName.end() ? nullptr : &_groups[it->second];
}

const Group* findGroupByName(const GroupIndex& groups, const std::string& name) { return groups.find(name); }

std::string currentSelectedName(const Group& group, const std::string& requested) {
  const std::string now = group.now.value_or(std::string());
  if (group.type == GroupType::URLTest || group.type == GroupType::Fallback) return now.empty() ? requested : now;
  if (!requested.empty()) {
    if (group.all.empty()) return requested;
    for (const auto& member : group.all)
      if (member.name == requested) return requested;
  }
  return now;
}

SelectedProxyState resolveSelectedProxy(const std::string& name, const GroupIndex& groups,
                                        const SelectedMap& selectedMap) {
  SelectedProxyState state{.proxyName = name};
  std::unordered_set<std::string> passed;
  while (!state.proxyName.empty()) {
    state.group = true;
    const Group* group = groups.find(state.proxyName);
    if (!group) break;
    // The core hands over no cycles, but a stale saved choice could make one.
    if (!passed.insert(group->name).second) break;
    const std::string* saved = selectedMap.find(state.proxyName);
    std::string selected = currentSelectedName(*group, saved ? *saved : std::string());
    if (selected.empty()) break;
    state.proxyName = std::move(selected);
    state.testUrl = group->testUrl;
  }
  return state;
}

DelayState delayStateOf(const DelayMap& delayMap, const GroupIndex& groups, const std::string& name,
                        const SelectedMap& selectedMap, const std::string& testUrl) {
  const SelectedProxyState state = resolveSelectedProxy(name, groups, selectedMap);
  DelayState result{.group = state.group};
  if (const auto* delays = delayMap.find(nonBlankOr(state.testUrl, testUrl))) {
    if (const auto* delay = delays->find(state.proxyName)) result.delay = delay->value_or(0);
  }
  return result;
}

}  // namespace korvel::models
