#pragma once

// What the proxies page, its tabs, the delay badges and the tray show of the core's groups:
// the groups of the current mode, without the members that timed out at the last test batch,
// filtered by the search text, and where each selection finally leads. Everything here is
// derived; watchers hear of a new value only when it differs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "korvel_app/models/profile.h"
#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/models/state.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// A member of a delay badge: the proxy (or group) name and the test URL it is shown under.
struct ProxyDelayKey {
  std::string proxyName;
  std::optional<std::string> testUrl;
  KORVEL_RECORD(ProxyDelayKey, proxyName, testUrl)
};

// One name lookup (and member-type lookup) per list of groups, shared by everything that
// resolves against that list.
struct SharedGroupIndex {
  std::shared_ptr<const models::GroupIndex> index;
  std::shared_ptr<const std::unordered_map<std::string, std::string>> typeOfMember;
  bool operator==(const SharedGroupIndex& other) const {
    return index == other.index || (index && other.index && index->groups() == other.index->groups());
  }
};

// What the groups are rebuilt for: the proxies page shown, the sort count and the sort type.
struct NeedUpdateGroups {
  bool isProxies = false;
  std::int64_t sortNum = 0;
  models::ProxiesSortType sortType = models::ProxiesSortType::none;
  KORVEL_RECORD(NeedUpdateGroups, isProxies, sortNum, sortType)
};

// The current profile (the one whose id is current), or none.
extern const container::Provider<std::optional<models::Profile>> currentProfileProvider;
// The current profile's saved choices (group name to member), empty without one.
extern const container::Provider<models::SelectedMap> selectedMapProvider;
// The groups unfolded in the current profile's list.
extern const container::Provider<Set<std::string>> unfoldSetProvider;

extern const container::Provider<SharedGroupIndex> groupIndexProvider;
extern const container::Provider<models::GroupsState> currentGroupsStateProvider;
extern const container::Provider<models::DelayMap> delaysAtLastTestBatchProvider;
extern const container::ProviderFamily<std::string, std::optional<std::string>> realTestUrlProvider;
extern const container::Provider<models::GroupsState> visibleGroupsStateProvider;
// One group of the current mode with its timed-out members hidden (none when the mode does
// not show it); it follows only the saved choices its members can lead through.
extern const container::ProviderFamily<std::optional<models::Group>, std::string> visibleGroupProvider;
extern const container::ProviderFamily<models::GroupsState, std::string> filterGroupsStateProvider;
extern const container::ProviderFamily<std::optional<std::string>, std::string> proxyNameProvider;
extern const container::ProviderFamily<models::SelectedProxyState, std::string> realSelectedProxyStateProvider;
extern const container::ProviderFamily<std::optional<std::string>, std::string> selectedProxyNameProvider;
extern const container::ProviderFamily<std::optional<std::int64_t>, ProxyDelayKey> delayProvider;
extern const container::ProviderFamily<std::optional<models::DelayTestPhase>, ProxyDelayKey> delayTestPhaseProvider;
extern const container::Provider<models::ProxiesTabState> proxiesTabStateProvider;
extern const container::Provider<models::ProxiesTabControllerState> proxiesTabControllerStateProvider;
extern const container::Provider<models::ProxiesListState> proxiesListStateProvider;
extern const container::Provider<bool> currentGroupDelayTestingProvider;
extern const container::Provider<NeedUpdateGroups> needUpdateGroupsProvider;

// The groups of the mode: none in direct mode, the shown ones in rule mode, all in global
// mode; the core's current choices are cleared, views resolve them through the saved ones.
List<models::Group> groupsOfMode(models::Mode mode, const List<models::Group>& groups);

}  // namespace korvel::providers
