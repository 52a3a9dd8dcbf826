// The panel's home tab over made-up state: a guest, a signed-in user disconnected and one
// connected with both plan notices, each at 560, 1280 and 2560 wide; and the connect control
// in its five states, narrow and wide.

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/entry/fixture_groups.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;
using models::XbConnState;

enum class Who { guest, disconnected, connected };

// The proxy's run state in one container: running, suspended, the core's status.
struct RunState {
  bool running = false;
  bool suspended = false;
  models::CoreStatus core = models::CoreStatus::disconnected;
  bool bootstrapReady = true;
};

container::ProviderContainer* homeContainer(Who who, RunState run) {
  std::vector<container::Override> overrides{
      providers::isStartProvider.overrideWithBuild([running = run.running](container::Ref) { return running; }),
      providers::suspendProvider.overrideWithBuild([suspended = run.suspended](container::Ref) { return suspended; }),
      providers::seededWith(authStateProvider,
                            who == Who::guest ? AuthState::unauthenticated : AuthState::authenticated),
      providers::seededWith(xbExitIpProvider,
                            who == Who::connected
                                ? XbExitIpState{.loading = false, .failed = false, .result = XbExitIpResult{"203.0.113.7", "JP"}}
                                : XbExitIpState{.loading = false, .failed = false,
                                                .result = XbExitIpResult{"198.51.100.23", "CN"}}),
  };
  if (who == Who::connected) {
    overrides.push_back(providers::seededWith(homeLatencyProvider, HomeLatencyState{.measured = true, .resultMs = 86}));
    overrides.push_back(userProfileProvider.overrideWithBuild([](container::Ref) -> QCoro::Task<XbDomainSubscription> {
      XbDomainSubscription account;
      account.planId = 3;
      account.totalBytes = 100LL << 30;
      account.usedBytes = 96LL << 30;
      account.expiredAt = DateTime::now().add(std::chrono::hours(50));
      co_return account;
    }));
  } else if (who == Who::disconnected) {
    overrides.push_back(userProfileProvider.overrideWithBuild([](container::Ref) -> QCoro::Task<XbDomainSubscription> {
      XbDomainSubscription account;
      account.planId = 3;
      account.totalBytes = 100LL << 30;
      account.usedBytes = 12LL << 30;
      account.expiredAt = DateTime::now().add(std::chrono::hours(24 * 40));
      co_return account;
    }));
  }
  auto* made = new container::ProviderContainer(std::move(overrides));
  made->read(bootstrapReadyProvider.notifier())->set(run.bootstrapReady);
  made->read(providers::coreStatusProvider.notifier())->setValue(run.core);
  if (who != Who::guest) {
    made->read(providers::groupsProvider.notifier())
        ->setState({fixtureGroup("节点选择", models::GroupType::Selector, {"🇯🇵 东京 01", "🇸🇬 新加坡 02", "🇺🇸 洛杉矶 03"}),
                    fixtureGroup("GLOBAL", models::GroupType::Selector, {"节点选择"})});
  }
  if (who == Who::connected)
    made->read(providers::trafficsProvider.notifier())->add(models::Traffic{.up = 86'000, .down = 2'450'000});
  return made;
}

container::ProviderContainer* containerFor(Who who) {
  // Made once for the program: the pictures of both brightnesses read the same state.
  static container::ProviderContainer* guest = homeContainer(Who::guest, {});
  static container::ProviderContainer* disconnected = homeContainer(Who::disconnected, {});
  static container::ProviderContainer* connected =
      homeContainer(Who::connected, {.running = true, .core = models::CoreStatus::connected});
  switch (who) {
    case Who::guest: return guest;
    case Who::disconnected: return disconnected;
    default: return connected;
  }
}

struct HomePageCase {
  EntryPage page;
  Who who;
  int width;
};
constexpr HomePageCase kHomePages[] = {
    {EntryPage::panelHomeGuest560, Who::guest, 560},
    {EntryPage::panelHomeGuest1280, Who::guest, 1280},
    {EntryPage::panelHomeGuest2560, Who::guest, 2560},
    {EntryPage::panelHomeDisconnected560, Who::disconnected, 560},
    {EntryPage::panelHomeDisconnected1280, Who::disconnected, 1280},
    {EntryPage::panelHomeDisconnected2560, Who::disconnected, 2560},
    {EntryPage::panelHomeConnected560, Who::connected, 560},
    {EntryPage::panelHomeConnected1280, Who::connected, 1280},
    {EntryPage::panelHomeConnected2560, Who::connected, 2560},
};

const HomePageCase* caseOf(EntryPage page) { return entryCaseOf(kHomePages, page); }

// The five states, each in its own container, narrow above and wide below.
QWidget* orbStatesPage() {
  static container::ProviderContainer* states[] = {
      homeContainer(Who::disconnected, {.bootstrapReady = false}),
      homeContainer(Who::disconnected, {}),
      // Running while the core connects: a connect under way, not the core starting on its own.
      homeContainer(Who::disconnected, {.running = true, .core = models::CoreStatus::connecting}),
      homeContainer(Who::disconnected, {.running = true, .core = models::CoreStatus::connected}),
      homeContainer(Who::disconnected, {.running = true, .suspended = true, .core = models::CoreStatus::connected}),
  };
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(28);
  for (bool wide : {false, true}) {
    auto* row = new QHBoxLayout;
    row->setSpacing(28);
    for (container::ProviderContainer* state : states) {
      row->addWidget(new XbConnectOrb(*state, {.size = wide ? 196.0 : 177.0, .wide = wide}), 0, Qt::AlignTop);
    }
    row->addStretch(1);
    column->addLayout(row);
  }
  column->addStretch(1);
  return new XbBrandTheme(xbBrandColor(), body);
}

}  // namespace

bool isPanelHomePage(EntryPage page) { return caseOf(page) || page == EntryPage::panelHomeOrbStates; }

QSize panelHomePageSize(EntryPage page) {
  if (page == EntryPage::panelHomeOrbStates) return {1200, 560};
  const HomePageCase* shown = caseOf(page);
  return {shown ? shown->width : 560, shown && shown->width < 840 ? 1500 : 1000};
}

QWidget* makePanelHomePage(EntryPage page) {
  if (page == EntryPage::panelHomeOrbStates) return orbStatesPage();
  const HomePageCase* shown = caseOf(page);
  auto* tab = new HomeTab(*containerFor(shown->who), {.tunAvailable = false});
  return new XbBrandTheme(xbBrandColor(), tab);
}

}  // namespace korvel::screens::entry
