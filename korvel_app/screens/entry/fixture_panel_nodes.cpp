// The panel's nodes tab over made-up state, each at 560 and 1280 wide: a guest, lines syncing,
// lines not synced, an expired plan, used-up traffic, and the groups with their lines; then a
// group test pressed on the shown group, once held open at 2 of 6 lines and once ended 12 s ago.

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/fixture_groups.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/nodes/nodes_tab.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_group_tiles.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

using namespace std::chrono_literals;

enum class NodesState { guest, syncing, notSynced, expired, exhausted, groups, testing, cooling };

XbDomainSubscription nodesAccount(NodesState state) {
  XbDomainSubscription account;
  account.planId = 3;
  account.totalBytes = 100LL << 30;
  account.usedBytes = state == NodesState::exhausted ? 100LL << 30 : 12LL << 30;
  account.expiredAt = state == NodesState::expired ? DateTime::now().add(-std::chrono::hours(24 * 3))
                                                   : DateTime::now().add(std::chrono::hours(24 * 40));
  return account;
}

List<models::Group> nodesGroups() {
  return {fixtureGroup("节点选择", models::GroupType::Selector,
                     {"🇯🇵 东京 01", "🇯🇵 东京 02", "🇸🇬 新加坡 01", "🇺🇸 洛杉矶 01", "🇭🇰 香港 01", "🇩🇪 法兰克福 01"}),
          // The core's own pick, as no line of it was fixed.
          fixtureGroup("自动选择", models::GroupType::URLTest, {"🇯🇵 东京 01", "🇸🇬 新加坡 01", "🇭🇰 香港 01"}, "🇯🇵 东京 01"),
          fixtureGroup("🎬 流媒体", models::GroupType::Selector, {"🇸🇬 新加坡 01", "🇺🇸 洛杉矶 01"}),
          fixtureGroup("故障转移", models::GroupType::Fallback, {"🇭🇰 香港 01", "🇯🇵 东京 02"}, "🇭🇰 香港 01")};
}

// What the profile keeps after the user tapped a line of the first group.
container::Override nodesSelections() {
  return providers::selectedMapProvider.overrideWithBuild(
      [](container::Ref) { return models::SelectedMap{{"节点选择", "🇸🇬 新加坡 01"}}; });
}

