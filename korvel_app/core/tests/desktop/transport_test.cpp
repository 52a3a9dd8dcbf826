#include "korvel_app/core/desktop/transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/testsupport/fake_ipc_server.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/models/common.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/errors.h"
#include "tarn_api/ipc_server.h"
#include "tarn_api/tests/peer_socket.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::core {
namespace {

using common::LogLevel;
using common::testing::LogCapture;
using korvel::core::testing::failureOf;
using korvel::core::testing::FakeIpcServer;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using tarn::testing::PeerSocket;
using namespace std::chrono_literals;

constexpr auto kWait = 10s;

// What a transport or binding emitted, as text: "ready", "connected 1", "disconnected 1",
// "disconnected 1: IPC error: ...", "failed: ...", "data <bytes>", "end".
class Recorder : public QObject {
 public:
  template <class Source>
  explicit Recorder(Source& source) {
    connect(&source, &Source::event, this, [this](const DesktopTransportEvent& event) { lines.push_back(textOf(event)); });
    connect(&source, &Source::dataReceived, this,
            [this](std::string_view data) { lines.push_back("data " + std::string(data)); });
    connect(&source, &Source::streamsClosed, this, [this] { lines.push_back("end"); });
  }

  static std::string errorText(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  static std::string textOf(const DesktopTransportEvent& event) {
    if (std::holds_alternative<TransportReady>(event)) return "ready";
    if (const auto* c = std::get_if<TransportConnected>(&event)) return "connected " + std::to_string(c->generation);
    if (const auto* d = std::get_if<TransportDisconnected>(&event)) {
      return "disconnected " + std::to_string(d->generation) + (d->error ? ": " + errorText(d->error) : "");
    }
    return "failed: " + errorText(std::get<TransportFailed>(event).error);
  }

  bool waitForCount(std::size_t count) {
    return processEventsUntil([&] { return lines.size() >= count; }, kWait);
  }

  std::vector<std::string> lines;
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// ---- against the native library and a real peer ----

// The test process plays the core the server is told to expect.
std::uint32_t selfAsCore() { return static_cast<std::uint32_t>(::getpid()); }

class IpcCoreTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { tarn::testing::initTarnLib(); }

  korvel::testing::TempDir dir;
  const std::string path = dir.filePath(QStringLiteral("core.sock")).toStdString();
};

TEST_F(IpcCoreTransportTest, FollowsACoreThroughConnectionsMessagesAndDisconnects) {
  LogCapture capture;
  IpcCoreTransport transport(path);
  transport.expectPeer(selfAsCore());
  Recorder recorder(transport);
  EXPECT_EQ(transport.state(), DesktopTransportState::idle);
  runUntilComplete(transport.listen());
  EXPECT_EQ(transport.state(), DesktopTransportState::ready);
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"ready"});

  auto waiting = transport.waitForConnection(kWait);
  {
    PeerSocket core(path);
    EXPECT_EQ(runUntilComplete(std::move(waiting)).generation, 1);
    EXPECT_EQ(transport.state(), DesktopTransportState::connected);

    core.sendFrame(R"({"id":"1","result":true})");
    ASSERT_TRUE(recorder.waitForCount(3));
    transport.send(bytes(R"({"id":"2","method":"core.init"})"));
    EXPECT_EQ(core.readFrame(), R"({"id":"2","method":"core.init"})");
    // Connected already: answered at once, whatever the limit.
    EXPECT_EQ(runUntilComplete(transport.waitForConnection(0us)).generation, 1);
  }
  ASSERT_TRUE(recorder.waitForCount(4));
  EXPECT_EQ(transport.state(), DesktopTransportState::ready);

  // The core comes back: the next generation.
  PeerSocket again(path);
  ASSERT_TRUE(recorder.waitForCount(5));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"ready", "connected 1", R"(data {"id":"1","result":true})",
                                                      "disconnected 1", "connected 2"}));

  std::vector<std::string> infos;
  for (const auto& line : capture.lines())
    if (line.level == LogLevel::info) infos.push_back(line.text);
  ASSERT_EQ(infos.size(), 4u);
  EXPECT_EQ(infos[0], "[APP] IPC Ready");
  EXPECT_TRUE(infos[1].starts_with("[APP] IPC Connected: ")) << infos[1];
  EXPECT_EQ(infos[2], "[APP] IPC Disconnected");
  runUntilComplete(transport.close());
}

