#include "korvel_app/providers/proxies_state.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel_app/common/group_ordering.h"
#include "korvel_app/common/search_query.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(ProxyDelayKey)
KORVEL_RECORD_IMPL(NeedUpdateGroups)

using container::Lifetime;
using container::Ref;
using models::Group;
using models::GroupsState;

namespace {

// The group without the core's current choices.
Group withoutSelection(Group group) {
  group.now = std::string();
  const bool hasSelection = std::any_of(group.all.begin(), group.all.end(),
                                        [](const models::Proxy& p) { return p.now && !p.now->empty(); });
  if (hasSelection) {
    std::vector<models::Proxy> members = group.all.toVector();
    for (auto& member : members)
      if (member.now && !member.now->empty()) member.now = std::string();
    group.all = List<models::Proxy>(std::move(members));
  }
  return group;
}

// The timed-out filter when the style asks for it.
List<Group> hideTimedOut(Ref& ref, const List<Group>& groups) {
  if (!ref.watch(proxiesStyleSettingProvider.select([](const auto& s) { return s.hideTimeoutProxies; }))) {
    return groups;
  }
  return common::hideTimedOutMembers(ref.watch(groupsProvider), ref.watch(realTestUrlProvider(std::nullopt)),
                                     ref.watch(delaysAtLastTestBatchProvider), groups,
                                     ref.watch(selectedMapProvider));
}

// The groups of the proxies page for its search text.
List<Group> pageGroups(Ref& ref) {
  const auto search = ref.watch(queryProvider(models::QueryTag::proxies));
  return ref.watch(filterGroupsStateProvider(search)).value;
}

models::ProxyCardType cardType(Ref& ref) {
  return ref.watch(proxiesStyleSettingProvider.select([](const auto& s) { return s.cardType; }));
}

std::string delayUrl(Ref& ref, const ProxyDelayKey& key, const models::SelectedProxyState& state) {
  const std::string base = ref.watch(realTestUrlProvider(key.testUrl));
  return common::firstNonBlank(state.testUrl, {base});
}

}  // namespace

List<Group> groupsOfMode(models::Mode mode, const List<Group>& groups) {
  std::vector<Group> out;
  if (mode == models::Mode::direct) return {};
  for (const auto& group : groups) {
    if (mode == models::Mode::rule && group.hidden.value_or(true)) continue;
    out.push_back(withoutSelection(group));
  }
  return List<Group>(std::move(out));
}

const container::Provider<std::optional<models::Profile>> currentProfileProvider(
    "currentProfileProvider",
    [](Ref ref) -> std::optional<models::Profile> {
      const auto id = ref.watch(currentProfileIdProvider);
      if (!id) return std::nullopt;
      // Only the current profile is followed, not the rest of the list.
      return ref.watch(profileProvider(*id));
    },
    Lifetime::autoDispose);

const container::Provider<models::SelectedMap> selectedMapProvider(
    "selectedMapProvider",
    [](Ref ref) {
      return ref.watch(currentProfileProvider.select(
          [](const std::optional<models::Profile>& p) { return p ? p->selectedMap : models::SelectedMap(); }));
    },
    Lifetime::autoDispose);

const container::Provider<Set<std::string>> unfoldSetProvider(
    "unfoldSetProvider",
    [](Ref ref) {
      return ref.watch(currentProfileProvider.select(
          [](const std::optional<models::Profile>& p) { return p ? p->unfoldSet : Set<std::string>(); }));
    },
    Lifetime::autoDispose);

const container::Provider<SharedGroupIndex> groupIndexProvider(
    "groupIndexProvider",
    [](Ref ref) {
      const auto groups = ref.watch(groupsProvider);
      return SharedGroupIndex{std::make_shared<const models::GroupIndex>(groups),
                              std::make_shared<const std::unordered_map<std::string, std::string>>(
                                  common::memberTypes(groups))};
    },
    Lifetime::autoDispose);

const container::Provider<GroupsState> currentGroupsStateProvider(
    "currentGroupsStateProvider",
    [](Ref ref) {
      const auto mode = ref.watch(patchClashConfigProvider.select([](const auto& c) { return c.mode; }));
      return GroupsState{.value = groupsOfMode(mode, ref.watch(groupsProvider))};
    },
    Lifetime::autoDispose);

