// The core request path against floors in the same run, both sides timed in turn inside every
// iteration so that both meet the same machine.
//
// Round trip: RoundTripVsEcho, in each iteration, sends "core.initialized" through the request
// client, the transport, the native library's socket server and a real unix socket to a
// responder thread and waits for the answer on the event loop; and sends the same request
// bytes over a plain unix socket to the same responder and blocks for its answer. Each
// repetition reports the median and 99th percentile of each side's single round trips and
// their ratios; the lines after the table give each ratio's rounds (a repetition is a round).
//
// Spilled connection list: SpilledVsParse reads a spill file of 50,000 connections, decodes it
// and builds the records (what the background worker does), and deletes the file; its floor
// parses the same JSON text from memory. Its counter "ratio" is the first over the second.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "bench/unix_socket.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/spill.h"

namespace core_rpc_bench {

using namespace korvel;
using korvel::bench::await;
using korvel::bench::connectTo;
using korvel::bench::writeAll;

bool readExactly(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string frame(const std::string& payload) {
  std::string out(4, '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(length >> (8 * i));
  return out + payload;
}

std::optional<std::string> readFrame(int fd) {
  char header[4];
  if (!readExactly(fd, header, 4)) return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t(static_cast<unsigned char>(header[i])) << (8 * i);
  std::string payload(length, '\0');
  if (!readExactly(fd, payload.data(), length)) return std::nullopt;
  return payload;
}

// Answers every request frame on `fd` with {"id": <its id>, "result": true} until the
// socket closes. Both benchmarks use it, so its cost is in both.
void respond(int fd) {
  while (auto request = readFrame(fd)) {
    const auto at = request->find("\"id\":\"");
    const auto end = request->find('"', at + 6);
    const std::string id = at == std::string::npos ? "" : request->substr(at + 6, end - at - 6);
    if (!writeAll(fd, frame(R"({"id":")" + id + R"(","result":true})"))) return;
  }
}

// The times of one side's single round trips in one repetition.
class Latencies {
 public:
  template <class F>
  void time(F&& roundTrip) {
    const auto start = std::chrono::steady_clock::now();
    roundTrip();
    _samples.push_back(std::chrono::steady_clock::now() - start);
  }

  // Microseconds at `quantile` of the sorted samples.
  double at(double quantile) {
    if (_samples.empty()) return 0;
    std::sort(_samples.begin(), _samples.end());
    const auto index = static_cast<std::size_t>(quantile * static_cast<double>(_samples.size() - 1));
    return std::chrono::duration<double, std::micro>(_samples[index]).count();
  }

 private:
  std::vector<std::chrono::steady_clock::duration> _samples;
};

void RoundTripVsEcho(benchmark::State& state) {
  // The application's end, with a core connected that answers every request.
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("core.sock")).toStdString();
  core::DesktopCoreTransportBinding binding(std::make_shared<core::IpcCoreTransport>(path));
  binding.expectPeer(static_cast<std::uint32_t>(::getpid()));  // this process plays the core
  await(binding.listen());
  core::CoreRpcClient client(binding);
  std::thread responder;
  {
    const int fd = connectTo(path);
    if (fd < 0) {
      state.SkipWithError("cannot connect to the socket server");
      return;
    }
    responder = std::thread([fd] {
      respond(fd);
      ::close(fd);
    });
  }
  await(binding.waitForConnection(std::chrono::seconds(10)));

  // The floor's end: a plain socket pair and a responder of its own.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::thread echoResponder([fd = fds[1]] { respond(fd); });
  const std::string request = frame(R"({"id":"1","method":"core.initialized","arguments":null})");

  Latencies rpc, echo;
  const auto application = [&] {
    rpc.time([&] {
      core::CoreResult result = await(client.invoke(core::CoreMethod::coreInitialized));
      benchmark::DoNotOptimize(result);
    });
  };
  const auto floor = [&] {
    echo.time([&] {
      writeAll(fds[0], request);
      auto answer = readFrame(fds[0]);
      benchmark::DoNotOptimize(answer);
    });
  };
  korvel::bench::timeInTurn(state, application, floor);
  const double rpc50 = rpc.at(0.50), rpc99 = rpc.at(0.99), echo50 = echo.at(0.50), echo99 = echo.at(0.99);
  state.counters["rpc p50 us"] = rpc50;
  state.counters["echo p50 us"] = echo50;
  state.counters["rpc p99 us"] = rpc99;
  state.counters["echo p99 us"] = echo99;
  if (echo50 > 0) state.counters["p50 ratio"] = rpc50 / echo50;
  if (echo99 > 0) state.counters["p99 ratio"] = rpc99 / echo99;

  await(client.close());
  await(binding.close());
  responder.join();
  ::shutdown(fds[0], SHUT_RDWR);
  echoResponder.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

std::string numbered(std::string_view prefix, int i, std::string_view suffix = {}) {
  std::string out(prefix);
  out.append(std::to_string(i)).append(suffix);
  return out;
}

const std::string& spilledConnections() {
  static const std::string text = [] {
    Json connections = Json::array();
    for (int i = 0; i < 50'000; ++i) {
      connections.push_back(Json{
          {"id", numbered("c", i)},
          {"upload", i * 10},
          {"download", i * 20},
          {"start", "2024-05-01T10:00:00.123Z"},
          {"metadata",
           {{"network", "tcp"},
            {"sourceIP", "192.168.1.10"},
            {"sourcePort", std::to_string(50000 + i % 10000)},
            {"destinationIP", "93.184.216.34"},
            {"destinationPort", "443"},
            {"host", numbered("host", i, ".example.com")},
            {"process", "Browser"},
            {"sourceGeoIP", Json::array()},
            {"destinationGeoIP", Json::array({"US"})}}},
          {"chains", Json::array({"near", "Proxy"})},
          {"rule", "DomainSuffix"},
          {"rulePayload", "example.com"},
      });
    }
    return Json{{"id", "1"}, {"result", {{"connections", std::move(connections)}}}}.dump();
  }();
  return text;
}

// Writing the spill file is not timed: the worker finds it written.
void SpilledVsParse(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("connections.json")).toStdString();
  const std::string& text = spilledConnections();
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto decode = [&] {
    core::CoreMethodResponse response = core::readSpilledResponse(path, core::CoreMethod::connectionList);
    benchmark::DoNotOptimize(response);
  };
  const auto parse = [&] {
    Json parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  };
  double decodeSeconds = 0, parseSeconds = 0;
  bool decodeFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary) << text;
    state.ResumeTiming();
    if (decodeFirst) {
      decodeSeconds += timed(decode);
      parseSeconds += timed(parse);
    } else {
      parseSeconds += timed(parse);
      decodeSeconds += timed(decode);
    }
    decodeFirst = !decodeFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["decode ms"] = decodeSeconds * 1000 / n;
  state.counters["parse ms"] = parseSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = decodeSeconds / parseSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(RoundTripVsEcho)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(SpilledVsParse)->Unit(benchmark::kMillisecond));
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  benchmark::Initialize(&argc, argv);
  korvel::bench::RatioReporter reporter({{"round trip / raw socket echo p50 (goal <= 2)", "RoundTripVsEcho/real_time", "",
                                          std::nullopt, "p50 ratio"},
                                         {"round trip / raw socket echo p99 (goal <= 5)", "RoundTripVsEcho/real_time", "",
                                          std::nullopt, "p99 ratio"},
                                         {"spilled list of 50,000 connections decoded vs its JSON parsed", "SpilledVsParse"}},
                                        {});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // What the ratios stand on: each side's percentiles, their medians over the repetitions.
  for (const char* p : {"p50", "p99"}) {
    const std::string quantile(p);
    const auto rpc = korvel::bench::medianOf(reporter.reportedRatios("RoundTripVsEcho/real_time", "rpc " + quantile + " us"));
    const auto echo = korvel::bench::medianOf(reporter.reportedRatios("RoundTripVsEcho/real_time", "echo " + quantile + " us"));
    if (rpc && echo) std::printf("round trip %s: %.1f us, raw socket echo %s: %.1f us\n", p, *rpc, p, *echo);
  }
  return 0;
}

KORVEL_BENCH_ENTRY(core_rpc_bench, run);

}  // namespace core_rpc_bench