TEST_F(IpcCoreTransportTest, ABrokenConnectionIsADisconnectWithItsError) {
  LogCapture capture;
  IpcCoreTransport transport(path);
  transport.expectPeer(selfAsCore());
  Recorder recorder(transport);
  runUntilComplete(transport.listen());
  PeerSocket core(path);
  ASSERT_TRUE(recorder.waitForCount(2));
  const std::uint32_t tooLong = (64u << 20) + 1;
  core.sendRaw({std::uint8_t(tooLong), std::uint8_t(tooLong >> 8), std::uint8_t(tooLong >> 16),
                std::uint8_t(tooLong >> 24)});
  ASSERT_TRUE(recorder.waitForCount(3));
  EXPECT_TRUE(recorder.lines[2].starts_with("disconnected 1: IPC error: a frame of 67108865 bytes")) << recorder.lines[2];
  EXPECT_EQ(transport.state(), DesktopTransportState::ready);
  bool warned = false;
  for (const auto& line : capture.lines())
    warned |= line.level == LogLevel::warning && line.text.starts_with("[APP] IPC Disconnected: a frame");
  EXPECT_TRUE(warned);
  runUntilComplete(transport.close());
}

TEST_F(IpcCoreTransportTest, APeerThatIsNotTheStartedCoreIsRefused) {
  IpcCoreTransport transport(path);
  Recorder recorder(transport);
  transport.expectPeer(1);  // named before the server is bound: applied when it is
  runUntilComplete(transport.listen());
  {
    PeerSocket intruder(path);
    EXPECT_TRUE(intruder.waitForClose());
  }
  processEventsUntil([] { return false; }, 50ms);
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"ready"});
  EXPECT_EQ(transport.state(), DesktopTransportState::ready);

  transport.expectPeer(selfAsCore());
  PeerSocket core(path);
  EXPECT_EQ(runUntilComplete(transport.waitForConnection(kWait)).generation, 1);
  runUntilComplete(transport.close());
}

TEST_F(IpcCoreTransportTest, AServerThatStopsUnderneathFailsTheTransportForGood) {
  std::shared_ptr<tarn::IpcServer> server;
  IpcCoreTransport transport(path, [&server](std::string socketPath) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> {
    auto bound = co_await tarn::IpcServer::bind(std::move(socketPath));
    server = bound;
    co_return bound;
  });
  Recorder recorder(transport);
  runUntilComplete(transport.listen());
  runUntilComplete(server->close());  // the native stream ends without the transport closing
  ASSERT_TRUE(recorder.waitForCount(2));
  EXPECT_EQ(recorder.lines[1], "failed: IPC server stopped unexpectedly");
  EXPECT_EQ(transport.state(), DesktopTransportState::failed);

  EXPECT_EQ(failureOf(transport.listen()), "IPC server stopped unexpectedly");
  EXPECT_EQ(failureOf(transport.waitForConnection(kWait)), "IPC server stopped unexpectedly");
  runUntilComplete(transport.close());
  EXPECT_EQ(transport.state(), DesktopTransportState::closed);
}

TEST_F(IpcCoreTransportTest, ABindThatFailsFailsTheTransport) {
  ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
  IpcCoreTransport transport(path);
  Recorder recorder(transport);
  const std::string failure = failureOf(transport.listen());
  EXPECT_NE(failure.find("not private"), std::string::npos) << failure;
  EXPECT_EQ(transport.state(), DesktopTransportState::failed);
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_EQ(recorder.lines[0], "failed: " + failure);
}

TEST_F(IpcCoreTransportTest, ClosingEndsTheStreamsQuietlyAndRefusesFurtherUse) {
  IpcCoreTransport transport(path);
  transport.expectPeer(selfAsCore());
  Recorder recorder(transport);
  runUntilComplete(transport.listen());
  PeerSocket core(path);
  ASSERT_TRUE(recorder.waitForCount(2));

  runUntilComplete(transport.close());
  EXPECT_EQ(transport.state(), DesktopTransportState::closed);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"ready", "connected 1", "end"}));
  EXPECT_TRUE(core.waitForClose());
  EXPECT_FALSE(std::filesystem::exists(path));
  try {
    transport.send(bytes("{}"));
    ADD_FAILURE() << "sending on a closed transport must fail";
  } catch (const TransportStateError& e) {
    EXPECT_STREQ(e.what(), "IPC transport is closed");
  }
  EXPECT_EQ(failureOf(transport.listen()), "IPC transport is closed");
  EXPECT_EQ(failureOf(transport.waitForConnection(kWait)), "IPC transport is closed");
}

