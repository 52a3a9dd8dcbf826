#include "korvel_app/core/desktop/rpc_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/testsupport/fake_ipc_server.h"
#include "korvel_app/models/common.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/nesting.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::core {
namespace {

using common::LogLevel;
using common::testing::LogCapture;
using korvel::core::testing::FakeIpcServer;
using korvel::testing::ManualClock;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

IpcCoreTransport::BindFunction binderOf(std::shared_ptr<FakeIpcServer> server) {
  return [server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> { co_return server; };
}

// What a finished call gave: the result's JSON text, or "<code>: <message>" of a
// CoreMethodException, or "timeout: <text>" of a time-out.
template <class T>
std::string outcomeOf(const TaskProbe<T>& probe) {
  if (!probe.done()) return "pending";
  try {
    if constexpr (std::is_same_v<T, CoreResult>) return probe.get().value().text();
    probe.get();
    return "done";
  } catch (const CoreMethodException& e) {
    return std::string(coreErrorWireName(e.code())) + ": " + e.message();
  } catch (const async::TimeoutError& e) {
    return std::string("timeout: ") + e.what();
  }
}

class CoreRpcClientTest : public ::testing::Test {
 public:
  void SetUp() override {
    runUntilComplete(binding.listen());
    spill = QDir(data.path()).filePath(QStringLiteral("responses"));
    QDir().mkpath(spill);
  }

  void connectCore() { server->push(tarn::IpcEventKind::connected); }
  // A frame from the core; the calls it completes have run on when this returns.
  void receive(const std::string& json) {
    server->push(tarn::IpcEventKind::message, std::nullopt, json);
    async::drainMicrotasks();
  }
  Json sentRequest(std::size_t index) const { return Json::parse(server->sent.at(index)); }

  std::string spillFile(const std::string& name, const std::string& content) const {
    const std::string path = QDir(spill).filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path) << content;
    return path;
  }

  ManualClock clock;
  korvel::testing::TempDir data;
  QString spill;
  std::shared_ptr<FakeIpcServer> server = std::make_shared<FakeIpcServer>();
  DesktopCoreTransportBinding binding{std::make_shared<IpcCoreTransport>("/unused", binderOf(server), clock)};
  CoreEventManager events;
  CoreRpcClient client{binding, CoreRpcClient::Options{.clock = &clock,
                                                        .events = &events,
                                                        .spillDirectory = [this] { return std::optional(spill); }}};
};

// ---- requests and responses ----

TEST_F(CoreRpcClientTest, NumbersRequestsFromOneForTheLifeOfTheClient) {
  connectCore();
  TaskProbe<CoreResult> first(client.invoke(CoreMethod::proxyList));
  TaskProbe<CoreResult> second(client.invoke(CoreMethod::configValidate, Json{{"path", "/p.yaml"}}));
  ASSERT_EQ(server->sent.size(), 2u);
  EXPECT_EQ(server->sent[0], R"({"id":"1","method":"proxy.list","arguments":null})");
  EXPECT_EQ(server->sent[1], R"({"id":"2","method":"config.validate","arguments":{"path":"/p.yaml"}})");

  // Matching is by id only, in any order.
  receive(R"({"id":"2","result":"bad"})");
  receive(R"({"id":"1","result":{"all":[]}})");
  EXPECT_EQ(outcomeOf(second), R"("bad")");
  EXPECT_EQ(outcomeOf(first), R"({"all":[]})");

  server->push(tarn::IpcEventKind::disconnected);
  connectCore();
  TaskProbe<CoreResult> third(client.invoke(CoreMethod::coreGc));
  EXPECT_EQ(sentRequest(2)["id"], "3");
  receive(R"({"id":"3"})");
  EXPECT_EQ(outcomeOf(third), "null");
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, TheCoresErrorObjectFailsTheCall) {
  struct Case {
    const char* response;
    std::string outcome;
  };
  const Case cases[] = {
      {R"({"id":"%","error":{"code":"config_rejected","message":"bad yaml","details":{"line":3}}})",
       "config_rejected: bad yaml"},
      // An error wins over a result in the same response.
      {R"({"id":"%","result":true,"error":{"code":"service_refused","message":"no"}})", "service_refused: no"},
      // An error that is no object is no success either.
      {R"({"id":"%","result":true,"error":"it broke"})", "malformed_error: Core answered with a malformed error"},
      {R"({"id":"%","result":true,"error":null})", "true"},
  };
  connectCore();
  for (const auto& c : cases) {
    TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList));
    std::string response = c.response;
    response.replace(response.find('%'), 1, sentRequest(server->sent.size() - 1)["id"].get<std::string>());
    receive(response);
    EXPECT_EQ(outcomeOf(call), c.outcome) << c.response;
  }
  EXPECT_EQ(client.pendingCount(), 0u);
}

