#include "korvel_app/xboard/providers/xb_confirmed_route_provider.h"

#include <map>
#include <set>
#include <utility>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"

namespace korvel::xboard {

namespace {

constexpr const char* kGlobal = "GLOBAL";

}  // namespace

std::optional<std::string> confirmedLeaf(const List<models::Group>& groups, models::Mode mode) {
  if (mode == models::Mode::direct) return std::nullopt;
  std::map<std::string, const models::Group*> byName;
  for (const models::Group& group : groups) byName.emplace(group.name, &group);
  const models::Group* group = nullptr;
  if (mode == models::Mode::global) {
    if (auto it = byName.find(kGlobal); it != byName.end()) group = it->second;
  } else {
    for (const models::Group& candidate : groups)
      if (candidate.name != kGlobal && !candidate.hidden.value_or(false)) {
        group = &candidate;
        break;
      }
  }
  std::set<std::string> visited;
  while (group) {
    if (!visited.insert(group->name).second) return std::nullopt;
    if (group->type == models::GroupType::LoadBalance || group->type == models::GroupType::Relay) return std::nullopt;
    if (!group->now || group->now->empty()) return std::nullopt;
    const std::string& now = *group->now;
    bool member = false;
    for (const models::Proxy& proxy : group->all) member = member || proxy.name == now;
    if (!member) return std::nullopt;
    auto next = byName.find(now);
    if (next == byName.end()) return now;
    group = next->second;
  }
  return std::nullopt;
}

const container::Provider<std::optional<ConfirmedRoute>> xbConfirmedRouteProvider(
    "xbConfirmedRouteProvider", [](container::Ref ref) -> std::optional<ConfirmedRoute> {
      const bool started = ref.watch(providers::isStartProvider);
      const bool suspended = ref.watch(providers::suspendProvider);
      const models::Mode mode =
          ref.watch(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& p) { return p.mode; }));
      const List<models::Group> groups = ref.watch(providers::groupsProvider);
      const std::optional<std::int64_t> profile = ref.watch(providers::currentProfileIdProvider);
      if (!started || suspended) return std::nullopt;
      std::optional<std::string> leaf = confirmedLeaf(groups, mode);
      if (!leaf) return std::nullopt;
      return ConfirmedRoute{std::move(*leaf), mode, profile};
    });

Subscription listenConfirmedRoute(container::ProviderContainer& container, std::function<void()> leafChanged,
                                  std::function<void()> reset) {
  using Route = std::optional<ConfirmedRoute>;
  return container.listen(
      xbConfirmedRouteProvider,
      [leafChanged = std::move(leafChanged), reset = std::move(reset)](const std::optional<Route>& previous,
                                                                        const Route& next) {
        if (previous && *previous && next && (*previous)->mode == next->mode &&
            (*previous)->profile == next->profile) {
          if ((*previous)->leaf != next->leaf) leafChanged();
          return;
        }
        reset();
      },
      true);
}

}  // namespace korvel::xboard
