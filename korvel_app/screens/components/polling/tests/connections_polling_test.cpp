#include "korvel_app/screens/components/polling/connections_polling.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/polling/route_motion_hold_mixin.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace connections_polling_test {

using namespace std::chrono_literals;
using common::testing::LogCapture;
using core::CoreMethod;

constexpr const char* kTwoConnections =
    R"({"connections":[{"id":"a","start":"2024-01-02T03:04:05Z","metadata":{"network":"tcp"},"chains":[],"rule":"","rulePayload":""},
                       {"id":"b","start":"2024-01-02T03:04:06Z","metadata":{"network":"udp"},"chains":[],"rule":"","rulePayload":""}]})";

class ConnectionsPollingTest : public ::testing::Test {
 protected:
  ConnectionsPollingTest() {
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { notices.push_back(notice); });
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = &state;
    this->environment = environment;
  }
  void setConnected(bool connected) {
    container.read(providers::coreStatusProvider.notifier())
        ->setValue(connected ? models::CoreStatus::connected : models::CoreStatus::disconnected);
  }
  std::vector<std::string> received() const {
    std::vector<std::string> ids;
    for (const auto& list : receipts) ids.push_back(list ? std::to_string(list->size()) : "none");
    return ids;
  }

  korvel::testing::ManualClock clock;
  providers::GlobalState state;
  std::vector<providers::ErrorNotice> notices;
  std::shared_ptr<const providers::ActionEnvironment> environment;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  container::ProviderContainer container{
      {providers::coreHandlerProvider.overrideWithBuild(
           [core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
       providers::actionEnvironmentProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; })},
      nullptr,
      &clock};
  std::vector<std::optional<ConnectionsPolling::Connections>> receipts;
  std::unique_ptr<ConnectionsPolling> connections = std::make_unique<ConnectionsPolling>(
      container, [this](std::optional<ConnectionsPolling::Connections> list) { receipts.push_back(std::move(list)); });
};

TEST_F(ConnectionsPollingTest, TheListIsReadOnlyWhileTheCoreIsConnected) {
  core->answer(CoreMethod::connectionList, kTwoConnections);
  const auto idle = korvel::testing::runUntilComplete(connections->updateConnections());
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->empty());
  EXPECT_EQ(core->count(CoreMethod::connectionList), 0u) << "the core is not asked";
  setConnected(true);
  const auto list = korvel::testing::runUntilComplete(connections->updateConnections());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].metadata.network, "udp");
}

TEST_F(ConnectionsPollingTest, AFailedReadGivesNothingAndIsLoggedAtTheLevelOfItsCause) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    common::LogLevel level;
  };
  const std::vector<Case> cases = {
      {"core gone",
       std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::transportDisconnected, "gone")),
       common::LogLevel::debug},
      {"core unavailable",
       std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "not running")),
       common::LogLevel::debug},
      {"bad answer", std::make_exception_ptr(std::runtime_error("bad list")), common::LogLevel::warning},
  };
  setConnected(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    core->fail(CoreMethod::connectionList, c.error);
    EXPECT_FALSE(korvel::testing::runUntilComplete(connections->updateConnections()));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, c.level);
    EXPECT_NE(lines[0].text.find("updateConnections error: "), std::string::npos) << lines[0].text;
  }
}

TEST_F(ConnectionsPollingTest, ACycleHandsTheListOverOnlyWhileItIsCurrent) {
  setConnected(true);
  core->answer(CoreMethod::connectionList, kTwoConnections);
  core->hold(CoreMethod::connectionList);
  bool current = true;
  auto first = connections->pollConnections([&] { return current; });
  current = false;
  core->release(CoreMethod::connectionList);
  korvel::testing::runUntilComplete(std::move(first));
  EXPECT_TRUE(receipts.empty()) << "an answer after the stop is dropped";
  current = true;
  korvel::testing::runUntilComplete(connections->pollConnections([&] { return current; }));
  EXPECT_EQ(received(), std::vector<std::string>{"2"});
}

TEST_F(ConnectionsPollingTest, ClosingReportsItsFailureAndReadsTheListAnyway) {
  setConnected(true);
  core->answer(CoreMethod::connectionList, kTwoConnections);
  korvel::testing::runUntilComplete(connections->closeAndRefresh([]() -> QCoro::Task<> {
    throw std::runtime_error("refused");
    co_return;
  }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, std::optional<std::string>("close connections"));
  EXPECT_EQ(received(), std::vector<std::string>{"2"});
  // Gone while the core closes: nothing is read or handed over.
  async::Completer<void> closing;
  auto running = connections->closeAndRefresh([closing]() -> QCoro::Task<> { co_await closing; });
  connections.reset();
  closing.complete();
  korvel::testing::runUntilComplete(std::move(running));
  EXPECT_EQ(received(), std::vector<std::string>{"2"});
  EXPECT_EQ(core->count(CoreMethod::connectionList), 1u);
}

TEST_F(ConnectionsPollingTest, TheTableShowsTheNewestFirstWithItsTcpAndUdpCounts) {
  const bool always = true;
  setConnected(true);
  core->answer(CoreMethod::connectionList,
               R"({"connections":[
                   {"id":"old","start":"2024-01-02T03:04:05Z","metadata":{"network":"TCP"},"chains":[],"rule":"","rulePayload":""},
                   {"id":"new","start":"2024-01-02T03:09:00Z","metadata":{"network":"udp"},"chains":[],"rule":"","rulePayload":""},
                   {"id":"mid","start":"2024-01-02T03:06:00Z","metadata":{"network":"tcp"},"chains":[],"rule":"","rulePayload":""}]})");
  core->answer(CoreMethod::connectionCount, "7");
  int rowChanges = 0;
  const Subscription listening = connections->rows().addListener([&] { ++rowChanges; });
  korvel::testing::runUntilComplete(connections->pollTable([&] { return always; }, true));
  const ConnectionsPolling::Rows& rows = connections->rows().value();
  std::vector<std::string> order;
  for (const auto& c : rows.connections) order.push_back(c.id);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "mid", "old"}));
  EXPECT_EQ(rows.tcp, 2);
  EXPECT_EQ(rows.udp, 1);
  EXPECT_EQ(connections->count().value(), 3);
  // The same list again changes nothing.
  korvel::testing::runUntilComplete(connections->pollTable([&] { return always; }, true));
  EXPECT_EQ(rowChanges, 1);
  // Another feed: the count alone, the rows as they are.
  korvel::testing::runUntilComplete(connections->pollTable([&] { return always; }, false));
  EXPECT_EQ(connections->count().value(), 7);
  EXPECT_EQ(connections->rows().value().connections.size(), 3u);
  // The core stops: a count of 0 and no rows.
  setConnected(false);
  korvel::testing::runUntilComplete(connections->pollTable([&] { return always; }, true));
  EXPECT_EQ(connections->count().value(), 0);
  EXPECT_EQ(connections->rows().value(), ConnectionsPolling::Rows{});
}