// An answer that cannot be read fails the call its id names as soon as it is read, with a
// time-out of minutes; one whose id cannot be read fails the oldest sent call. A frame that
// names another id, is a call of the core or is no answer at all fails nothing. Each frame
// here comes after the last one's log window, so each is logged.
TEST_F(CoreRpcClientTest, AnAnswerThatCannotBeReadFailsItsCallAtOnce) {
  struct Case {
    const char* frame;  // "%" is the id of the call it answers
    bool failsTheCall;
    const char* error;  // in the log line, and in the details of the call's failure
  };
  const Case cases[] = {
      {R"({"id":%,"result":true})", true, "String"},  // a numeric id
      {R"({"id":"%","result":tru)", true, "parse error"},
      {"{\"id\":\"%\",\"result\":\"\xff\"}", true, "UTF-8"},
      {R"({"id":"%","error":{"code":7,"message":"x"}})", true, "error.code"},
      {"{\"error\":{\"code\":\"x\",\"message\":\"}\"},\n \"id\" : \"%\",\"result\":\"\xfe\"}", true, "UTF-8"},
      {R"({"id":"999","result":tru)", false, "parse error"},
      {R"({"id": broken)", true, "parse error"},
      {R"({"id":true,"result":1})", true, "String"},
      {"", false, "parse error"},
      {"[1,2]", false, "Core transport data is not an object"},
      {"\xff{}", false, "parse error"},
      {R"({"result":tru)", true, "parse error"},
      {"{\"arguments\":{\"type\":\"log\",\"data\":\"\xff\"},\"method\":\"message\"}", false, "UTF-8"},
      {R"({"method":"no.such","arguments":null})", false, "Unknown Core method"},
  };
  connectCore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    LogCapture capture;
    clock.advance(CoreRpcClient::kDroppedFrameWindow);
    TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList, {}, 10min));
    std::string frame = c.frame;
    if (const auto at = frame.find('%'); at != std::string::npos) {
      frame.replace(at, 1, sentRequest(server->sent.size() - 1)["id"].get<std::string>());
    }
    receive(frame);
    std::vector<std::string> errors;
    for (const auto& line : capture.lines())
      if (line.level == LogLevel::error) errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("[APP] Failed to parse transport data: ")) << errors[0];
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    if (!c.failsTheCall) {
      EXPECT_EQ(outcomeOf(call), "pending");
      receive(R"({"id":")" + sentRequest(server->sent.size() - 1)["id"].get<std::string>() + R"(","result":1})");
      EXPECT_EQ(outcomeOf(call), "1");
      continue;
    }
    EXPECT_EQ(outcomeOf(call), "bad_response: Core answered proxy.list with a frame that cannot be read");
    try {
      call.get();
    } catch (const CoreMethodException& e) {
      EXPECT_NE(e.details().json().get<std::string>().find(c.error), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(client.pendingCount(), 0u);
}

// With several calls in flight, an answer without a readable id fails the oldest of them; the
// others wait for their own answers.
TEST_F(CoreRpcClientTest, AnAnswerWithoutAReadableIdFailsTheOldestSentCall) {
  LogCapture quiet;
  connectCore();
  TaskProbe<CoreResult> first(client.invoke(CoreMethod::proxyList, {}, 10min));
  TaskProbe<CoreResult> second(client.invoke(CoreMethod::proxyList, {}, 10min));
  async::drainMicrotasks();
  ASSERT_EQ(server->sent.size(), 2u);
  receive(R"({"id":{"n":1},"result":3})");
  EXPECT_EQ(outcomeOf(first), "bad_response: Core answered proxy.list with a frame that cannot be read");
  EXPECT_EQ(outcomeOf(second), "pending");
  receive(R"({"id":")" + sentRequest(1)["id"].get<std::string>() + R"(","result":4})");
  EXPECT_EQ(outcomeOf(second), "4");
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, AnUnreadableFrameFailsNoCallThatWasNotSentAndCoreCallsAreNeverAnswered) {
  LogCapture capture;
  // Not connected: the call waits to be sent, and the frames still arrive.
  TaskProbe<CoreResult> waiting(client.invoke(CoreMethod::proxyList, {}, 10min));
  receive(R"({"id":"1","result":tru)");
  EXPECT_EQ(outcomeOf(waiting), "pending");
  connectCore();
  async::drainMicrotasks();
  ASSERT_EQ(server->sent.size(), 1u);
  receive(R"({"method":"core.init","id":"1"})");  // a known method the core may not call
  EXPECT_EQ(outcomeOf(waiting), "pending");
  std::vector<std::string> warnings;
  for (const auto& line : capture.lines())
    if (line.level == LogLevel::warning) warnings.push_back(line.text);
  EXPECT_EQ(warnings, std::vector<std::string>{"[APP] Unknown core callback method: core.init"});
  EXPECT_EQ(server->sent.size(), 1u);  // core calls are never answered
  receive(R"({"id":"1","result":2})");
  EXPECT_EQ(outcomeOf(waiting), "2");
}

// A burst of frames that cannot be read is one line, and a line with the count of the rest for
// each window it goes on through, when a frame is read again, or when the client closes.
TEST_F(CoreRpcClientTest, ABurstOfUnreadableFramesIsLoggedOncePerWindow) {
  const auto errors = [](const LogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& line : capture.lines())
      if (line.level == LogLevel::error) lines.push_back(line.text);
    return lines;
  };
  LogCapture capture;
  connectCore();
  for (int i = 0; i < 10'000; ++i) receive("");
  ASSERT_EQ(errors(capture).size(), 1u);
  EXPECT_TRUE(errors(capture)[0].starts_with("[APP] Failed to parse transport data: ")) << errors(capture)[0];

  clock.advance(CoreRpcClient::kDroppedFrameWindow - 1us);
  receive("[]");
  EXPECT_EQ(errors(capture).size(), 1u);
  clock.advance(1us);
  ASSERT_EQ(errors(capture).size(), 2u);
  EXPECT_EQ(errors(capture)[1],
            "[APP] Failed to parse transport data: 10000 more frames, the last: Core transport data is not an object");

  // It goes on through the next window, then ends: a quiet window logs nothing.
  receive("");
  clock.advance(CoreRpcClient::kDroppedFrameWindow);
  ASSERT_EQ(errors(capture).size(), 3u);
  EXPECT_TRUE(errors(capture)[2].starts_with("[APP] Failed to parse transport data: 1 more frame, the last: "));
  clock.advance(CoreRpcClient::kDroppedFrameWindow);
  EXPECT_EQ(errors(capture).size(), 3u);

  // A new burst is logged at once; a frame that is read tells the rest of it at once.
  receive("[1]");
  receive("[2]");
  receive("[3]");
  ASSERT_EQ(errors(capture).size(), 4u);
  receive(R"({"method":"message","arguments":[]})");
  ASSERT_EQ(errors(capture).size(), 5u);
  EXPECT_EQ(errors(capture)[4],
            "[APP] Failed to parse transport data: 2 more frames, the last: Core transport data is not an object");
  receive("[4]");
  EXPECT_EQ(errors(capture).size(), 6u);

  // Closing tells the rest of a burst still open.
  receive("[5]");
  runUntilComplete(client.close());
  ASSERT_EQ(errors(capture).size(), 7u);
  EXPECT_EQ(errors(capture)[6],
            "[APP] Failed to parse transport data: 1 more frame, the last: Core transport data is not an object");
}

TEST_F(CoreRpcClientTest, FramesNestedTooDeepAreLoggedAndDroppedAndOneAtTheLimitIsRead) {
  using korvel::testing::nestedLists;
  LogCapture capture;
  connectCore();
  const std::string event = R"({"method":"message","arguments":{"type":"log","data":)";
  const auto answer = [this] {
    return R"({"id":")" + sentRequest(server->sent.size() - 1)["id"].get<std::string>() + R"(","result":)";
  };
  std::vector<std::string> failures;
  for (const std::size_t lists : {records::kMaxNestingDepth, std::size_t{100'000}}) {
    TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList, {}, 30s));
    clock.advance(CoreRpcClient::kDroppedFrameWindow);
    receive(answer() + nestedLists(lists) + "}");
    failures.push_back(outcomeOf(call));
    clock.advance(CoreRpcClient::kDroppedFrameWindow);
    receive(event + nestedLists(lists) + "}}");
  }
  EXPECT_EQ(failures, std::vector<std::string>(2, "bad_response: Core answered proxy.list with a frame that cannot be read"));
  std::vector<std::string> errors;
  for (const auto& line : capture.lines()) {
    if (line.level == LogLevel::error) errors.push_back(line.text);
  }
  ASSERT_EQ(errors.size(), 4u);
  for (const auto& line : errors) {
    EXPECT_TRUE(line.starts_with("[APP] Failed to parse transport data: ")) << line;
    EXPECT_NE(line.find("nested deeper than 512 levels"), std::string::npos) << line;
  }

  TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList, {}, 30s));
  receive(answer() + nestedLists(records::kMaxNestingDepth - 1) + "}");
  EXPECT_EQ(outcomeOf(call), nestedLists(records::kMaxNestingDepth - 1));
}

