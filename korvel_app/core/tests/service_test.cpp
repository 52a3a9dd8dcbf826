#include "korvel_app/core/service.h"

#include <gtest/gtest.h>

#include "korvel_app/core/desktop/lifecycle.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/testsupport/fake_ipc_server.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::core {
namespace {

using korvel::core::testing::CrashListener;
using korvel::core::testing::FakeIpcServer;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;

class ExitingLease : public CoreProcessLease {
 public:
  const std::string& sessionId() const override { return _id; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  std::int64_t pid() const override { return 77; }
  QCoro::Task<CoreProcessStopResult> stop(Duration) override { co_return CoreProcessStopResult{true, true}; }
  std::string _id;
};

class ExitingLauncher : public CoreProcessLauncher, public DesktopCoreLauncherResolver {
 public:
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    co_return std::shared_ptr<CoreProcessLauncher>(std::shared_ptr<CoreProcessLauncher>{}, this);
  }
  QCoro::Task<std::shared_ptr<CoreProcessLease>> launch(std::string, std::string sessionId) override {
    auto lease = std::make_shared<ExitingLease>();
    lease->_id = sessionId;
    co_return lease;
  }
};

class CoreServiceTest : public ::testing::Test {
 protected:
  CoreServiceTest() {
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        launcher, [this] {
          return std::make_shared<IpcCoreTransport>(
              "/unused", [server = server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> {
                co_return server;
              });
        });
    auto client = std::make_unique<CoreRpcClient>(lifecycle->binding(), CoreRpcClient::Options{.events = &events});
    service = std::make_unique<CoreService>(std::move(lifecycle), std::move(client), events);
    events.addListener(&listener);
  }
  ~CoreServiceTest() override { events.removeListener(&listener); }

  void run() {
    TaskProbe<CoreLifecycleResult> start(service->lifecycle().start());
    ASSERT_TRUE(processEventsUntil([&] { return server->handlers.onData != nullptr; }, 5s));
    server->push(tarn::IpcEventKind::connected);
    ASSERT_TRUE(processEventsUntil([&] { return start.done(); }, 5s));
  }

  std::shared_ptr<FakeIpcServer> server = std::make_shared<FakeIpcServer>();
  std::shared_ptr<ExitingLauncher> launcher = std::make_shared<ExitingLauncher>();
  CoreEventManager events;
  CrashListener listener;
  std::unique_ptr<CoreService> service;
};

TEST_F(CoreServiceTest, ALostSessionBecomesACrashEventWithItsCause) {
  run();
  server->push(tarn::IpcEventKind::disconnected, std::string("broken pipe"));
  ASSERT_TRUE(processEventsUntil([&] { return !listener.crashes.empty(); }, 5s));
  EXPECT_EQ(listener.crashes, std::vector<std::string>{"IPC error: broken pipe"});
  runUntilComplete(service->close());
}

TEST_F(CoreServiceTest, CloseEndsCallsInFlightOnceAndForAll) {
  // No core is running: the call waits for a connection until the service closes.
  TaskProbe<CoreResult> call(service->invoke(CoreMethod::coreInitialized));
  auto first = service->close();
  auto second = service->close();
  runUntilComplete(std::move(first));
  runUntilComplete(std::move(second));
  ASSERT_TRUE(processEventsUntil([&] { return call.done(); }, 5s));
  try {
    call.get();
    FAIL() << "must fail";
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.code(), CoreErrorCode::transportDisconnected);
    EXPECT_EQ(e.message(), "Core RPC client is closed");
  }
  EXPECT_EQ(server->closeCalls, 0);  // never bound: nothing to close
  EXPECT_EQ(service->lifecycle().state().phase(), DesktopCorePhase::closed);
  EXPECT_THROW(runUntilComplete(service->invoke(CoreMethod::coreInitialized)), CoreMethodException);
  EXPECT_TRUE(listener.crashes.empty());
}

TEST(CoreServiceInstance, TheControllerIsTheService) {
  CoreHandlerInterface& controller = coreController();
  EXPECT_EQ(&controller, static_cast<CoreHandlerInterface*>(&coreService()));
  EXPECT_EQ(dynamic_cast<CoreService*>(&controller), &coreService());
}

}  // namespace
}  // namespace korvel::core