container::ProviderContainer* nodesContainer(NodesState state) {
  std::vector<container::Override> overrides{
      nodesSelections(),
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
    made->read(providers::groupsProvider.notifier())->setState(nodesGroups());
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

// The core of a group test's pages: a delay test of a line listed in `answers` has that answer
// at once; the others wait until the page answers them.
class NodesTestCore : public core::CoreHandlerInterface {
 public:
  explicit NodesTestCore(std::map<std::string, std::int64_t> answers) : _answers(std::move(answers)) {}

  QCoro::Task<core::CoreResult> invoke(core::CoreMethod method, AnyValue arguments, std::optional<Duration>) override {
    if (method != core::CoreMethod::proxyTestDelay) co_return core::CoreResult(Json());
    const Json args = arguments.json();
    const std::string name = args.value("proxy-name", "");
    const std::string url = args.value("test-url", "");
    std::int64_t value = 0;
    if (auto it = _answers.find(name); it != _answers.end()) {
      value = it->second;
    } else {
      async::Completer<std::int64_t> gate;
      _waiting.emplace(name, gate);
      value = co_await gate;
    }
    co_return core::CoreResult(Json{{"name", name}, {"url", url}, {"value", value}});
  }
  std::size_t waiting() const { return _waiting.size(); }
  void answer(const std::string& name, std::int64_t value) {
    auto it = _waiting.find(name);
    if (it == _waiting.end()) return;
    async::Completer<std::int64_t> gate = it->second;
    _waiting.erase(it);
    gate.complete(value);
  }

 private:
  std::map<std::string, std::int64_t> _answers;
  std::multimap<std::string, async::Completer<std::int64_t>> _waiting;
};

// A group test's page: its own container on a manual clock, so that each picture presses the
// test afresh. Both stay for the program: a test held open still waits on them.
struct NodesTestPage {
  korvel::testing::ManualClock clock;
  std::shared_ptr<NodesTestCore> core;
  std::unique_ptr<container::ProviderContainer> container;

  explicit NodesTestPage(std::map<std::string, std::int64_t> answers)
      : core(std::make_shared<NodesTestCore>(std::move(answers))) {
    container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{
            providers::seededWith(authStateProvider, AuthState::authenticated),
            userProfileProvider.overrideWithBuild([](container::Ref) -> QCoro::Task<XbDomainSubscription> {
              co_return nodesAccount(NodesState::groups);
            }),
            providers::coreHandlerProvider.overrideWithBuild(
                [core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
            nodesSelections()},
        nullptr, &clock);
    container->read(bootstrapReadyProvider.notifier())->set(true);
    container->read(userProfileProvider);
    container->read(providers::groupsProvider.notifier())->setState(nodesGroups());
  }
  // What the event loop and the clock's due timers have to run.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      clock.advance(0ms);
      QCoreApplication::processEvents();
    }
  }
};

XbGroupDelayAction* groupTestOf(NodesTab* tab) {
  XbNodeGroup* group = tab->groupView();
  return group ? group->delayAction() : nullptr;
}

// Presses the shown group's test once the tab is laid out, as a user would.
bool pressGroupTest(NodesTestPage& page, NodesTab* tab) {
  page.settle();
  XbGroupDelayAction* action = groupTestOf(tab);
  if (!action || !action->isVisible() || action->rect().isEmpty()) return false;
  QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
  page.settle();
  return true;
}

// Two of the six lines answered, the other four held: "测延迟 2/6" while the picture is taken.
void holdGroupTest(NodesTestPage& page, QPointer<NodesTab> tab) {
  if (!tab || !pressGroupTest(page, tab)) return;
  for (int round = 0; round < 20 && page.core->waiting() < 6; ++round) page.settle();
  page.core->answer("🇯🇵 东京 01", 186);
  page.core->answer("🇸🇬 新加坡 01", 1320);
  page.settle();
  // The answers reach the delay data after the action's short flush delay.
  page.clock.advance(1s);
  page.settle();
}

// Every line answered at once; the picture is taken 12 s after the test ended.
void coolGroupTest(NodesTestPage& page, QPointer<NodesTab> tab) {
  if (!tab || !pressGroupTest(page, tab)) return;
  for (int round = 0; round < 20 && tab && groupTestOf(tab) && groupTestOf(tab)->running(); ++round) page.settle();
  for (int second = 0; second < 12; ++second) page.clock.advance(1s);
  page.settle();
}

QWidget* makeGroupTestPage(NodesState state) {
  const bool cooling = state == NodesState::cooling;
  std::map<std::string, std::int64_t> answers;
  if (cooling)
    answers = {{"🇯🇵 东京 01", 186}, {"🇯🇵 东京 02", 212},  {"🇸🇬 新加坡 01", 1320},
               {"🇺🇸 洛杉矶 01", -1}, {"🇭🇰 香港 01", 95}, {"🇩🇪 法兰克福 01", 480}};
  // Held for the program (a test held open still waits on the page), in a list that is never
  // destroyed: left to the exit, the page and all its test built would be unreachable.
  static auto& pages = *new std::vector<std::unique_ptr<NodesTestPage>>;
  NodesTestPage* page = pages.emplace_back(std::make_unique<NodesTestPage>(std::move(answers))).get();
  auto* tab = new NodesTab(*page->container, {}, nullptr, page->clock);
  QPointer<NodesTab> shown(tab);
  // After the first frame: the press needs the laid-out button.
  QTimer::singleShot(0, tab, [page, shown, cooling] { cooling ? coolGroupTest(*page, shown) : holdGroupTest(*page, shown); });
  if (cooling)
    // The cooldown is one for the process: once this page is gone its minute has passed, and the
    // pages after it start without it.
    QObject::connect(tab, &QObject::destroyed, [page] { page->clock.advance(60s); });
  return tab;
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
    {EntryPage::panelNodesTesting1280, NodesState::testing, 1280},
    {EntryPage::panelNodesCooling560, NodesState::cooling, 560},
};

const NodesPageCase* nodesCaseOf(EntryPage page) { return entryCaseOf(kNodesPages, page); }

}  // namespace

bool isPanelNodesPage(EntryPage page) { return nodesCaseOf(page); }

QSize panelNodesPageSize(EntryPage page) {
  const NodesPageCase* shown = nodesCaseOf(page);
  return {shown ? shown->width : 560, 800};
}

QWidget* makePanelNodesPage(EntryPage page) {
  const NodesPageCase* shown = nodesCaseOf(page);
  if (shown->state == NodesState::testing || shown->state == NodesState::cooling)
    return new XbBrandTheme(xbBrandColor(), makeGroupTestPage(shown->state));
  auto* tab = new NodesTab(*nodesContainerOf(shown->state), {});
  if (page == EntryPage::panelNodesGroups560) {
    // The narrow page shows the automatic group, picked in the strip as a user would.
    QPointer<NodesTab> shownTab(tab);
    QTimer::singleShot(0, tab, [shownTab] {
      if (!shownTab || !shownTab->tabBar()) return;
      for (xboard::detail::GroupTile* tile : shownTab->tabBar()->tiles())
        if (tile->name() == "自动选择")
          QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    });
  }
  return new XbBrandTheme(xbBrandColor(), tab);
}

}  // namespace korvel::screens::entry