TEST_F(CoreRpcClientTest, MessageCallsBecomeEventsInOrder) {
  struct Listener : CoreEventListener {
    void onLog(const models::Log& log) override { seen.push_back(log.payload); }
    void onDelay(const models::Delay& delay) override { seen.push_back("delay " + delay.name); }
    std::vector<std::string> seen;
  } listener;
  events.addListener(&listener);
  receive(R"({"method":"message","arguments":{"type":"log","data":{"LogLevel":"info","Payload":"one"}}})");
  receive(R"({"method":"message","id":"7","arguments":[{"type":"delay","data":{"name":"a","url":"u","value":3}},
              5, {"type":"log","data":{"LogLevel":"error","Payload":"two"}}]})");
  EXPECT_EQ(listener.seen, (std::vector<std::string>{"one", "delay a", "two"}));
  EXPECT_TRUE(server->sent.empty());
  events.removeListener(&listener);
}

TEST_F(CoreRpcClientTest, ACallerMayCloseOrDestroyTheClientAsItsAnswerArrives) {
  // The answered caller goes on while the frame is being handled: the client must not be
  // needed after that.
  connectCore();
  for (const bool destroy : {false, true}) {
    auto own = std::make_unique<CoreRpcClient>(binding, CoreRpcClient::Options{.clock = &clock, .events = &events});
    std::string seen;
    auto caller = [&]() -> QCoro::Task<> {
      auto call = own->invoke(CoreMethod::proxyList);
      const CoreResult result = co_await std::move(call);
      seen = result.value().text();
      if (destroy) {
        own.reset();
      } else {
        auto closing = own->close();
        co_await std::move(closing);
        auto later = own->invoke(CoreMethod::coreGc);
        co_await std::move(later);
      }
    };
    TaskProbe<void> probe(caller());
    const std::string id = sentRequest(server->sent.size() - 1)["id"].get<std::string>();
    receive(R"({"id":")" + id + R"(","result":[1]})");
    EXPECT_EQ(seen, "[1]") << destroy;
    ASSERT_TRUE(probe.done()) << destroy;
    if (!destroy) {
      EXPECT_EQ(outcomeOf(probe), "transport_disconnected: Core RPC client is closed");
    }
  }
}

