// The home tab over the stand-in core: the current line's latency test through the core's
// socket with delays the core answers from its script, and a mode tap that reaches the core as
// a live settings update.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/debounce.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "korvel_app/xboard/shell/tabs/home/xb_mode_controls.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

// What each line's tests answer, in order.
constexpr const char* kScript =
    "Tokyo=120,-1,80;Osaka=-1,-1,-1;Seoul=50,60,70;Paris=50,60,70;Rome=50,60,70;Lima=40,41,42;"
    "Kyiv=none,90,none;Oslo=none,none,none;Riga=none,30,30";

// How long a test waits for a probe the core never answers: short, yet long enough for the
// answered ones under load.
constexpr std::chrono::milliseconds kUnanswered{500};

// Every call, passed on to the stand-in core; `beforeCall` runs as a call starts. A delay test
// waits `delayTimeout` for its answer when one is given, instead of its own limit.
class HookedCore : public core::CoreHandlerInterface {
 public:
  explicit HookedCore(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    calls.emplace_back(method, arguments.json());
    if (beforeCall) beforeCall(method);
    if (method == CoreMethod::proxyTestDelay && delayTimeout) timeout = delayTimeout;
    return _inner.invoke(method, std::move(arguments), timeout);
  }
  int delayTestsOf(const std::string& name) const {
    return int(std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
      return call.first == CoreMethod::proxyTestDelay && call.second.value("proxy-name", "") == name;
    }));
  }
  std::vector<std::pair<CoreMethod, Json>> calls;
  std::function<void(CoreMethod)> beforeCall;
  std::optional<Duration> delayTimeout;

 private:
  core::CoreHandlerInterface& _inner;
};

struct Logs : core::CoreEventListener {
  void onLog(const models::Log& log) override { lines.push_back(log.payload); }
  bool has(const std::string& start) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
  std::vector<std::string> lines;
};

class Selections : public container::Notifier<models::SelectedMap> {
 public:
  models::SelectedMap build() override { return {}; }
  void set(models::SelectedMap map) { setState(std::move(map)); }
};
const container::NotifierProvider<Selections> testSelectionsProvider("testSelectionsProvider");

class HomeStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    standIn.open();
    standIn.events.addListener(&logs);
    standIn.start({}, true, {{QStringLiteral("KORVEL_CORE_DELAY_SCRIPT"), QString::fromLatin1(kScript)}});
    if (HasFatalFailure()) return;
    standIn.init();
    runUntilComplete(standIn.handler.startLog());
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    models::Config config = models::defaultConfig();
    config.patchClashConfig.logLevel = models::LogLevel::info;
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), config,
        {providers::coreHandlerProvider.overrideWithBuild(
             [handler = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; }),
         providers::selectedMapProvider.overrideWithBuild(
             [](container::Ref ref) { return ref.watch(testSelectionsProvider); })},
        &clock));
    roads = std::make_unique<providers::CoreConfigRoads>(state.container(), debouncer,
                                                          providers::CoreConfigRoads::setupActions(state.container()));
    // The latency follows the run state and the sign-in.
    watching = c().listen(homeLatencyProvider, [](const HomeLatencyState&) {});
    c().read(providers::runTimeProvider.notifier())->setValue(1);
    auto session = c().read(authStateProvider.notifier())->session();
    ASSERT_TRUE(runUntilComplete(session->establish(std::nullopt, std::string("token-a"))));
    settle();
  }
  void TearDown() override {
    watching.cancel();
    roads.reset();
    standIn.events.removeListener(&logs);
    standIn.close();
  }

  container::ProviderContainer& c() { return state.container(); }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      clock.advance(0ms);
      QCoreApplication::processEvents();
    }
  }
  void measure(const std::string& node, std::function<bool()> active = {}) {
    runUntilComplete(XbNodesAdapter::measureCurrentLatency(c(), std::move(active), node));
    settle();
  }
  HomeLatencyState latency() { return c().read(homeLatencyProvider); }
  // The delay the proxies action published for `name` under the application's test URL.
  std::optional<std::int64_t> recorded(const std::string& name) {
    clock.advance(400ms);
    settle();
    const std::string url = c().read(providers::realTestUrlProvider(std::nullopt));
    const auto* byProxy = c().read(providers::delayDataSourceProvider).find(url);
    const auto* delay = byProxy ? byProxy->find(name) : nullptr;
    return delay ? *delay : std::nullopt;
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  core::testing::StandInCore standIn;
  Logs logs;
  std::shared_ptr<HookedCore> core = std::make_shared<HookedCore>(standIn.handler);
  providers::GlobalState state;
  std::unique_ptr<providers::CoreConfigRoads> roads;
  Subscription watching;
};

TEST_F(HomeStandIn, ThreeProbesKeepTheBestPositiveOne) {
  measure("Tokyo");
  EXPECT_EQ(core->delayTestsOf("Tokyo"), 3);
  EXPECT_EQ(latency(), (HomeLatencyState{.measured = true, .testing = false, .resultMs = 80}));
  EXPECT_EQ(recorded("Tokyo"), 80);
  EXPECT_TRUE(c().read(xbMeasuringNodesProvider).empty());
}

TEST_F(HomeStandIn, ThreeFailuresRecordMinusOneAndNoResult) {
  measure("Osaka");
  EXPECT_EQ(latency(), (HomeLatencyState{.measured = true, .testing = false}));
  EXPECT_EQ(recorded("Osaka"), -1);
}

