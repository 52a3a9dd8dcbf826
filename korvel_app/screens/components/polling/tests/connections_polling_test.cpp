#include "korvel_app/screens/components/polling/connections_polling.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace connections_polling_test {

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

}  // namespace connections_polling_test
}  // namespace korvel::screens