// ---- time limits ----

TEST_F(CoreRpcClientTest, ASilentCoreFailsTheCallAfterItsTimeOut) {
  LogCapture capture;
  connectCore();
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyTestDelay, {}, 30s));
  clock.advance(30s - 1us);
  EXPECT_EQ(outcomeOf(call), "pending");
  clock.advance(1us);
  EXPECT_EQ(outcomeOf(call), "timeout: Core method proxy.testDelay timed out");
  EXPECT_EQ(client.pendingCount(), 0u);
  const auto lines = capture.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (LogCapture::Line{LogLevel::warning, "[APP] Core method proxy.testDelay timed out after 30000ms"}));
}

TEST_F(CoreRpcClientTest, NoTimeOutScanOutlivesTheCallsItWatches) {
  connectCore();
  const std::size_t idle = clock.pendingTimerCount();
  TaskProbe<CoreResult> first(client.invoke(CoreMethod::proxyList));
  TaskProbe<CoreResult> second(client.invoke(CoreMethod::coreGc));
  TaskProbe<CoreResult> refused(client.invoke(CoreMethod::configValidate));
  receive(R"({"id":"1","result":{"all":[]}})");
  receive(R"({"id":"3","error":{"code":"config_rejected","message":"bad yaml"}})");
  EXPECT_EQ(clock.pendingTimerCount(), idle + 1) << "the second call is still timed";
  receive(R"({"id":"2"})");
  EXPECT_EQ(outcomeOf(second), "null");
  EXPECT_EQ(clock.pendingTimerCount(), idle);

  // A spilled answer is timed while it is read, and leaves no scan once read.
  TaskProbe<CoreResult> spilled(client.invoke(CoreMethod::configRead));
  receive(R"({"id":"4","file":")" + spillFile("r4.json", R"({"id":"4","result":{}})") + R"("})");
  ASSERT_TRUE(processEventsUntil([&] { return spilled.done(); }, 10s));
  EXPECT_EQ(outcomeOf(spilled), "{}");
  EXPECT_EQ(clock.pendingTimerCount(), idle);
}

