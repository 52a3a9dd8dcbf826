// Warming the icon cache with 500 icon addresses of which 100 are distinct (WarmRepeated)
// against warming it with the 100 distinct ones alone (WarmDistinct), over a loopback HTTP
// server, each run with an empty file cache and empty byte stores, through the real file
// cache, its download queue and the decoding into the image cache. Every run serves new
// pictures, so that no run finds the decoded images of an earlier one. The line after the
// table gives WarmRepeated / WarmDistinct, the median over the repetitions (limit: 1.2).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/shell/icon_cache.h"
#include "korvel_app/shell/icon_file_cache.h"
#include "platform/http/http_client.h"
#include "platform/testsupport/loopback_http.h"
#include "platform/testsupport/temp_dir.h"

namespace icon_warm_bench {

using namespace korvel;

constexpr int kDistinct = 100;
constexpr int kRepeats = 5;

testing::LoopbackHttpServer& server() {
  static auto* instance = new testing::LoopbackHttpServer();
  return *instance;
}

QByteArray pngOf(int seed) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(QColor::fromRgb(QRgb(0xFF000000u | std::uint32_t(seed * 2654435761u))));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// New addresses with new pictures for one run.
std::vector<QString> serveRun(int run) {
  std::vector<QString> urls;
  for (int i = 0; i < kDistinct; ++i) {
    const QString path = QStringLiteral("/r%1/icon%2.png").arg(run).arg(i);
    server().routes[path.toLatin1()] = {.body = pngOf(run * kDistinct + i)};
    urls.push_back(server().url(path));
  }
  return urls;
}

void warm(benchmark::State& state, int repeats) {
  static int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<QString> distinct = serveRun(++runs);
    std::vector<QString> sources;
    for (int r = 0; r < repeats; ++r) sources.insert(sources.end(), distinct.begin(), distinct.end());
    auto dir = std::make_unique<testing::TempDir>();
    auto cache = std::make_unique<shell::IconFileCache>(
        shell::IconFileCache::Options{.directory = dir->filePath(QStringLiteral("libCachedImageData")),
                                      .client = std::make_shared<http::HttpClient>()});
    shell::setRemoteIconReader([cache = cache.get()](const QString& url) { return shell::readCachedIcon(*cache, url); });
    const int before = server().requests;
    state.ResumeTiming();

    bench::await(shell::precacheRemoteIcons(sources));

    state.PauseTiming();
    if (server().requests - before != kDistinct) state.SkipWithError("each distinct address is fetched once");
    for (const QString& url : distinct) {
      if (!shell::remoteIcons().containsKey(url)) state.SkipWithError("an icon was not held");
      shell::remoteIcons().remove(url);
      server().routes.erase(url.mid(url.indexOf(u'/', 8)).toLatin1());
    }
    cache->flush();
    cache.reset();
    dir.reset();
    state.ResumeTiming();
  }
}

void WarmDistinct(benchmark::State& state) { warm(state, 1); }
void WarmRepeated(benchmark::State& state) { warm(state, kRepeats); }

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(WarmDistinct)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(WarmRepeated)->Unit(benchmark::kMillisecond)->UseRealTime();
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"WarmRepeated / WarmDistinct", "WarmRepeated/real_time", "WarmDistinct/real_time"}},
                                [] { std::printf("500 icon addresses, 100 distinct, over loopback (limit: 1.2)\n"); });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(icon_warm_bench, run);

}  // namespace icon_warm_bench