const container::Provider<models::DelayMap> delaysAtLastTestBatchProvider(
    "delaysAtLastTestBatchProvider",
    [](Ref ref) {
      ref.watch(sortNumProvider);
      // Cleared results clear the snapshot at once; later results wait for the next batch.
      ref.listen(delayDataSourceProvider.select([](const models::DelayMap& m) { return m.empty(); }),
                 [ref](bool empty) {
                   if (empty && ref.mounted()) ref.invalidateSelf();
                 });
      return ref.read(delayDataSourceProvider);
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::string, std::optional<std::string>> realTestUrlProvider(
    "realTestUrlProvider",
    [](Ref ref, const std::optional<std::string>& testUrl) {
      const auto configured = ref.watch(patchClashConfigProvider.select([](const auto& c) { return c.testUrl; }));
      return common::firstNonBlank(testUrl, {configured});
    },
    Lifetime::autoDispose);

const container::Provider<GroupsState> visibleGroupsStateProvider(
    "visibleGroupsStateProvider",
    [](Ref ref) {
      const auto current = ref.watch(currentGroupsStateProvider);
      if (!ref.watch(proxiesStyleSettingProvider.select([](const auto& s) { return s.hideTimeoutProxies; }))) {
        return current;
      }
      // Group by group, so that a change of one group's choice renews that group alone.
      std::vector<Group> out;
      out.reserve(current.value.size());
      for (const auto& group : current.value) {
        if (auto visible = ref.watch(visibleGroupProvider(group.name))) out.push_back(std::move(*visible));
      }
      return GroupsState{.value = List<Group>(std::move(out))};
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<Group>, std::string> visibleGroupProvider(
    "visibleGroupProvider",
    [](Ref ref, const std::string& name) -> std::optional<Group> {
      const auto group = ref.watch(currentGroupsStateProvider.select([name](const GroupsState& s) {
        const auto found = std::find_if(s.value.begin(), s.value.end(), [&](const Group& g) { return g.name == name; });
        return found == s.value.end() ? std::nullopt : std::optional<Group>(*found);
      }));
      if (!group) return std::nullopt;
      const auto lookups = ref.watch(groupIndexProvider);
      // The groups this one's members can lead through: only their saved choices matter.
      std::vector<std::string> reachable{name};
      for (std::size_t i = 0; i < reachable.size(); ++i) {
        const Group* through = i == 0 ? &*group : lookups.index->find(reachable[i]);
        if (!through) continue;
        for (const auto& member : through->all) {
          if (lookups.index->find(member.name) &&
              std::find(reachable.begin(), reachable.end(), member.name) == reachable.end()) {
            reachable.push_back(member.name);
          }
        }
      }
      const auto selected = ref.watch(selectedMapProvider.select([reachable](const models::SelectedMap& m) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& groupName : reachable)
          if (const auto* chosen = m.find(groupName)) entries.emplace_back(groupName, *chosen);
        return models::SelectedMap(std::move(entries));
      }));
      std::unordered_map<std::string, models::SelectedProxyState> resolved;
      const std::string url = ref.watch(realTestUrlProvider(std::nullopt));
      const auto delays = ref.watch(delaysAtLastTestBatchProvider);
      return common::hideTimedOutMembersOf(
          *group, common::TimedOutContext{*lookups.index, *lookups.typeOfMember, url, delays, selected, resolved});
    },
    Lifetime::autoDispose);

const container::ProviderFamily<GroupsState, std::string> filterGroupsStateProvider(
    "filterGroupsStateProvider",
    [](Ref ref, const std::string& text) {
      const common::SearchQuery query(text);
      if (!query.isNotEmpty()) return ref.watch(visibleGroupsStateProvider);
      std::unordered_map<std::string, bool> matched;
      std::vector<Group> out;
      for (const auto& group : ref.watch(currentGroupsStateProvider).value) {
        std::vector<models::Proxy> members;
        for (const auto& member : group.all) {
          auto it = matched.find(member.name + '\n' + member.type);
          if (it == matched.end()) {
            const bool matches = query.matches({member.name, member.type});
            it = matched.emplace(member.name + '\n' + member.type, matches).first;
          }
          if (it->second) members.push_back(member);
        }
        if (members.empty()) continue;
        Group copy = group;
        copy.all = List<models::Proxy>(std::move(members));
        out.push_back(std::move(copy));
      }
      return GroupsState{.value = hideTimedOut(ref, List<Group>(std::move(out)))};
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<std::string>, std::string> proxyNameProvider(
    "proxyNameProvider",
    [](Ref ref, const std::string& groupName) {
      return ref.watch(selectedMapProvider.select([groupName](const models::SelectedMap& m) {
        const auto* chosen = m.find(groupName);
        return chosen ? std::optional<std::string>(*chosen) : std::nullopt;
      }));
    },
    Lifetime::autoDispose);

const container::ProviderFamily<models::SelectedProxyState, std::string> realSelectedProxyStateProvider(
    "realSelectedProxyStateProvider",
    [](Ref ref, const std::string& name) {
      const auto groups = ref.watch(groupIndexProvider);
      // Only a change of where this name leads rebuilds it, not every change of the map.
      return ref.watch(selectedMapProvider.select([groups, name](const models::SelectedMap& m) {
        return models::resolveSelectedProxy(name, *groups.index, m);
      }));
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<std::string>, std::string> selectedProxyNameProvider(
    "selectedProxyNameProvider",
    [](Ref ref, const std::string& groupName) -> std::optional<std::string> {
      const auto chosen = ref.watch(proxyNameProvider(groupName));
      const auto group = ref.watch(groupIndexProvider.select([groupName](const SharedGroupIndex& g) {
        const Group* found = g.index->find(groupName);
        return found ? std::optional<Group>(*found) : std::nullopt;
      }));
      if (!group) return std::nullopt;
      return models::currentSelectedName(*group, chosen.value_or(std::string()));
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<std::int64_t>, ProxyDelayKey> delayProvider(
    "delayProvider",
    [](Ref ref, const ProxyDelayKey& key) -> std::optional<std::int64_t> {
      const auto state = ref.watch(realSelectedProxyStateProvider(key.proxyName));
      const std::string url = delayUrl(ref, key, state);
      return ref.watch(delayDataSourceProvider.select([url, name = state.proxyName](const models::DelayMap& m) {
        const auto* byProxy = m.find(url);
        const auto* delay = byProxy ? byProxy->find(name) : nullptr;
        return delay ? *delay : std::nullopt;
      }));
    },
    Lifetime::autoDispose);

const container::ProviderFamily<std::optional<models::DelayTestPhase>, ProxyDelayKey> delayTestPhaseProvider(
    "delayTestPhaseProvider",
    [](Ref ref, const ProxyDelayKey& key) -> std::optional<models::DelayTestPhase> {
      const auto state = ref.watch(realSelectedProxyStateProvider(key.proxyName));
      std::string testKey = delayUrl(ref, key, state);
      testKey.push_back('\0');
      testKey += state.proxyName;
      return ref.watch(pendingDelayTestsProvider.select(
          [testKey](const Map<std::string, models::DelayTestPhase>& pending) -> std::optional<models::DelayTestPhase> {
            const auto* phase = pending.find(testKey);
            return phase ? std::optional<models::DelayTestPhase>(*phase) : std::nullopt;
          }));
    },
    Lifetime::autoDispose);

const container::Provider<models::ProxiesTabState> proxiesTabStateProvider(
    "proxiesTabStateProvider",
    [](Ref ref) {
      return models::ProxiesTabState{
          .groups = pageGroups(ref),
          .currentGroupName = ref.watch(currentProfileProvider.select(
              [](const std::optional<models::Profile>& p) { return p ? p->currentGroupName : std::nullopt; })),
          .proxyCardType = cardType(ref)};
    },
    Lifetime::autoDispose);

const container::Provider<models::ProxiesTabControllerState> proxiesTabControllerStateProvider(
    "proxiesTabControllerStateProvider",
    [](Ref ref) {
      return ref.watch(proxiesTabStateProvider.select([](const models::ProxiesTabState& s) {
        std::vector<std::string> names;
        for (const auto& group : s.groups) names.push_back(group.name);
        return models::ProxiesTabControllerState{.groupNames = List<std::string>(std::move(names)),
                                                 .currentGroupName = s.currentGroupName};
      }));
    },
    Lifetime::autoDispose);

const container::Provider<models::ProxiesListState> proxiesListStateProvider(
    "proxiesListStateProvider",
    [](Ref ref) {
      return models::ProxiesListState{
          .groups = pageGroups(ref), .currentUnfoldSet = ref.watch(unfoldSetProvider), .proxyCardType = cardType(ref)};
    },
    Lifetime::autoDispose);

const container::Provider<bool> currentGroupDelayTestingProvider(
    "currentGroupDelayTestingProvider",
    [](Ref ref) {
      const auto name = ref.watch(proxiesTabControllerStateProvider.select(
          [](const models::ProxiesTabControllerState& s) { return s.currentGroupName; }));
      return name && ref.watch(delayTestingGroupsProvider).contains(*name);
    },
    Lifetime::autoDispose);

const container::Provider<NeedUpdateGroups> needUpdateGroupsProvider(
    "needUpdateGroupsProvider",
    [](Ref ref) {
      return NeedUpdateGroups{
          .isProxies = ref.watch(currentPageLabelProvider) == models::PageLabel::proxies,
          .sortNum = ref.watch(sortNumProvider),
          .sortType = ref.watch(proxiesStyleSettingProvider.select([](const auto& s) { return s.sortType; }))};
    },
    Lifetime::autoDispose);

}  // namespace korvel::providers