TEST_F(CoreRpcClientTest, CallsInFlightTogetherEachTimeOutAtTheirOwnTime) {
  struct Case {
    std::chrono::seconds startsAt;
    std::chrono::seconds timeout;
  };
  // A later call with a shorter time-out falls due before the earlier ones.
  const Case cases[] = {{0s, 60s}, {1s, 5s}, {2s, 20s}, {2s, 5s}, {3s, 5s}};
  connectCore();
  const auto start = clock.now();
  std::vector<std::unique_ptr<TaskProbe<CoreResult>>> calls;
  for (const auto& c : cases) {
    clock.advanceTo(start + c.startsAt);
    calls.push_back(std::make_unique<TaskProbe<CoreResult>>(client.invoke(CoreMethod::proxyList, {}, c.timeout)));
  }
  std::vector<std::size_t> order(std::size(cases));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return cases[a].startsAt + cases[a].timeout < cases[b].startsAt + cases[b].timeout;
  });
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Case& c = cases[order[i]];
    clock.advanceTo(start + c.startsAt + c.timeout - 1us);
    for (std::size_t j = i; j < order.size(); ++j) ASSERT_EQ(outcomeOf(*calls[order[j]]), "pending") << order[j];
    clock.advance(1us);
    EXPECT_EQ(outcomeOf(*calls[order[i]]), "timeout: Core method proxy.list timed out") << order[i];
  }
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, AnsweringOtherCallsKeepsACallWaitingUpToTheHardLimit) {
  struct Case {
    std::optional<std::chrono::seconds> timeout;
    std::chrono::seconds hardLimit;
  };
  for (const Case c : {Case{30s, 60s}, Case{std::nullopt, 210s}, Case{10s, 30s}}) {
    connectCore();
    const auto start = clock.now();
    TaskProbe<CoreResult> slow(client.invoke(CoreMethod::proxyTestDelay, {}, c.timeout));
    const auto step = c.timeout.value_or(180s) / 3;
    // Another call answered every third of the time-out renews the idle limit.
    while (clock.now() + step < start + c.hardLimit) {
      clock.advance(step);
      TaskProbe<CoreResult> other(client.invoke(CoreMethod::coreGc));
      receive(R"({"id":")" + sentRequest(server->sent.size() - 1)["id"].get<std::string>() + R"("})");
      ASSERT_EQ(outcomeOf(other), "null");
      ASSERT_EQ(outcomeOf(slow), "pending");
    }
    clock.advanceTo(start + c.hardLimit - 1us);
    EXPECT_EQ(outcomeOf(slow), "pending");
    clock.advance(1us);
    EXPECT_EQ(outcomeOf(slow), "timeout: Core method proxy.testDelay timed out");
  }
}

