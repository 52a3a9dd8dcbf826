// A burst of core events against reading and parsing the same bytes bare.
//
// EventBurstVsRawParse writes 10,000 "message" frames of the core (new connections, traffic
// counters, DNS queries and log lines, as a busy core sends them) into a real unix socket from
// a writer thread. In turn, it times:
// - the application's path: the native library's socket server, the transport, the request
//   client and the event manager, until a listener has been handed every event;
// - the floor: the same bytes read off a plain unix socket pair, split into frames, and each
//   frame parsed as JSON, nothing else.
// Its counter "ratio" is the first over the second; the line after the table is its median.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "bench/unix_socket.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"

namespace core_events_bench {

using namespace korvel;
using korvel::bench::await;
using korvel::bench::connectTo;
using korvel::bench::writeAll;

constexpr int kEvents = 10'000;

void appendFrame(std::string& out, const std::string& payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(length >> (8 * i)));
  out += payload;
}

std::string message(const char* type, Json data) {
  return Json{{"method", "message"}, {"arguments", {{"type", type}, {"data", std::move(data)}}}}.dump();
}

// The frames of the burst, one event each, back to back.
const std::string& burst() {
  static const std::string bytes = [] {
    std::string out;
    for (int i = 0; i < kEvents; ++i) {
      const std::string id = "busy-" + std::to_string(i);
      switch (i % 4) {
        case 0:
          appendFrame(out, message("request", {{"id", id},
                                               {"upload", 0},
                                               {"download", 0},
                                               {"start", "2024-05-01T10:00:00.123Z"},
                                               {"metadata",
                                                {{"network", "tcp"},
                                                 {"type", "Mixed"},
                                                 {"sourceIP", "127.0.0.1"},
                                                 {"sourcePort", std::to_string(40000 + i % 20000)},
                                                 {"destinationIP", "93.184.216.34"},
                                                 {"destinationPort", "443"},
                                                 {"host", "host" + std::to_string(i) + ".example.com"},
                                                 {"process", "Browser"}}},
                                               {"chains", Json::array({"Proxy"})},
                                               {"rule", "DomainSuffix"},
                                               {"rulePayload", "example.com"}}));
          break;
        case 1: {
          Json traffic = Json::array();
          for (int c = 0; c < 8; ++c) {
            traffic.push_back(
                {{"id", "busy-" + std::to_string(i - c)}, {"upload", (c + 1) * 512}, {"download", (c + 1) * 4096}});
          }
          appendFrame(out, message("requestTraffic", std::move(traffic)));
          break;
        }
        case 2:
          appendFrame(out, message("dns", {{"domain", "host" + std::to_string(i) + ".example.com"},
                                           {"type", "A"},
                                           {"initiator", "app"},
                                           {"upstream", "udp://192.0.2.53:53"},
                                           {"cached", false},
                                           {"answers", Json::array({"93.184.216.34"})},
                                           {"rcode", "NOERROR"},
                                           {"delay", i % 50},
                                           {"time", "2024-05-01T10:00:00.123Z"}}));
          break;
        default:
          appendFrame(out, message("log", {{"LogLevel", "info"},
                                           {"Payload", "[TCP] 127.0.0.1:" + std::to_string(40000 + i % 20000) +
                                                           " --> host" + std::to_string(i) +
                                                           ".example.com:443 match DomainSuffix(example.com)"}}));
          break;
      }
    }
    return out;
  }();
  return bytes;
}

// Counts what it is handed; the events are decoded for it as for any listener.
class CountingListener : public core::CoreEventListener {
 public:
  void onLog(const models::Log& log) override { count(log.payload.size()); }
  void onRequest(const models::TrackerInfo& connection) override { count(connection.id.size()); }
  void onRequestTraffic(const core::RequestTraffic& traffic) override { count(traffic.size()); }
  void onDns(const models::DnsQuery&) override { count(1); }

  int events = 0;
  std::size_t weight = 0;

 private:
  void count(std::size_t n) {
    ++events;
    weight += n;
  }
};

// The floor: read the socket in the chunks it gives, split frames, parse each.
int readAndParse(int fd, int expected) {
  std::string input;
  std::vector<char> chunk(65536);
  int parsed = 0;
  std::size_t offset = 0;
  while (parsed < expected) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n <= 0) break;
    input.append(chunk.data(), static_cast<std::size_t>(n));
    while (input.size() - offset >= 4) {
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i) length |= std::uint32_t(static_cast<unsigned char>(input[offset + i])) << (8 * i);
      if (input.size() - offset - 4 < length) break;
      Json value = Json::parse(std::string_view(input).substr(offset + 4, length));
      benchmark::DoNotOptimize(value);
      offset += 4 + length;
      ++parsed;
    }
    input.erase(0, offset);
    offset = 0;
  }
  return parsed;
}

void EventBurstVsRawParse(benchmark::State& state) {
  const std::string& bytes = burst();

  // The application's end, with a core connected.
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("core.sock")).toStdString();
  core::DesktopCoreTransportBinding binding(std::make_shared<core::IpcCoreTransport>(path));
  binding.expectPeer(static_cast<std::uint32_t>(::getpid()));  // this process plays the core
  await(binding.listen());
  core::CoreEventManager events;
  CountingListener listener;
  events.addListener(&listener);
  core::CoreRpcClient client(binding, {.events = &events});
  const int core = connectTo(path);
  if (core < 0) {
    state.SkipWithError("cannot connect to the socket server");
    return;
  }
  await(binding.waitForConnection(std::chrono::seconds(10)));

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }

  bool lost = false;
  const auto application = [&] {
    listener.events = 0;
    std::thread writer([&] { writeAll(core, bytes); });
    // An event that does not decode never arrives: the wait gives up rather than hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (listener.events < kEvents && !lost) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      lost = std::chrono::steady_clock::now() > deadline;
    }
    writer.join();
  };
  const auto floor = [&] {
    std::thread writer([&] { writeAll(pair[1], bytes); });
    const int parsed = readAndParse(pair[0], kEvents);
    writer.join();
    if (parsed != kEvents) state.SkipWithError("the floor lost frames");
  };
  const auto [applicationSeconds, floorSeconds] = korvel::bench::timeInTurn(state, application, floor);
  if (lost) state.SkipWithError("the listener was not handed every event");
  benchmark::DoNotOptimize(listener.weight);
  const double n = static_cast<double>(state.iterations());
  state.counters["application ms"] = applicationSeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = applicationSeconds / floorSeconds;

  events.removeListener(&listener);
  ::close(pair[0]);
  ::close(pair[1]);
  ::close(core);
  await(client.close());
  await(binding.close());
}

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  KORVEL_BENCHMARK(EventBurstVsRawParse)->Unit(benchmark::kMillisecond)->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a burst of 10,000 core events to a listener vs reading and parsing the same frames (goal <= 3)",
        "EventBurstVsRawParse/real_time"}},
      [] { std::printf("burst: %d event frames, %zu bytes\n", kEvents, burst().size()); });
}

KORVEL_BENCH_ENTRY(core_events_bench, run);

}  // namespace core_events_bench