TEST_F(HomeStandIn, BuiltInPoliciesStartNothing) {
  measure("DIRECT");
  models::Group proxy;
  proxy.name = "Proxy";
  proxy.hidden = false;
  proxy.all = List<models::Proxy>{models::Proxy{.name = "REJECT", .type = "Reject"}};
  c().read(providers::groupsProvider.notifier())->setState(List<models::Group>{proxy});
  c().read(testSelectionsProvider.notifier())->set({{"Proxy", "REJECT"}});
  settle();
  measure("Proxy");
  EXPECT_EQ(std::count_if(core->calls.begin(), core->calls.end(),
                          [](const auto& call) { return call.first == CoreMethod::proxyTestDelay; }),
            0);
  EXPECT_EQ(latency(), HomeLatencyState{});
}

TEST_F(HomeStandIn, AModeSwitchDuringTheTestDropsItsResult) {
  core->beforeCall = [this](CoreMethod method) {
    if (method != CoreMethod::proxyTestDelay || core->delayTestsOf("Seoul") != 2) return;
    c().read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig p) {
      p.mode = models::Mode::global;
      return p;
    });
  };
  measure("Seoul");
  EXPECT_EQ(core->delayTestsOf("Seoul"), 2);
  EXPECT_EQ(latency(), HomeLatencyState{});
  EXPECT_EQ(recorded("Seoul"), std::nullopt);
}

TEST_F(HomeStandIn, ItsOwnSelectionKeepsTheTestASecondOneAbandonsIt) {
  core->beforeCall = [this](CoreMethod method) {
    if (method != CoreMethod::proxyTestDelay) return;
    const int n = core->delayTestsOf("Paris");
    // The selection that started it, then another group's.
    if (n == 1) c().read(testSelectionsProvider.notifier())->set({{"Proxy", "Paris"}});
    if (n == 2) c().read(testSelectionsProvider.notifier())->set({{"Proxy", "Paris"}, {"Other", "Lima"}});
  };
  measure("Paris");
  EXPECT_EQ(core->delayTestsOf("Paris"), 2);
  EXPECT_EQ(latency(), HomeLatencyState{});
  EXPECT_EQ(recorded("Paris"), std::nullopt);
}

// A probe the core never answers ends at the call's time limit and costs only that probe.
TEST_F(HomeStandIn, AProbeTheCoreNeverAnswersCostsOnlyThatProbe) {
  core->delayTimeout = kUnanswered;
  const struct {
    const char* name;
    std::optional<std::int64_t> result;
    std::int64_t recorded;
  } cases[] = {{"Kyiv", 90, 90}, {"Oslo", std::nullopt, -1}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    measure(row.name);
    EXPECT_EQ(core->delayTestsOf(row.name), 3);
    EXPECT_EQ(latency(), (HomeLatencyState{.measured = true, .testing = false, .resultMs = row.result}));
    EXPECT_EQ(recorded(row.name), row.recorded);
    EXPECT_TRUE(c().read(xbMeasuringNodesProvider).empty());
  }
}

// Left before the third probe, also while a probe goes unanswered, the measurement returns to
// idle and records nothing.
TEST_F(HomeStandIn, LeavingTheTabBeforeTheThirdProbeReturnsToIdle) {
  core->delayTimeout = kUnanswered;
  const struct {
    const char* name;
    // The probe during which the tab is left; Riga's first one is never answered.
    int leftDuring;
  } cases[] = {{"Rome", 2}, {"Riga", 1}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    bool onScreen = true;
    core->beforeCall = [&](CoreMethod method) {
      if (method == CoreMethod::proxyTestDelay && core->delayTestsOf(row.name) == row.leftDuring) onScreen = false;
    };
    measure(row.name, [&] { return onScreen; });
    core->beforeCall = {};
    EXPECT_EQ(core->delayTestsOf(row.name), row.leftDuring);
    EXPECT_EQ(latency(), HomeLatencyState{});
    EXPECT_EQ(recorded(row.name), std::nullopt);
    EXPECT_TRUE(c().read(xbMeasuringNodesProvider).empty());
  }
}

TEST_F(HomeStandIn, AGlobalTapReachesTheCoreAsConfigUpdate) {
  auto window = std::make_unique<xbtest::PanelWindow>(QSize(420, 200));
  auto* segment = new XbModeSegment(c(), true, {}, window->page);
  segment->setGeometry(10, 10, 400, segment->sizeHint().height());
  segment->show();
  settle();
  core->calls.clear();
  QTest::mouseClick(segment, Qt::LeftButton, {}, segment->pillRect(models::XbMode::global).center().toPoint());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        clock.advance(100ms);
        return logs.has("settings updated: mode global");
      },
      20s))
      << "the stand-in core never took the mode";
  const auto update = std::find_if(core->calls.begin(), core->calls.end(),
                                   [](const auto& call) { return call.first == CoreMethod::configUpdate; });
  ASSERT_NE(update, core->calls.end());
  EXPECT_EQ(update->second.at("mode"), "global");
  detail::ContainerReader reader{c()};
  EXPECT_EQ(XbNodesAdapter::nodesView(reader).currentGroupName, "GLOBAL");
  EXPECT_EQ(segment->mode(), models::XbMode::global);
  delete segment;
}

}  // namespace
}  // namespace korvel::xboard
