// Turning the system proxy on with both Linux back ends (GNOME's settings through gsettings,
// in a key file, and KDE's kioslaverc through kwriteconfig5), against the same writes run bare.
//
// ProxyOn is `LinuxProxy::start` after a stop: it reads and records the user's settings (two
// gsettings listings, the settings and their defaults; the kioslaverc read; the record written
// atomically), then runs the 14 writes one after another through the process runner on the
// event loop.
// BareWrites, the baseline: the same 14 programs with the same arguments, each started with
// QProcess and waited for, nothing else.
// Both start from the user's settings, put back outside the timing. No session bus: KIO is
// told nothing on either side.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "platform/process/command_runner.h"
#include "proxy/linux_proxy.h"
#include "proxy/proxy_command.h"

namespace system_proxy_bench {

using namespace korvel;

constexpr int kPort = 7890;
const std::vector<std::string> kBypass{"localhost", "127.0.0.0/8", "*.lan", "*.local", "corp.example"};

struct Setup {
  QTemporaryDir home;
  process::QProcessCommandRunner processes;
  std::unique_ptr<proxy::ProxyCommandRunner> runner;
  std::unique_ptr<proxy::LinuxProxy> backend;

  Setup() {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CURRENT_DESKTOP");  // neither desktop: both back ends
    runner = std::make_unique<proxy::ProxyCommandRunner>(processes);
    backend = std::make_unique<proxy::LinuxProxy>(
        *runner, proxy::EarlierSettingsFile(home.filePath(QStringLiteral("data/record.json")).toStdString()));
  }
};

Setup* made = nullptr;
Setup& setup() { return *made; }

struct Program {
  QString executable;
  QStringList arguments;
};

// The writes of a start, as LinuxProxy makes them.
std::vector<Program> onWrites() {
  const QString file = QString::fromStdString(proxy::LinuxProxy::kioslavercPath());
  const QString port = QString::number(kPort);
  QStringList ignored;
  QStringList noProxy;
  for (const auto& domain : kBypass) {
    ignored << "'" + QString::fromStdString(domain) + "'";
    noProxy << QString::fromStdString(domain);
  }
  std::vector<Program> programs;
  for (const char* schema : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"}) {
    programs.push_back({"gsettings", {"set", schema, "host", "'127.0.0.1'"}});
    programs.push_back({"gsettings", {"set", schema, "port", port}});
  }
  programs.push_back({"gsettings", {"set", "org.gnome.system.proxy", "ignore-hosts", "[" + ignored.join(", ") + "]"}});
  programs.push_back({"gsettings", {"set", "org.gnome.system.proxy", "mode", "'manual'"}});
  const QStringList group{"--file", file, "--group", "Proxy Settings", "--key"};
  programs.push_back({"kwriteconfig5", group + QStringList{"httpProxy", "http://127.0.0.1 " + port}});
  programs.push_back({"kwriteconfig5", group + QStringList{"httpsProxy", "http://127.0.0.1 " + port}});
  programs.push_back({"kwriteconfig5", group + QStringList{"socksProxy", "socks://127.0.0.1 " + port}});
  programs.push_back({"kwriteconfig5", group + QStringList{"NoProxyFor", noProxy.join(",")}});
  programs.push_back({"kwriteconfig5", group + QStringList{"ReversedException", "false"}});
  programs.push_back({"kwriteconfig5", group + QStringList{"ProxyType", "1"}});
  return programs;
}

bool runBare(const std::vector<Program>& programs) {
  for (const auto& program : programs) {
    QProcess process;
    process.start(program.executable, program.arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return false;
  }
  return true;
}

void BM_ProxyOn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const bool stopped = bench::await(setup().backend->stop());
    state.ResumeTiming();
    if (!stopped || !bench::await(setup().backend->start(kPort, kBypass))) state.SkipWithError("start failed");
  }
  bench::await(setup().backend->stop());
}

void BM_BareWrites(benchmark::State& state) {
  const std::vector<Program> programs = onWrites();
  for (auto _ : state) {
    // From the user's settings, as a start finds them: the programs skip a write that changes
    // nothing, which would make this side cheaper than any real start.
    state.PauseTiming();
    const bool reset = bench::await(setup().backend->start(kPort + 1, kBypass)) && bench::await(setup().backend->stop());
    state.ResumeTiming();
    if (!reset || !runBare(programs)) state.SkipWithError("a write failed");
  }
  bench::await(setup().backend->start(kPort + 1, kBypass));
  bench::await(setup().backend->stop());
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ProxyOn)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_BareWrites)->Unit(benchmark::kMillisecond)->UseRealTime();
  QCoreApplication app(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("kwriteconfig5")).isEmpty()) {
    std::fprintf(stderr, "gsettings and kwriteconfig5 are needed (scripts/setup installs them)\n");
    return 1;
  }
  made = new Setup();
  const int status = korvel::bench::runWithRatios(
      argc, argv, {{"Proxy on / the same writes bare", "BM_ProxyOn/real_time", "BM_BareWrites/real_time"}},
      [] { std::printf("GNOME (gsettings, key file) and KDE (kwriteconfig5), 14 writes, %zu bypass domains\n", kBypass.size()); });
  delete made;
  made = nullptr;
  return status;
}

KORVEL_BENCH_ENTRY(system_proxy_bench, run);

}  // namespace system_proxy_bench