TEST_F(CoreRpcClientTest, ACallWaitsForAConnectionAtMostTenSecondsOrItsTimeOut) {
  struct Case {
    std::optional<std::chrono::seconds> timeout;
    std::chrono::seconds givesUpAt;
  };
  for (const Case c : {Case{5s, 5s}, Case{std::nullopt, 10s}, Case{30s, 10s}}) {
    LogCapture capture;
    TaskProbe<CoreResult> call(client.invoke(CoreMethod::coreInit, {}, c.timeout));
    clock.advance(c.givesUpAt - 1us);
    EXPECT_EQ(outcomeOf(call), "pending");
    clock.advance(1us);
    try {
      call.get();
      ADD_FAILURE() << "the call must time out";
    } catch (const async::TimeoutError& e) {
      EXPECT_EQ(e.limit(), c.givesUpAt);  // the connection wait's own time-out
    }
    EXPECT_TRUE(server->sent.empty());
    EXPECT_EQ(client.pendingCount(), 0u);
    const std::string line = "[APP] Core method core.init timed out after " +
                             std::to_string(std::chrono::milliseconds(c.givesUpAt).count()) + "ms";
    EXPECT_EQ(capture.lines().back(), (LogCapture::Line{LogLevel::warning, line}));
  }
}

TEST_F(CoreRpcClientTest, ACallThatGetsItsConnectionLateKeepsItsOwnTimeOut) {
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList, {}, 5s));
  clock.advance(4s);
  connectCore();
  async::drainMicrotasks();
  ASSERT_EQ(server->sent.size(), 1u);
  clock.advance(1s - 1us);
  EXPECT_EQ(outcomeOf(call), "pending");
  clock.advance(1us);
  EXPECT_EQ(outcomeOf(call), "timeout: Core method proxy.list timed out");
}

// ---- transport events and closing ----

TEST_F(CoreRpcClientTest, TransportEventsFailTheCallsInFlight) {
  connectCore();
  TaskProbe<CoreResult> a(client.invoke(CoreMethod::proxyList));
  TaskProbe<CoreResult> b(client.invoke(CoreMethod::coreMemory));
  server->push(tarn::IpcEventKind::disconnected);
  async::drainMicrotasks();
  EXPECT_EQ(outcomeOf(a), "transport_disconnected: Core transport disconnected");
  EXPECT_EQ(outcomeOf(b), "transport_disconnected: Core transport disconnected");

  connectCore();
  TaskProbe<CoreResult> c(client.invoke(CoreMethod::proxyList));
  runUntilComplete(binding.replace(std::make_shared<IpcCoreTransport>("/next", binderOf(server), clock)));
  async::drainMicrotasks();
  EXPECT_EQ(outcomeOf(c), "transport_error: Core transport failed");
  try {
    c.get();
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.details().text(), R"("Connected IPC transport was replaced")");
  }
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, AFailedTransportFailsANewCallAtOnce) {
  server->push(tarn::IpcEventKind::failed);
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList));
  async::drainMicrotasks();
  EXPECT_EQ(outcomeOf(call), "transport_error: Unable to send proxy.list to Core");
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(CoreRpcClientTest, ArgumentsThatCannotBeEncodedAreNotSent) {
  connectCore();
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::configRead, Json{{"path", "\xff"}}));
  async::drainMicrotasks();
  EXPECT_EQ(outcomeOf(call), "transport_error: Unable to send config.read to Core");
  EXPECT_TRUE(server->sent.empty());
}

