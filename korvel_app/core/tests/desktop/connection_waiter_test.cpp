#include "korvel_app/core/desktop/connection_waiter.h"

#include <gtest/gtest.h>

#include "korvel_app/core/testsupport/fake_ipc_server.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::core::detail {
namespace {

using korvel::core::testing::failureOf;
using korvel::core::testing::FakeIpcServer;
using korvel::testing::ManualClock;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

class TransportConnectionWaiterTest : public ::testing::Test {
 protected:
  void SetUp() override { runUntilComplete(binding.listen()); }

  std::shared_ptr<FakeIpcServer> server = std::make_shared<FakeIpcServer>();
  DesktopCoreTransportBinding binding{std::make_shared<IpcCoreTransport>(
      "/unused", [server = server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> { co_return server; })};
  ManualClock clock;
};

TEST_F(TransportConnectionWaiterTest, SeesAConnectionThatCameBeforeWaitWasCalled) {
  int seen = 0;
  TransportConnectionWaiter waiter(binding, [&] { ++seen; }, clock);
  server->push(tarn::IpcEventKind::connected);
  server->push(tarn::IpcEventKind::disconnected);
  server->push(tarn::IpcEventKind::connected);  // a second connection changes nothing
  clock.advance(20s);                           // nor does the timer after the outcome
  EXPECT_EQ(runUntilComplete(waiter.wait()).generation, 1);
  EXPECT_EQ(seen, 1);
}

TEST_F(TransportConnectionWaiterTest, ReportsTheFirstFailure) {
  struct Case {
    const char* name;
    std::function<void(ManualClock&, DesktopCoreTransportBinding&, FakeIpcServer&)> happen;
    std::string failure;
  };
  const Case cases[] = {
      {"the transport failed before the time-out",
       [](ManualClock& c, DesktopCoreTransportBinding&, FakeIpcServer& s) {
         s.push(tarn::IpcEventKind::failed, "bind lost");
         c.advance(10s);
       },
       "IPC error: bind lost"},
      {"nothing within ten seconds",
       [](ManualClock& c, DesktopCoreTransportBinding&, FakeIpcServer&) {
         c.advance(10s - 1us);
         c.advance(1us);
       },
       "Core transport connection timed out"},
      {"the events ended",
       [](ManualClock&, DesktopCoreTransportBinding& b, FakeIpcServer&) { runUntilComplete(b.close()); },
       "Core transport closed before connection"},
  };
  for (const auto& c : cases) {
    auto server = std::make_shared<FakeIpcServer>();
    DesktopCoreTransportBinding binding(std::make_shared<IpcCoreTransport>(
        "/unused", [server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> { co_return server; }));
    runUntilComplete(binding.listen());
    ManualClock clock;
    bool called = false;
    TransportConnectionWaiter waiter(binding, [&] { called = true; }, clock);
    c.happen(clock, binding, *server);
    EXPECT_EQ(failureOf(waiter.wait()), c.failure) << c.name;
    EXPECT_FALSE(called) << c.name;
  }
}

TEST_F(TransportConnectionWaiterTest, TheTimeOutCarriesItsLimit) {
  TransportConnectionWaiter waiter(binding, {}, clock);
  clock.advance(10s);
  try {
    runUntilComplete(waiter.wait());
    FAIL() << "must time out";
  } catch (const async::TimeoutError& e) {
    EXPECT_EQ(e.limit(), 10s);
  }
}

TEST_F(TransportConnectionWaiterTest, ACancelledWaiterStopsItsTimer) {
  TransportConnectionWaiter waiter(binding, {}, clock);
  EXPECT_EQ(clock.pendingTimerCount(), 1u);
  waiter.cancel();
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
  // Whoever still waits is let go.
  EXPECT_EQ(failureOf(waiter.wait()), "Core transport connection wait cancelled");
}

TEST_F(TransportConnectionWaiterTest, TheLimitCanBeShorter) {
  TransportConnectionWaiter waiter(binding, {}, clock, 1500ms);
  clock.advance(1500ms);
  EXPECT_EQ(failureOf(waiter.wait()), "Core transport connection timed out");
}

}  // namespace
}  // namespace korvel::core::detail
