// Downloading a 50 MB body over loopback: through the HTTP client (HttpClientGet, with its
// body limit, proxy lookup and redirect handling) against a bare QNetworkAccessManager GET of
// the same body (BareManagerGet). A plain socket server on its own thread sends the body, so
// that the event loop measured is the client's alone. Each run also reports the peak resident
// memory it reached (peak_rss_mb, from a reset of the process's high-water mark); the lines
// after the table give HttpClientGet / BareManagerGet, the median over the repetitions.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "bench/entry.h"
#include "bench/loopback_server.h"
#include "bench/ratio_reporter.h"
#include "platform/http/http_client.h"

namespace http_download_bench {

using namespace korvel;

constexpr std::size_t kBodyBytes = 50u << 20;

// Answers every connection with one response of kBodyBytes, then closes it.
bench::LoopbackServer& server() {
  static const std::string body(kBodyBytes, 'b');
  static bench::LoopbackServer instance([](const std::string&) -> const std::string& { return body; });
  return instance;
}

QUrl bodyUrl() { return QUrl(QStringLiteral("http://127.0.0.1:%1/body").arg(server().port())); }

// The high-water mark of resident memory starts again from the current use.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMemoryMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BareManagerGet(benchmark::State& state) {
  QNetworkAccessManager manager;
  double peak = 0;
  for (auto _ : state) {
    resetPeakMemory();
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(bodyUrl())));
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QByteArray body = reply->readAll();
    if (body.size() != static_cast<qsizetype>(kBodyBytes)) state.SkipWithError("short body");
    peak = std::max(peak, peakMemoryMb());
  }
  state.counters["peak_rss_mb"] = peak;
}

QCoro::Task<> fetch(http::HttpClient& client, std::optional<http::HttpResponse>& out) {
  http::HttpRequestOptions options{.maxBodyBytes = 64 << 20};
  auto get = client.get(bodyUrl(), std::move(options));
  out = co_await get;
}

void HttpClientGet(benchmark::State& state) {
  http::HttpClient client;
  double peak = 0;
  for (auto _ : state) {
    resetPeakMemory();
    std::optional<http::HttpResponse> response;
    auto task = fetch(client, response);
    while (!response) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (response->body.size() != static_cast<qsizetype>(kBodyBytes)) state.SkipWithError("short body");
    peak = std::max(peak, peakMemoryMb());
  }
  state.counters["peak_rss_mb"] = peak;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BareManagerGet)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(HttpClientGet)->Unit(benchmark::kMillisecond)->UseRealTime();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"HttpClientGet / BareManagerGet", "HttpClientGet/real_time", "BareManagerGet/real_time"}},
                                [] { std::printf("50 MB over loopback (limit: 1.5)\n"); });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(http_download_bench, run);

}  // namespace http_download_bench
