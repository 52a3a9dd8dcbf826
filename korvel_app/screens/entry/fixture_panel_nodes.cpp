// The panel's nodes tab over made-up state, each at 560 and 1280 wide: a guest, lines syncing,
// lines not synced, an expired plan, used-up traffic, and the groups with their lines.

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

enum class NodesState { guest, syncing, notSynced, expired, exhausted, groups };

models::Group nodesGroup(const std::string& name, models::GroupType type, std::vector<std::string> members) {
  models::Group g;
  g.name = name;
  g.type = type;
  g.hidden = false;
  std::vector<models::Proxy> all;
  for (auto& m : members) all.push_back(models::Proxy{.name = m, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

XbDomainSubscription nodesAccount(NodesState state) {
  XbDomainSubscription account;
  account.planId = 3;
  account.totalBytes = 100LL << 30;
  account.usedBytes = state == NodesState::exhausted ? 100LL << 30 : 12LL << 30;
  account.expiredAt = state == NodesState::expired ? DateTime::now().add(-std::chrono::hours(24 * 3))
                                                   : DateTime::now().add(std::chrono::hours(24 * 40));
  return account;
}

container::ProviderContainer* nodesContainer(NodesState state) {
  std::vector<container::Override> overrides{
      providers::seededWith(authStateProvider,
                            state == NodesState::guest ? AuthState::unauthenticated : AuthState::authenticated),
      userProfileProvider.overrideWithBuild([state](container::Ref) -> QCoro::Task<XbDomainSubscription> {
        co_return nodesAccount(state);
      }),
  };
  auto* made = new container::ProviderContainer(std::move(overrides));
  made->read(bootstrapReadyProvider.notifier())->set(true);
  made->read(userProfileProvider);
  if (state == NodesState::syncing) made->read(nodeReadPhaseProvider.notifier())->set(NodeReadPhase::loading);
  if (state == NodesState::notSynced) made->read(nodeReadPhaseProvider.notifier())->set(NodeReadPhase::failed);
  if (state == NodesState::groups || state == NodesState::expired || state == NodesState::exhausted) {
    made->read(providers::groupsProvider.notifier())
        ->setState({nodesGroup("节点选择", models::GroupType::Selector,
                               {"🇯🇵 东京 01", "🇯🇵 东京 02", "🇸🇬 新加坡 01", "🇺🇸 洛杉矶 01", "🇭🇰 香港 01", "🇩🇪 法兰克福 01"}),
                    nodesGroup("自动选择", models::GroupType::URLTest, {"🇯🇵 东京 01", "🇸🇬 新加坡 01", "🇭🇰 香港 01"}),
                    nodesGroup("🎬 流媒体", models::GroupType::Selector, {"🇸🇬 新加坡 01", "🇺🇸 洛杉矶 01"}),
                    nodesGroup("故障转移", models::GroupType::Fallback, {"🇭🇰 香港 01", "🇯🇵 东京 02"})});
    // Mixed delays: fast, slow, timed out and untested.
    const std::string url = made->read(providers::patchClashConfigProvider).testUrl;
    made->read(providers::delayDataSourceProvider.notifier())
        ->applyDelays({models::Delay{.name = "🇯🇵 东京 01", .url = url, .value = 186},
                       models::Delay{.name = "🇸🇬 新加坡 01", .url = url, .value = 1320},
                       models::Delay{.name = "🇺🇸 洛杉矶 01", .url = url, .value = -1}});
  }
  return made;
}

container::ProviderContainer* nodesContainerOf(NodesState state) {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static container::ProviderContainer* made[] = {
      nodesContainer(NodesState::guest),    nodesContainer(NodesState::syncing),
      nodesContainer(NodesState::notSynced), nodesContainer(NodesState::expired),
      nodesContainer(NodesState::exhausted), nodesContainer(NodesState::groups)};
  return made[int(state)];
}

struct NodesPageCase {
  EntryPage page;
  NodesState state;
  int width;
};
constexpr NodesPageCase kNodesPages[] = {
    {EntryPage::panelNodesGuest560, NodesState::guest, 560},
    {EntryPage::panelNodesGuest1280, NodesState::guest, 1280},
    {EntryPage::panelNodesSyncing560, NodesState::syncing, 560},
    {EntryPage::panelNodesSyncing1280, NodesState::syncing, 1280},
    {EntryPage::panelNodesNotSynced560, NodesState::notSynced, 560},
    {EntryPage::panelNodesNotSynced1280, NodesState::notSynced, 1280},
    {EntryPage::panelNodesExpired560, NodesState::expired, 560},
    {EntryPage::panelNodesExpired1280, NodesState::expired, 1280},
    {EntryPage::panelNodesExhausted560, NodesState::exhausted, 560},
    {EntryPage::panelNodesExhausted1280, NodesState::exhausted, 1280},
    {EntryPage::panelNodesGroups560, NodesState::groups, 560},
    {EntryPage::panelNodesGroups1280, NodesState::groups, 1280},
};

const NodesPageCase* nodesCaseOf(EntryPage page) {
  for (const NodesPageCase& shown : kNodesPages)
    if (shown.page == page) return &shown;
  return nullptr;
}

}  // namespace

bool isPanelNodesPage(EntryPage page) { return nodesCaseOf(page); }

QSize panelNodesPageSize(EntryPage page) {
  const NodesPageCase* shown = nodesCaseOf(page);
  return {shown ? shown->width : 560, 800};
}

QWidget* makePanelNodesPage(EntryPage page) {
  const NodesPageCase* shown = nodesCaseOf(page);
  auto* tab = new NodesTab(*nodesContainerOf(shown->state), {});
  return new XbBrandTheme(xbBrandColor(), tab);
}

}  // namespace korvel::screens::entry
