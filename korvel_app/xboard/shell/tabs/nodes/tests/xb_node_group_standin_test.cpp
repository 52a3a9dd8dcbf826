// The group view over the stand-in core: a row's tap reaches the core as a selection once the
// debounce has passed, and a core that drops its connection in the middle of a group test
// leaves every member failed and no test held.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/debounce.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

constexpr const char* kConfig =
    "proxies:\n"
    "  - {name: Tokyo, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
    "  - {name: Osaka, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
    "  - {name: Seoul, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
    "proxy-groups:\n"
    "  - {name: Proxy, type: select, proxies: [Tokyo, Osaka, Seoul]}\n";

// Every call goes to the core `target` names as it starts.
class SwitchedCore : public core::CoreHandlerInterface {
 public:
  explicit SwitchedCore(core::CoreHandlerInterface& target) : target(&target) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    calls.push_back(method);
    if (beforeCall) beforeCall(method);
    return target->invoke(method, std::move(arguments), timeout);
  }
  int callsOf(CoreMethod method) const { return int(std::count(calls.begin(), calls.end(), method)); }
  core::CoreHandlerInterface* target;
  std::vector<CoreMethod> calls;
  std::function<void(CoreMethod)> beforeCall;
};

struct GroupLogs : core::CoreEventListener {
  void onLog(const models::Log& log) override { lines.push_back(log.payload); }
  bool has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::vector<std::string> lines;
};

class NodeGroupStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    detail::resetGroupDelayCooldown();
    standIn.open();
    standIn.events.addListener(&logs);
    standIn.start({}, true, {{QStringLiteral("KORVEL_CORE_DELAY_SCRIPT"), QStringLiteral("Tokyo=120;Osaka=90;Seoul=70")}});
    if (HasFatalFailure()) return;
    standIn.init();
    standIn.writeFile("config.yaml", kConfig);
    runUntilComplete(standIn.handler.setup(models::SetupParams{}));
    runUntilComplete(standIn.handler.startLog());
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    environment->debouncer = &debouncer;
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::coreHandlerProvider.overrideWithBuild(
             [handler = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; })},
        &clock));
    keepPending = c().listen(providers::pendingDelayTestsProvider, [](const auto&) {});
    auto session = c().read(authStateProvider.notifier())->session();
    ASSERT_TRUE(runUntilComplete(session->establish(std::nullopt, std::string("token-a"))));
    runUntilComplete(c().read(providers::proxiesActionProvider.notifier())->updateGroups());
    settle();
    window = std::make_unique<xbtest::PanelWindow>(QSize(700, 500));
  }
  void TearDown() override {
    window.reset();
    keepPending.cancel();
    standIn.events.removeListener(&logs);
    if (dropping) dropping->close();
    standIn.close();
    detail::resetGroupDelayCooldown();
  }

  container::ProviderContainer& c() { return state.container(); }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      clock.advance(0ms);
      QCoreApplication::processEvents();
    }
  }
  XbGroupSummary proxyGroup() {
    detail::ContainerReader reader{c()};
    for (const XbGroupSummary& g : XbNodesAdapter::nodesView(reader).groups)
      if (g.name == "Proxy") return g;
    ADD_FAILURE() << "the core lists no group Proxy";
    return {};
  }
  XbNodeGroup* view() {
    auto* v = new XbNodeGroup(c(), {.group = proxyGroup(), .showDelayAction = true}, window->page);
    v->setGeometry(10, 10, 600, 400);
    v->show();
    settle();
    v->layoutNow();
    return v;
  }
  std::optional<std::int64_t> appDelay(const std::string& name) {
    const std::string url = c().read(providers::realTestUrlProvider(std::nullopt));
    const auto* byProxy = c().read(providers::delayDataSourceProvider).find(url);
    const auto* delay = byProxy ? byProxy->find(name) : nullptr;
    return delay ? *delay : std::nullopt;
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  core::testing::StandInCore standIn;
  std::unique_ptr<core::testing::StandInCore> dropping;
  GroupLogs logs;
  std::shared_ptr<SwitchedCore> core = std::make_shared<SwitchedCore>(standIn.handler);
  providers::GlobalState state;
  Subscription keepPending;
  std::unique_ptr<xbtest::PanelWindow> window;
};

TEST_F(NodeGroupStandIn, ATappedRowReachesTheCoreAfterTheDebounce) {
  XbNodeGroup* v = view();
  detail::NodeRow* osaka = v->nodeRowOf("Osaka");
  ASSERT_NE(osaka, nullptr);
  // Away from the delay read-out at the row's right end.
  QTest::mouseClick(osaka, Qt::LeftButton, {}, QPoint(30, osaka->height() / 2));
  settle();
  clock.advance(599ms);
  settle();
  EXPECT_EQ(core->callsOf(CoreMethod::proxySelect), 0);

  clock.advance(1ms);
  ASSERT_TRUE(processEventsUntil([&] { return logs.has("Proxy now uses Osaka"); }, 20s))
      << "the stand-in core never took the selection";
  EXPECT_EQ(core->callsOf(CoreMethod::proxySelect), 1);
}

TEST_F(NodeGroupStandIn, ACoreDroppingItsConnectionMidGroupTestLeavesEveryMemberFailedAndNothingHeld) {
  dropping = std::make_unique<core::testing::StandInCore>();
  dropping->open();
  dropping->start(QStringLiteral("drop-connection"));
  ASSERT_FALSE(HasFatalFailure());
  // The group test's first call finds the core that drops the line.
  core->beforeCall = [this](CoreMethod method) {
    if (method == CoreMethod::proxyTestDelay) core->target = &dropping->handler;
  };
  XbNodeGroup* v = view();
  XbGroupDelayAction* action = v->delayAction();
  QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
  ASSERT_TRUE(processEventsUntil(
      [&] {
        clock.advance(100ms);
        return !action->running();
      },
      30s))
      << "the group test never ended";
  settle();
  for (const char* name : {"Tokyo", "Osaka", "Seoul"}) EXPECT_EQ(appDelay(name), -1) << name;
  EXPECT_TRUE(c().read(providers::pendingDelayTestsProvider).empty());
  EXPECT_TRUE(c().read(xbMeasuringNodesProvider).empty());
  EXPECT_EQ(v->nodeRowOf("Seoul")->delayText()->text(), "超时");
  EXPECT_EQ(action->label(), "测延迟 60s");
}

}  // namespace
}  // namespace korvel::xboard