TEST_F(ConnectionsPollingTest, ACountArrivingAfterTheStopOrFailingLeavesTheCountAsItIs) {
  LogCapture log;
  setConnected(true);
  core->answer(CoreMethod::connectionCount, "5");
  core->hold(CoreMethod::connectionCount);
  bool current = true;
  auto stale = connections->pollCount([&] { return current; });
  current = false;
  core->release(CoreMethod::connectionCount);
  korvel::testing::runUntilComplete(std::move(stale));
  EXPECT_EQ(connections->count().value(), 0);
  core->fail(CoreMethod::connectionCount, std::make_exception_ptr(std::runtime_error("no count")));
  korvel::testing::runUntilComplete(connections->pollCount([] { return true; }));
  EXPECT_EQ(connections->count().value(), 0);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("dashboard connections error: no count"), std::string::npos) << lines[0].text;
}

TEST_F(ConnectionsPollingTest, NewRowsWaitForTheRouteAroundTheCardToSettle) {
  brisel::test::ManualFrames frames;
  QWidget window;
  auto* navigator = new brisel::Navigator(new QWidget, &window);
  navigator->setGeometry(0, 0, 600, 400);
  brisel::test::showOffscreen(window, {600, 400});
  RouteMotionHoldMixin hold(new QWidget(navigator->currentPage()));
  ConnectionsPolling card(container, {}, &hold);
  setConnected(true);
  core->answer(CoreMethod::connectionList, kTwoConnections);
  navigator->push(new QWidget, brisel::RouteKind::card);
  korvel::testing::runUntilComplete(card.pollTable([] { return true; }, true));
  EXPECT_EQ(card.count().value(), 2) << "the count is no rebuild of the table";
  EXPECT_TRUE(card.rows().value().connections.empty());
  for (int frame = 0; frame < 100; ++frame) frames.clock.advance(16ms);
  EXPECT_EQ(card.rows().value().connections.size(), 2u);
}

TEST_F(ConnectionsPollingTest, AfterAReadThatFoundNoneTheCoreIsAskedAgainOnlyOnceItAnnouncesAConnection) {
  const auto always = [] { return true; };
  const auto announce = [this](const std::string& id) {
    container.read(providers::requestsProvider.notifier())->add(models::TrackerInfo{.id = id});
  };
  const auto asked = [this] { return core->count(CoreMethod::connectionList) + core->count(CoreMethod::connectionCount); };
  setConnected(true);
  core->answer(CoreMethod::connectionList, R"({"connections":[]})");
  core->answer(CoreMethod::connectionCount, "0");
  korvel::testing::runUntilComplete(connections->pollTable(always, true));
  ASSERT_EQ(asked(), 1u);
  for (const bool showsConnections : {true, false, true})
    korvel::testing::runUntilComplete(connections->pollTable(always, showsConnections));
  EXPECT_EQ(asked(), 1u) << "nothing announced, nothing asked, whichever feed shows";
  EXPECT_TRUE(connections->knownEmpty());

  // An announcement asks again; one while that read is on its way makes its none prove nothing.
  announce("a");
  EXPECT_FALSE(connections->knownEmpty());
  core->hold(CoreMethod::connectionList);
  auto reading = connections->pollTable(always, true);
  announce("b");
  core->release(CoreMethod::connectionList);
  korvel::testing::runUntilComplete(std::move(reading));
  EXPECT_EQ(asked(), 2u);
  korvel::testing::runUntilComplete(connections->pollTable(always, true));
  EXPECT_EQ(asked(), 3u);

  // Connections to show: every cycle asks, for their counters move.
  core->answer(CoreMethod::connectionList, kTwoConnections);
  announce("c");
  for (int cycle = 0; cycle < 2; ++cycle) korvel::testing::runUntilComplete(connections->pollTable(always, true));
  EXPECT_EQ(asked(), 5u);
  EXPECT_EQ(connections->count().value(), 2);

  // A count of none holds as a list of none does, until the core goes and comes back.
  core->answer(CoreMethod::connectionCount, "0");
  for (int cycle = 0; cycle < 2; ++cycle) korvel::testing::runUntilComplete(connections->pollCount(always));
  EXPECT_EQ(asked(), 6u);
  setConnected(false);
  korvel::testing::runUntilComplete(connections->pollCount(always));
  setConnected(true);
  korvel::testing::runUntilComplete(connections->pollCount(always));
  EXPECT_EQ(asked(), 7u);
}

}  // namespace connections_polling_test
}  // namespace korvel::screens