TEST_F(CoreRpcClientTest, ClosingFailsEveryCallInFlightAndEveryLaterOne) {
  connectCore();
  TaskProbe<CoreResult> a(client.invoke(CoreMethod::proxyList));
  TaskProbe<CoreResult> waiting(client.invoke(CoreMethod::coreGc));
  // One whose spilled answer is being read is in flight too. The pool's workers are held
  // busy, so that the read cannot finish before the close, however fast the machine.
  auto held = std::make_shared<QSemaphore>();  // shared: a held worker may start after the test
  const int workers = QThreadPool::globalInstance()->maxThreadCount();
  for (int i = 0; i < workers; ++i) QThreadPool::globalInstance()->start([held] { held->acquire(); });
  receive(R"({"id":"2","file":")" + spillFile("gc.json", R"({"result":null})") + R"("})");
  auto closing = client.close();
  auto again = client.close();
  async::drainMicrotasks();
  held->release(workers);
  EXPECT_EQ(outcomeOf(a), "transport_disconnected: Core RPC client is closed");
  EXPECT_EQ(outcomeOf(waiting), "transport_disconnected: Core RPC client is closed");
  runUntilComplete(std::move(closing));
  runUntilComplete(std::move(again));
  TaskProbe<CoreResult> later(client.invoke(CoreMethod::proxyList));
  async::drainMicrotasks();
  EXPECT_EQ(outcomeOf(later), "transport_disconnected: Core RPC client is closed");
  EXPECT_EQ(server->sent.size(), 2u);
  // Responses after closing reach nobody.
  receive(R"({"id":"1","result":true})");
  EXPECT_EQ(outcomeOf(a), "transport_disconnected: Core RPC client is closed");
}

// ---- spill files ----