TEST_F(IpcCoreTransportTest, EventsAndAnswersThatComeTogetherKeepTheirOrder) {
  // Frames that arrive together are still handled one by one: the caller answered by the
  // second frame has seen the event of the first and not yet the one of the third.
  DesktopCoreTransportBinding binding(std::make_shared<IpcCoreTransport>(path));
  binding.expectPeer(selfAsCore());
  runUntilComplete(binding.listen());
  CoreEventManager events;
  struct Listener : CoreEventListener {
    void onLog(const models::Log& log) override { seen.push_back(log.payload); }
    std::vector<std::string> seen;
  } listener;
  events.addListener(&listener);
  CoreRpcClient client(binding, {.events = &events});
  PeerSocket core(path);
  runUntilComplete(binding.waitForConnection(kWait));

  auto seenWhenAnswered = std::make_shared<std::vector<std::string>>();
  auto caller = [](CoreRpcClient* client, const Listener* listener,
                   std::shared_ptr<std::vector<std::string>> seen) -> QCoro::Task<> {
    auto call = client->invoke(CoreMethod::coreGc);
    co_await std::move(call);
    *seen = listener->seen;
  };
  TaskProbe<void> answered(caller(&client, &listener, seenWhenAnswered));
  const auto request = core.readFrame();
  ASSERT_TRUE(request.has_value());
  const std::string id = Json::parse(*request)["id"].get<std::string>();
  const auto log = [](const char* text) {
    return PeerSocket::frame(R"({"method":"message","arguments":{"type":"log","data":{"Payload":")" +
                             std::string(text) + R"("}}})");
  };
  std::vector<std::uint8_t> together = log("one");
  for (const auto& frame : {PeerSocket::frame(R"({"id":")" + id + R"(","result":true})"), log("two")}) {
    together.insert(together.end(), frame.begin(), frame.end());
  }
  core.sendRaw(together);
  ASSERT_TRUE(processEventsUntil([&] { return answered.done() && listener.seen.size() >= 2; }, kWait));
  EXPECT_EQ(*seenWhenAnswered, std::vector<std::string>{"one"});
  EXPECT_EQ(listener.seen, (std::vector<std::string>{"one", "two"}));

  events.removeListener(&listener);
  runUntilComplete(client.close());
  runUntilComplete(binding.close());
}

// ---- against a server whose events the test makes ----

// Binds to a FakeIpcServer; each bind waits for `release` when one is set.
struct FakeBinder {
  FakeBinder() { server->connectionId = 7; }

  std::shared_ptr<FakeIpcServer> server = std::make_shared<FakeIpcServer>();
  std::optional<async::Completer<void>> release;
  int binds = 0;

  IpcCoreTransport::BindFunction function() {
    return [this](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> {
      ++binds;
      auto gate = release;
      auto bound = server;
      if (gate) co_await *gate;
      co_return bound;
    };
  }
};

TEST(IpcCoreTransportStates, ListenStartsOnceAndSharesTheOperation) {
  FakeBinder binder;
  binder.release.emplace();
  IpcCoreTransport transport("/unused", binder.function());
  auto first = transport.listen();
  auto second = transport.listen();
  EXPECT_EQ(transport.state(), DesktopTransportState::starting);
  EXPECT_EQ(failureOf([](IpcCoreTransport& t) -> QCoro::Task<> {
              t.send({});
              co_return;
            }(transport)),
            "IPC transport is not open");
  binder.release->complete();
  runUntilComplete(std::move(first));
  runUntilComplete(std::move(second));
  EXPECT_EQ(binder.binds, 1);
  EXPECT_EQ(transport.state(), DesktopTransportState::ready);
  transport.send(bytes("x"));
  EXPECT_EQ(binder.server->sent.size(), 1u);
}

TEST(IpcCoreTransportStates, ClosingWhileBindingClosesTheServerWhenTheBindReturns) {
  FakeBinder binder;
  binder.release.emplace();
  IpcCoreTransport transport("/unused", binder.function());
  Recorder recorder(transport);
  auto starting = transport.listen();
  runUntilComplete(transport.close());
  EXPECT_EQ(binder.server->closeCalls, 0);
  binder.release->complete();
  EXPECT_EQ(failureOf(std::move(starting)), "IPC transport is closed");
  EXPECT_EQ(binder.server->closeCalls, 1);
  EXPECT_EQ(transport.state(), DesktopTransportState::closed);
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"end"});
}

