// The client's memory on a body without end: a child process GETs an endless chunked body
// through the HTTP client, with the subscription's 32 MiB limit, which stops it; another
// child GETs a body of exactly 32 MiB with its length. Each child reports how far its peak
// resident memory (VmHWM) rose over the download. The ratio endless / bounded is the median
// over the repetitions, the two children taking turns. Both children hold their event loop for
// a moment at the first bytes, as a busy machine or a slow build would, so that a client that
// kept reading the socket meanwhile would show it. Servers run on threads of this process, so
// that the children measure the client alone; the endless one is the tests' flood server.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/loopback_server.h"
#include "bench/ratio_reporter.h"
#include "platform/http/http_client.h"
#include "platform/http/http_error.h"
#include "platform/http/tests/test_servers.h"

namespace http_memory_bench {

using namespace korvel;

constexpr std::int64_t kLimitBytes = 32LL << 20;
constexpr std::chrono::milliseconds kBusyMoment{300};

korvel::testing::FloodServer& endlessServer() {
  static korvel::testing::FloodServer instance;
  return instance;
}

bench::LoopbackServer& boundedServer() {
  static const std::string body(static_cast<std::size_t>(kLimitBytes), 'b');
  static bench::LoopbackServer instance([](const std::string&) -> const std::string& { return body; });
  return instance;
}

QUrl boundedUrl() { return QUrl(QStringLiteral("http://127.0.0.1:%1/body").arg(boundedServer().port())); }

std::int64_t statusKb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return 0;
}

struct Download {
  bool done = false;
  // -1: the request failed.
  std::int64_t bodyBytes = -1;
};

QCoro::Task<> fetch(http::HttpClient& client, QUrl url, Download& out) {
  bool busy = false;
  try {
    auto getting = client.get(url, {.maxBodyBytes = kLimitBytes, .onProgress = [&busy](std::int64_t, std::int64_t) {
                                      if (!std::exchange(busy, true)) std::this_thread::sleep_for(kBusyMoment);
                                    }});
    const http::HttpResponse response = co_await std::move(getting);
    out.bodyBytes = response.body.size();
  } catch (const http::HttpClientException&) {
    out.bodyBytes = -1;
  }
  out.done = true;
}

// The child: one GET, then "<peak growth in KiB> <body bytes, or -1 for a failure>".
int download(const QUrl& url) {
  http::HttpClient client;
  const std::int64_t before = statusKb("VmHWM:");
  Download outcome;
  auto task = fetch(client, url, outcome);
  while (!outcome.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("%lld %lld\n", static_cast<long long>(statusKb("VmHWM:") - before),
              static_cast<long long>(outcome.bodyBytes));
  return 0;
}

struct ChildOutcome {
  double growthMb = 0;
  long long bodyBytes = -1;
};

std::optional<ChildOutcome> runChild(const char* self, const QUrl& url) {
  QProcess child;
  child.start(QString::fromLocal8Bit(self), {QStringLiteral("http_memory_bench"), QStringLiteral("--download=") + url.toString()});
  if (!child.waitForFinished(120'000)) {
    bench::stopChild(child);
    return std::nullopt;
  }
  long long growthKb = 0;
  ChildOutcome outcome;
  if (std::sscanf(child.readAllStandardOutput().constData(), "%lld %lld", &growthKb, &outcome.bodyBytes) != 2) {
    return std::nullopt;
  }
  outcome.growthMb = static_cast<double>(growthKb) / 1024.0;
  return outcome;
}

const char* selfPath = nullptr;

void EndlessVsBoundedPeakMemory(benchmark::State& state) {
  double endlessMb = 0, boundedMb = 0, worstEndlessMb = 0;
  bool endlessFirst = true;
  for (auto _ : state) {
    std::optional<ChildOutcome> endless, bounded;
    if (endlessFirst) {
      endless = runChild(selfPath, endlessServer().url());
      bounded = runChild(selfPath, boundedUrl());
    } else {
      bounded = runChild(selfPath, boundedUrl());
      endless = runChild(selfPath, endlessServer().url());
    }
    endlessFirst = !endlessFirst;
    if (!endless || !bounded) {
      state.SkipWithError("a child did not report");
      return;
    }
    if (endless->bodyBytes != -1) state.SkipWithError("the endless body was not stopped by the limit");
    if (bounded->bodyBytes != kLimitBytes) state.SkipWithError("the bounded body did not arrive whole");
    endlessMb += endless->growthMb;
    boundedMb += bounded->growthMb;
    worstEndlessMb = std::max(worstEndlessMb, endless->growthMb);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["endless MB"] = endlessMb / n;
  state.counters["bounded MB"] = boundedMb / n;
  state.counters["worst endless MB"] = worstEndlessMb;
  state.counters[bench::kRatioCounter] = endlessMb / boundedMb;
}

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--download=")) return download(QUrl(QString::fromLatin1(argv[i] + 11)));
  }
  selfPath = argv[0];
  KORVEL_BENCHMARK(EndlessVsBoundedPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  return bench::runInTurns(
      argc, argv, 5,
      {{"peak memory growth of an endless chunked body stopped at 32 MiB vs a 32 MiB body (goal <= 1.5, endless "
        "under 64 MB)",
        "EndlessVsBoundedPeakMemory/iterations:3/real_time"}},
      [] { std::printf("each side a child process; the event loop held %lld ms at the first bytes\n",
                       static_cast<long long>(kBusyMoment.count())); });
}

KORVEL_BENCH_ENTRY(http_memory_bench, run);

}  // namespace http_memory_bench