TEST_F(CoreRpcClientTest, ASpilledResponseIsReadInTheBackgroundAndDeleted) {
  connectCore();
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::configRead));
  const std::string path = spillFile("r1.json", R"({"id":"other","result":{"mode":"rule"}})");
  receive(R"({"id":"1","file":")" + path + R"("})");
  ASSERT_TRUE(processEventsUntil([&] { return call.done(); }, 10s));
  EXPECT_EQ(outcomeOf(call), R"({"mode":"rule"})");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(CoreRpcClientTest, ASpilledConnectionListArrivesDecoded) {
  connectCore();
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::connectionList));
  const std::string path = spillFile("c.json", R"({"result":{"connections":[
      {"id":"c1","upload":1,"download":2,"start":"2024-01-02T03:04:05Z","metadata":{"host":"a.example"},
       "chains":["DIRECT"],"rule":"Match","rulePayload":""}]}})");
  receive(R"({"id":"1","file":")" + path + R"("})");
  ASSERT_TRUE(processEventsUntil([&] { return call.done(); }, 10s));
  const CoreResult result = call.get();
  ASSERT_NE(result.connections(), nullptr);
  ASSERT_EQ(result.connections()->size(), 1u);
  EXPECT_EQ((*result.connections())[0].metadata.host, "a.example");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(CoreRpcClientTest, SpillFilesThatCannotBeUsedFailTheCall) {
  struct Case {
    const char* name;
    std::function<std::string(CoreRpcClientTest&)> makeFile;
    std::string outcome;  // a prefix
    bool keptInPlace;
  };
  const Case cases[] = {
      {"in a sub-directory",
       [](CoreRpcClientTest& t) {
         QDir(t.spill).mkpath("deeper");
         return t.spillFile("deeper/r.json", R"({"result":1})");
       },
       "spill_error: Core answered with a file outside its spill directory: ", true},
      {"outside the data directory",
       [](CoreRpcClientTest& t) {
         const std::string path = t.data.filePath("elsewhere.json").toStdString();
         std::ofstream(path) << R"({"result":1})";
         return path;
       },
       "spill_error: Core answered with a file outside its spill directory: ", true},
      {"climbing out", [](CoreRpcClientTest& t) { return t.spill.toStdString() + "/../elsewhere.json"; },
       "spill_error: Core answered with a file outside its spill directory: ", true},
      {"not JSON", [](CoreRpcClientTest& t) { return t.spillFile("bad.json", "{oops"); }, "spill_error: ", false},
      {"nested too deep",
       [](CoreRpcClientTest& t) { return t.spillFile("deep.json", korvel::testing::mapOfNestedLists("result", 512)); },
       "spill_error: [json.exception.parse_error.101] parse error at byte 523: nested deeper than 512 levels", false},
      {"nested far too deep",
       [](CoreRpcClientTest& t) {
         return t.spillFile("deeper.json", korvel::testing::mapOfNestedLists("result", 100'000));
       },
       "spill_error: [json.exception.parse_error.101] parse error at byte 523: nested deeper than 512 levels", false},
      {"a bad connection list",
       [](CoreRpcClientTest& t) { return t.spillFile("list.json", R"({"result":{"connections":[{"id":3}]}})"); },
       "spill_error: ", false},
      {"a link",
       [](CoreRpcClientTest& t) {
         const std::string target = t.data.filePath("secret.json").toStdString();
         std::ofstream(target) << R"({"result":"secret"})";
         const std::string link = t.spill.toStdString() + "/link.json";
         fs::create_symlink(target, link);
         return link;
       },
       "spill_error: Spill file ", false},
  };
  connectCore();
  for (const auto& c : cases) {
    const std::string path = c.makeFile(*this);
    TaskProbe<CoreResult> call(client.invoke(CoreMethod::connectionList));
    receive(R"({"id":")" + sentRequest(server->sent.size() - 1)["id"].get<std::string>() + R"(","file":")" + path +
            R"("})");
    ASSERT_TRUE(processEventsUntil([&] { return call.done(); }, 10s)) << c.name;
    EXPECT_TRUE(outcomeOf(call).starts_with(c.outcome)) << c.name << ": " << outcomeOf(call);
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.keptInPlace) << c.name;
  }
  EXPECT_TRUE(fs::exists(data.filePath("secret.json").toStdString()));
}

TEST_F(CoreRpcClientTest, LateResponsesHaveTheirSpillFilesDeleted) {
  connectCore();
  const std::string named = spillFile("late.json", "{}");
  const std::string result = spillFile("built.yaml", "mode: rule");
  const std::string outside = data.filePath("keep.json").toStdString();
  std::ofstream(outside) << "{}";
  receive(R"({"id":"41","file":")" + named + R"("})");                    // never issued
  receive(R"({"result":")" + result + R"("})");                           // no id
  receive(R"({"id":"42","result":")" + outside + R"(","file":")" + outside + R"("})");  // outside: left alone
  EXPECT_TRUE(processEventsUntil([&] { return !fs::exists(named) && !fs::exists(result); }, 10s));
  EXPECT_TRUE(fs::exists(outside));

  // A call that timed out: its answer comes too late.
  TaskProbe<CoreResult> call(client.invoke(CoreMethod::profileBuild, {}, 5s));
  clock.advance(5s);
  ASSERT_TRUE(call.done());
  const std::string text = spillFile("profile.yaml", "proxies: []");
  receive(R"({"id":"1","result":")" + text + R"("})");
  EXPECT_TRUE(processEventsUntil([&] { return !fs::exists(text); }, 10s));
}

}  // namespace
}  // namespace korvel::core
