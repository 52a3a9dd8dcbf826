// The core request path against baselines in the same run.
//
// Round trip: RpcRoundTrip sends "core.initialized" through the request client, the transport,
// the native library's socket server and a real unix socket to a responder thread and waits
// for the answer on the event loop. RawSocketEcho sends the same request bytes over a plain
// unix socket to the same responder and blocks for its answer. Each run also reports the
// median and 99th percentile of its single round trips (p50_us, p99_us); the lines after the
// table give RpcRoundTrip / RawSocketEcho for both, the median over the repetitions.
//
// Spilled connection list: DecodeSpilledConnections reads a spill file of 50,000 connections,
// decodes it and builds the records (what the background worker does), and deletes the file.
// ParseConnectionsJson parses the same JSON text from memory. Read the ratio of the two.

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
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/entry.h"
#include "bench/native_library.h"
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

// The time of each round trip of one run, reported as the counters p50_us and p99_us.
class Latencies {
 public:
  explicit Latencies(benchmark::State& state) : _state(state) {}
  ~Latencies() {
    if (_samples.empty()) return;
    std::sort(_samples.begin(), _samples.end());
    _state.counters["p50_us"] = at(0.50);
    _state.counters["p99_us"] = at(0.99);
  }

  template <class F>
  void time(F&& roundTrip) {
    const auto start = std::chrono::steady_clock::now();
    roundTrip();
    _samples.push_back(std::chrono::steady_clock::now() - start);
  }

 private:
  double at(double quantile) const {
    const auto index = static_cast<std::size_t>(quantile * static_cast<double>(_samples.size() - 1));
    return std::chrono::duration<double, std::micro>(_samples[index]).count();
  }

  benchmark::State& _state;
  std::vector<std::chrono::steady_clock::duration> _samples;
};

// After the table: the median over the repetitions of each percentile, as a ratio of the
// round trip to the echo.
class PercentileReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      for (const char* counter : {"p50_us", "p99_us"}) {
        if (auto it = run.counters.find(counter); it != run.counters.end()) {
          _values[run.run_name.function_name][counter].push_back(it->second.value);
        }
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    for (const char* counter : {"p50_us", "p99_us"}) {
      const double rpc = median("RpcRoundTrip", counter);
      const double echo = median("RawSocketEcho", counter);
      if (rpc > 0 && echo > 0) {
        std::printf("RpcRoundTrip / RawSocketEcho %.3s: %.1f us / %.1f us, ratio %.2f\n", counter, rpc, echo, rpc / echo);
      }
    }
  }

 private:
  double median(const std::string& name, const std::string& counter) {
    auto values = _values[name][counter];
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  }

  std::map<std::string, std::map<std::string, std::vector<double>>> _values;
};

void RpcRoundTrip(benchmark::State& state) {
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
  {
    Latencies latencies(state);
    for (auto _ : state) {
      latencies.time([&] {
        core::CoreResult result = await(client.invoke(core::CoreMethod::coreInitialized));
        benchmark::DoNotOptimize(result);
      });
    }
  }
  await(client.close());
  await(binding.close());
  responder.join();
}

void RawSocketEcho(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::thread responder([fd = fds[1]] { respond(fd); });
  const std::string request = frame(R"({"id":"1","method":"core.initialized","arguments":null})");
  {
    Latencies latencies(state);
    for (auto _ : state) {
      latencies.time([&] {
        writeAll(fds[0], request);
        auto answer = readFrame(fds[0]);
        benchmark::DoNotOptimize(answer);
      });
    }
  }
  ::shutdown(fds[0], SHUT_RDWR);
  responder.join();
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

void DecodeSpilledConnections(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("connections.json")).toStdString();
  const std::string& text = spilledConnections();
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary) << text;
    state.ResumeTiming();
    core::CoreMethodResponse response = core::readSpilledResponse(path, core::CoreMethod::connectionList);
    benchmark::DoNotOptimize(response);
  }
}

void ParseConnectionsJson(benchmark::State& state) {
  const std::string& text = spilledConnections();
  for (auto _ : state) {
    Json parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(RpcRoundTrip)->UseRealTime();
  KORVEL_BENCHMARK(RawSocketEcho)->UseRealTime();
  KORVEL_BENCHMARK(DecodeSpilledConnections)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(ParseConnectionsJson)->Unit(benchmark::kMillisecond);
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  benchmark::Initialize(&argc, argv);
  PercentileReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(core_rpc_bench, run);

}  // namespace core_rpc_bench
