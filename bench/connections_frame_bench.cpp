// The core's answer to a connection list with 5,000 open connections, as one frame's text:
// read into the application's records the way the client does (the frame parsed, the
// response taken apart, the connections decoded), against nlohmann::json::parse of the same
// text, in turn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/connection.h"
#include "platform/records/json.h"

namespace connections_frame_bench {

using namespace korvel;

constexpr int kConnections = 5'000;

// A connection as the core reports it: every fact of its metadata, many of them empty, as a
// core fills them in; a few keys the records do not read.
nlohmann::json connection(int i) {
  const bool udp = i % 5 == 0;
  const bool direct = i % 3 == 0;
  const std::string host = "host" + std::to_string(i) + ".example.com";
  return {{"id", "6f1c2a4e-" + std::to_string(100000 + i) + "-4b7d-9e21-0c5a3f8d" + std::to_string(1000 + i % 9000)},
          {"upload", std::int64_t(i) * 512},
          {"download", std::int64_t(i) * 4096},
          {"start", "2024-05-01T10:00:00.123Z"},
          {"metadata",
           {{"network", udp ? "udp" : "tcp"},
            {"type", "Mixed"},
            {"uid", 1000},
            {"sourceIP", "127.0.0.1"},
            {"sourcePort", std::to_string(40000 + i % 20000)},
            {"destinationIP", "93.184." + std::to_string(i % 256) + "." + std::to_string(i / 256 % 256)},
            {"destinationPort", udp ? "443" : "80"},
            {"inboundIP", "127.0.0.1"},
            {"inboundPort", "7890"},
            {"host", host},
            {"dnsMode", i % 2 ? "fake-ip" : "normal"},
            {"process", i % 4 ? "browser" : ""},
            {"processPath", i % 4 ? "/usr/lib/browser/browser" : ""},
            {"remoteDestination", direct ? "" : "203.0.113.7"},
            {"sourceGeoIP", nlohmann::json::array()},
            {"destinationGeoIP", nlohmann::json::array({"US"})},
            {"destinationIPASN", "AS15133 Edgecast"},
            {"sourceIPASN", ""},
            {"specialRules", ""},
            {"specialProxy", ""},
            {"mitm", false},
            {"mitmRefused", false}}},
          {"chains", direct ? nlohmann::json::array({"DIRECT"}) : nlohmann::json::array({"HK 01", "Proxy"})},
          {"rule", direct ? "Match" : "DomainSuffix"},
          {"rulePayload", direct ? "" : "example.com"}};
}

// {"id": "...", "result": {"connections": [...]}}, compact, as it comes off the socket.
const std::string& frame() {
  static const std::string text = [] {
    nlohmann::json connections = nlohmann::json::array();
    for (int i = 0; i < kConnections; ++i) connections.push_back(connection(i));
    return nlohmann::json{{"id", "417"}, {"result", {{"connections", std::move(connections)}}}}.dump();
  }();
  return text;
}

// What the client does with the frame of a connection-list answer.
[[gnu::noinline]] List<models::TrackerInfo> decode(const std::string& text) {
  core::CoreMethodResponse response = core::CoreMethodResponse::fromJson(records::parseJson(text));
  return models::trackerInfosOf(response.result.value().json());
}

void ConnectionListFrame(benchmark::State& state) {
  const std::string& text = frame();
  const auto [recordsSeconds, parseSeconds] = bench::timeInTurn(
      state,
      [&] {
        List<models::TrackerInfo> connections = decode(text);
        if (connections.size() != kConnections) state.SkipWithError("not every connection was read");
        benchmark::DoNotOptimize(connections);
      },
      [&] {
        nlohmann::json value = nlohmann::json::parse(text);
        if (value["result"]["connections"].size() != kConnections) state.SkipWithError("not read");
        benchmark::DoNotOptimize(value);
      });
  const double n = double(state.iterations());
  state.counters["records ms"] = recordsSeconds * 1000 / n;
  state.counters["nlohmann::json ms"] = parseSeconds * 1000 / n;
  state.counters[bench::kRatioCounter] = recordsSeconds / parseSeconds;
}

int run(int argc, char** argv) {
  bench::repeated(KORVEL_BENCHMARK(ConnectionListFrame)->Unit(benchmark::kMillisecond));
  return bench::runWithRatios(
      argc, argv,
      {{"a 5,000-connection list frame into records vs nlohmann::json::parse of its text (goal <= 1.5)",
        "ConnectionListFrame"}},
      [] { std::printf("frame: %d connections, %zu bytes\n", kConnections, frame().size()); });
}

KORVEL_BENCH_ENTRY(connections_frame_bench, run);

}  // namespace connections_frame_bench
