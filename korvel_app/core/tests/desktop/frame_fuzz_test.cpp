// Mutated frames from the core through the client's decoder: each ends in an answer, a typed
// failure of the call it answers, or a dropped frame; nothing escapes the receiving side, and
// every call still ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/testsupport/fake_ipc_server.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/fuzz.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::core::frame_fuzz {
namespace {

using korvel::core::testing::FakeIpcServer;
using korvel::testing::FuzzInput;
using korvel::testing::FuzzMutator;
using korvel::testing::ManualClock;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using namespace std::chrono_literals;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 400;
constexpr std::size_t kMaxBytes = 128 * 1024;
// Stands for the id of the call in flight.
constexpr std::string_view kId = "@ID@";

std::vector<std::string> frameFixtures() {
  std::vector<std::string> frames = {
      R"({"id":"@ID@","result":{"all":["DIRECT","a"],"proxies":{"a":{"name":"a","type":"ss","history":[]}}}})",
      R"({"id":"@ID@","error":{"code":"config_rejected","message":"bad yaml","details":{"line":3}}})",
      R"({"id":"@ID@","result":true,"error":null})",
      R"({"id":"@ID@","file":"/nowhere/spill.json"})",
      R"({"method":"message","arguments":{"type":"log","data":{"LogLevel":"info","Payload":"one"}}})",
      R"({"method":"message","id":"7","arguments":[{"type":"delay","data":{"name":"a","url":"u","value":3}},)"
      R"({"type":"requestTraffic","data":[{"id":"c1","download":10,"upload":-1}]},)"
      R"({"type":"dns","data":{"domain":"example.com","type":"A","answer":["1.2.3.4"]}},)"
      R"({"type":"geoUpdate","data":{"type":"geoip","updating":true,"error":null}},)"
      R"({"type":"loaded","data":"profile"},{"type":"crash","data":"x"}]})",
  };
  // A large answer of many shapes, when the shared fixtures are there.
  for (const std::string& har : korvel::testing::readFuzzFixtures(
           korvel::testing::fuzzFixturesDir(KORVEL_FIXTURES_DIR) / "har", {"mitmproxy-charles.har"}))
    frames.push_back("{\"id\":\"@ID@\",\"result\":" + har + "}");
  return frames;
}

IpcCoreTransport::BindFunction binderOf(std::shared_ptr<FakeIpcServer> server) {
  return [server](std::string) -> QCoro::Task<std::shared_ptr<tarn::IpcServer>> { co_return server; };
}

// Hears every kind of event, so that each is decoded.
struct AllEvents : CoreEventListener {};

class FrameFuzzTest : public ::testing::Test {
 public:
  void SetUp() override {
    runUntilComplete(binding.listen());
    events.addListener(&listener);
    server->push(tarn::IpcEventKind::connected);
  }
  void TearDown() override { events.removeListener(&listener); }

  std::string lastId() const { return Json::parse(server->sent.back())["id"].get<std::string>(); }

  // Empty when the call ended well or in a typed failure.
  static std::string outcome(const TaskProbe<CoreResult>& call) {
    if (!call.done()) return "pending";
    try {
      call.get();
    } catch (const CoreMethodException&) {
    } catch (const async::TimeoutError&) {
    } catch (const std::exception& e) {
      return korvel::testing::untypedFailure(e);
    }
    return {};
  }

  ManualClock clock;
  korvel::testing::TempDir data;
  std::shared_ptr<FakeIpcServer> server = std::make_shared<FakeIpcServer>();
  DesktopCoreTransportBinding binding{std::make_shared<IpcCoreTransport>("/unused", binderOf(server), clock)};
  CoreEventManager events;
  AllEvents listener;
  CoreRpcClient client{binding, CoreRpcClient::Options{.clock = &clock,
                                                        .events = &events,
                                                        .spillDirectory = [this] { return std::optional(data.path()); }}};
};

TEST_F(FrameFuzzTest, MutatedFramesAnswerFailOrAreDroppedAndEveryCallEnds) {
  // Numbers past a double are dropped frames here, or failed calls, as any frame that does not decode.
  const FuzzMutator mutator(frameFixtures(), kSeed, kMaxBytes,
                            korvel::testing::defaultFuzzKinds({korvel::testing::FuzzKind::hugeNumbers}));
  // Every dropped frame is logged; the lines are not what this test reads.
  common::testing::LogCapture quiet;
  korvel::testing::forEachFuzzInput(mutator, kMutations, "core frames", [&](const FuzzInput& input) {
    TaskProbe<CoreResult> call(client.invoke(CoreMethod::proxyList, {}, 10min));
    const std::string id = lastId();
    std::string frame = input.bytes;
    for (auto at = frame.find(kId); at != std::string::npos; at = frame.find(kId, at + id.size()))
      frame.replace(at, kId.size(), id);
    std::string escaped;
    try {
      server->push(tarn::IpcEventKind::message, std::nullopt, frame);
      async::drainMicrotasks();
    } catch (const std::exception& e) {
      escaped = "escaped, " + korvel::testing::untypedFailure(e) + "; ";
    }
    if (!call.done()) {
      // Not this call's answer: a good one still ends it.
      server->push(tarn::IpcEventKind::message, std::nullopt, R"({"id":")" + id + R"(","result":1})");
      async::drainMicrotasks();
    }
    // A spilled answer is read in the background; the limit only keeps a lost call from hanging.
    korvel::testing::processEventsUntil([&] { return call.done(); }, 60s);
    clock.advance(CoreRpcClient::kDroppedFrameWindow);
    return escaped + outcome(call);
  });
  EXPECT_EQ(client.pendingCount(), 0u);
}

}  // namespace
}  // namespace korvel::core::frame_fuzz
