// A 50 MB backup uploaded to a real WebDAV server, Apache's httpd with mod_dav on loopback
// behind Basic credentials: through the WebDAV client's upload, the one remote backups use
// (the folder's MKCOL, then the archive read and PUT), against `curl -T` of the same file with
// the same credentials, in turns. The file is random bytes, written once, so that nothing on
// the way can compress it. After the table: the client's time as a ratio of curl's.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/dav_client.h"
#include "korvel_app/common/testsupport/apache_dav_server.h"

namespace dav_upload_bench {

using namespace korvel;
using korvel::testing::ApacheDavServer;

constexpr qsizetype kArchiveBytes = 50 << 20;

// The server and the archive, made once for every run of the benchmark.
struct Setup {
  ApacheDavServer server;
  QString archive = server.filePath(QStringLiteral("backup.zip"));
  QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
  std::string failure;

  Setup() {
    if (!ApacheDavServer::installed()) {
      failure = "apache2 is not installed (Debian's apache2-bin)";
      return;
    }
    if (curl.isEmpty()) {
      failure = "curl is not installed";
      return;
    }
    failure = server.start();
    if (!failure.empty()) return;
    QByteArray bytes(kArchiveBytes, Qt::Uninitialized);
    QRandomGenerator generator(118);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
    if (!ApacheDavServer::write(archive, bytes)) failure = "could not write the archive";
  }
};

std::unique_ptr<Setup> setup;

void DavUploadVsCurl(benchmark::State& state) {
  if (!setup) setup = std::make_unique<Setup>();
  if (!setup->failure.empty()) {
    state.SkipWithError(setup->failure.c_str());
    return;
  }
  const ApacheDavServer& server = setup->server;
  const QString& archive = setup->archive;
  const QString& curl = setup->curl;

  models::DAVProps props;
  props.uri = server.url(QStringLiteral("basic/")).toStdString();
  props.user = ApacheDavServer::kDavUser;
  props.password = std::string(ApacheDavServer::kDavPassword);
  props.fileName = "client.zip";
  common::DAVClient client(props);
  const QString stored = server.root() + "/basic/Vornix/";

  bool failed = false;
  const auto upload = [&] {
    try {
      bench::await(client.upload(archive));
    } catch (const std::exception& e) {
      if (!failed) state.SkipWithError(e.what());
      failed = true;
    }
  };
  // Into the folder the client made; no proxy of the environment on the way.
  const QStringList curlArguments{"-sS", "-f", "--noproxy", "*", "-o", "/dev/null", "-u",
                                  QStringLiteral("%1:%2").arg(ApacheDavServer::kDavUser, ApacheDavServer::kDavPassword),
                                  "-T", archive, server.url(QStringLiteral("basic/Vornix/curl.zip"))};
  const auto curlUpload = [&] {
    QProcess process;
    process.start(curl, curlArguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      if (!failed) state.SkipWithError(("curl failed: " + process.readAllStandardError().toStdString()).c_str());
      failed = true;
    }
  };
  // Once each before the clock: the folder exists, the file is in the page cache, and each
  // side replaces a file that is there, as a backup made again does.
  upload();
  curlUpload();
  const auto [clientSeconds, curlSeconds] = bench::timeInTurn(state, upload, curlUpload);
  if (failed) return;
  for (const char* name : {"client.zip", "curl.zip"}) {
    if (QFileInfo(stored + name).size() != kArchiveBytes) state.SkipWithError("an upload arrived short");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["client ms"] = clientSeconds * 1000 / n;
  state.counters["curl ms"] = curlSeconds * 1000 / n;
  state.counters[bench::kRatioCounter] = clientSeconds / curlSeconds;
}

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::repeated(KORVEL_BENCHMARK(DavUploadVsCurl))->Unit(benchmark::kMillisecond)->UseRealTime();
  const int result = bench::runWithRatios(
      argc, argv, {{"WebDAV upload vs curl -T of the same file (goal <= 1.5)", "DavUploadVsCurl/real_time"}},
      [] { std::printf("a backup of %lld MB of random bytes to apache2 with mod_dav on loopback\n",
                       static_cast<long long>(kArchiveBytes >> 20)); });
  // The server stops while the application still stands.
  setup.reset();
  return result;
}

KORVEL_BENCH_ENTRY(dav_upload_bench, run);

}  // namespace dav_upload_bench
