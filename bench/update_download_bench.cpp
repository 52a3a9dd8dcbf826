// A verified 50 MB application update over loopback: the request helper's download of a release
// asset with its SHA256SUMS check (VerifiedRelease: the list, the asset written to disk, its
// SHA-256 in a background worker) against curl writing the same asset to a file followed by
// sha256sum of it, both run as processes (CurlThenSha256sum). A plain socket server on its own
// thread answers both from memory (bench/loopback_server.h). The line after the table gives VerifiedRelease /
// CurlThenSha256sum, the median over the repetitions.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <string>

#include "bench/entry.h"
#include "bench/loopback_server.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/update.h"

namespace update_download_bench {

using namespace korvel;

constexpr std::size_t kAssetBytes = 50u << 20;
constexpr const char* kAsset = "Vornix-2.0.0-bench.dmg";

// The release's asset and its SHA256SUMS list.
struct ReleaseFiles {
  std::string asset = std::string(kAssetBytes, '\0');
  std::string sums;
  ReleaseFiles() {
    for (std::size_t i = 0; i < asset.size(); ++i) asset[i] = char((i * 2654435761u) >> 24);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(asset.data(), qsizetype(asset.size())), QCryptographicHash::Sha256).toHex();
    sums = digest.toStdString() + "  " + kAsset + "\n";
  }
};

// Answers "…/SHA256SUMS" with the list and anything else with the asset.
bench::LoopbackServer& server() {
  static const ReleaseFiles files;
  static bench::LoopbackServer instance([](const std::string& line) -> const std::string& {
    return line.find("SHA256SUMS") != std::string::npos ? files.sums : files.asset;
  });
  return instance;
}

std::string repository() { return "http://127.0.0.1:" + std::to_string(server().port()) + "/r"; }
std::string assetUrl() { return repository() + "/releases/download/v2.0.0/" + kAsset; }

QCoro::Task<> fetch(common::Request& request, QString directory, std::optional<QString>& path, bool& failed) {
  try {
    auto downloading = request.downloadVerifiedRelease(http::CancelToken(), std::move(directory), kAsset, {}, "v2.0.0");
    path = co_await std::move(downloading);
  } catch (...) {
    failed = true;
  }
}

void VerifiedRelease(benchmark::State& state) {
  common::setReleaseFeed({.apiRepository = repository(), .webRepository = repository()});
  common::Request request;
  QTemporaryDir directory;
  for (auto _ : state) {
    std::optional<QString> path;
    bool failed = false;
    auto task = fetch(request, directory.path(), path, failed);
    while (!path && !failed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failed || QFile(*path).size() != qint64(kAssetBytes)) state.SkipWithError("not verified");
  }
}

void CurlThenSha256sum(benchmark::State& state) {
  QTemporaryDir directory;
  const QString target = directory.filePath(QString::fromLatin1(kAsset));
  const QString command = QStringLiteral("curl -sS -o '%1' '%2' && sha256sum '%1' > /dev/null")
                              .arg(target, QString::fromStdString(assetUrl()));
  for (auto _ : state) {
    QFile::remove(target);
    const int code = QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (code != 0 || QFile(target).size() != qint64(kAssetBytes)) state.SkipWithError("curl or sha256sum failed");
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(VerifiedRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
  QCoreApplication app(argc, argv);
  server();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter(
      {{"VerifiedRelease / CurlThenSha256sum", "VerifiedRelease/real_time", "CurlThenSha256sum/real_time"}},
      [] { std::printf("a verified 50 MB release over loopback (goal: 1.3)\n"); });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(update_download_bench, run);

}  // namespace update_download_bench