TEST(IpcCoreTransportStates, NativeEventsMoveTheStateAsTheTableSays) {
  using Kind = tarn::IpcEventKind;
  FakeBinder binder;
  IpcCoreTransport transport("/unused", binder.function());
  Recorder recorder(transport);
  runUntilComplete(transport.listen());
  auto& server = *binder.server;

  server.push(Kind::disconnected);  // nobody connected: nothing happens
  server.push(Kind::message, std::nullopt, "early");  // data flows without a connection
  server.push(Kind::connected);
  server.push(Kind::connected);  // replaces the connection with the next generation
  server.push(Kind::disconnected, "reset by peer");
  server.push(Kind::connected);
  server.push(Kind::failed, "accept failed");
  server.push(Kind::connected);  // absorbed after the failure
  server.push(Kind::message, std::nullopt, "late");
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"ready", "data early", "connected 1", "connected 2",
                                                      "disconnected 2: IPC error: reset by peer", "connected 3",
                                                      "failed: IPC error: accept failed"}));
  EXPECT_EQ(transport.state(), DesktopTransportState::failed);
  EXPECT_EQ(failureOf(transport.waitForConnection(kWait)), "IPC error: accept failed");
  runUntilComplete(transport.close());
}

TEST(IpcCoreTransportStates, WaitingEndsWithTheFirstConnectionFailureOrTheLimit) {
  FakeBinder binder;
  korvel::testing::ManualClock clock;
  IpcCoreTransport transport("/unused", binder.function(), clock);
  runUntilComplete(transport.listen());

  auto timedOut = transport.waitForConnection(5s);
  clock.advance(5s);
  try {
    runUntilComplete(std::move(timedOut));
    ADD_FAILURE() << "the wait must time out";
  } catch (const async::TimeoutError& e) {
    EXPECT_EQ(e.limit(), 5s);
  }

  auto failing = transport.waitForConnection(5s);
  binder.server->handlers.onError(std::make_exception_ptr(std::runtime_error("stream broke")));
  EXPECT_EQ(failureOf(std::move(failing)), "stream broke");
  EXPECT_EQ(transport.state(), DesktopTransportState::failed);
}

// ---- the binding ----

TEST(DesktopCoreTransportBinding, ReplacingAConnectedTransportFailsItsWaitersOnceAndForwardsTheNewOne) {
  FakeBinder oldBinder, newBinder;
  auto oldTransport = std::make_shared<IpcCoreTransport>("/old", oldBinder.function());
  auto newTransport = std::make_shared<IpcCoreTransport>("/new", newBinder.function());
  DesktopCoreTransportBinding binding(oldTransport);
  Recorder recorder(binding);
  runUntilComplete(binding.listen());
  oldBinder.server->push(tarn::IpcEventKind::connected);
  EXPECT_EQ(binding.state(), DesktopTransportState::connected);

  // Everyone waiting on the old connection hears of the replacement before it is closed.
  std::vector<DesktopTransportState> stateAtFailure;
  QObject::connect(&binding, &DesktopCoreTransportBinding::event, [&](const DesktopTransportEvent& event) {
    if (std::holds_alternative<TransportFailed>(event)) stateAtFailure.push_back(oldTransport->state());
  });
  runUntilComplete(binding.replace(newTransport));
  EXPECT_EQ(stateAtFailure, std::vector<DesktopTransportState>{DesktopTransportState::connected});
  EXPECT_EQ(oldTransport->state(), DesktopTransportState::closed);
  EXPECT_EQ(oldBinder.server->closeCalls, 1);
  EXPECT_EQ(binding.transport(), newTransport);
  EXPECT_EQ(binding.state(), DesktopTransportState::idle);  // the owner starts it

  runUntilComplete(binding.listen());
  newBinder.server->push(tarn::IpcEventKind::connected);
  newBinder.server->push(tarn::IpcEventKind::message, std::nullopt, "hello");
  EXPECT_EQ(recorder.lines,
            (std::vector<std::string>{"ready", "connected 1", "failed: Connected IPC transport was replaced", "ready",
                                      "connected 1", "data hello"}));

  runUntilComplete(binding.close());
  EXPECT_EQ(newTransport->state(), DesktopTransportState::closed);
  EXPECT_EQ(recorder.lines.back(), "end");
  EXPECT_EQ(failureOf(binding.replace(std::make_shared<IpcCoreTransport>("/later", newBinder.function()))),
            "IPC transport binding is closed");
}

TEST(DesktopCoreTransportBinding, ReplacingAnIdleTransportEmitsNothing) {
  FakeBinder oldBinder, newBinder;
  DesktopCoreTransportBinding binding(std::make_shared<IpcCoreTransport>("/old", oldBinder.function()));
  Recorder recorder(binding);
  runUntilComplete(binding.replace(std::make_shared<IpcCoreTransport>("/new", newBinder.function())));
  EXPECT_TRUE(recorder.lines.empty());
}

}  // namespace
}  // namespace korvel::core
