// The save check of 5,000 custom proxies (every type the editor offers, in turn, each under a
// name of its own) against a running stand-in core: checkCustomProxies, which looks up each
// name among 200 group names and the stored proxies and then asks the core once, against the
// same one proxy.validate call with the 5,000 definitions made beforehand. The checker should
// stay within 1.2 times the bare call: its own share is the name checks and turning records
// into definitions, both small beside the core's round trip.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/await.h"
#include "bench/core_client_handler.h"
#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_check.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

namespace custom_proxy_check_bench {

using namespace korvel;
using korvel::bench::await;
using korvel::bench::ClientHandler;
using models::CustomProxy;

constexpr int kProxies = 5'000;
constexpr int kGroups = 200;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "custom_proxy_check_bench: %s\n", what.c_str());
  std::exit(1);
}

// The sample of every type, renamed "<type> <n>", cycled to kProxies.
std::vector<CustomProxy> customProxies() {
  QFile file(QStringLiteral(KORVEL_PROXY_SAMPLES));
  if (!file.open(QIODevice::ReadOnly)) fail("no proxy samples at " KORVEL_PROXY_SAMPLES);
  const Json samples = Json::parse(file.readAll().toStdString());
  std::vector<CustomProxy> proxies;
  proxies.reserve(kProxies);
  for (int i = 0; i < kProxies; ++i) {
    Json definition = samples.at(static_cast<std::size_t>(i) % samples.size());
    definition["name"] = definition.at("type").get<std::string>() + " " + std::to_string(i);
    proxies.push_back(CustomProxy{.id = 1'000'000 + i, .definition = screens::custom::definitionOf(definition)});
  }
  return proxies;
}

struct Setting {
  QTemporaryDir dir;
  QString socket = QDir(dir.path()).filePath(QStringLiteral("core.sock"));
  core::DesktopCoreTransportBinding binding{std::make_shared<core::IpcCoreTransport>(socket.toStdString())};
  core::CoreEventManager events;
  core::CoreRpcClient client{binding, core::CoreRpcClient::Options{.events = &events}};
  ClientHandler handler{client};
  QProcess process;
  std::vector<CustomProxy> proxies = customProxies();
  Set<std::string> groupNames;
  List<AnyValue> definitions;

  Setting() {
    if (!dir.isValid()) fail("no temporary directory");
    std::vector<std::string> groups;
    for (int g = 0; g < kGroups; ++g) groups.push_back("group " + std::to_string(g));
    groupNames = Set<std::string>(groups);
    std::vector<AnyValue> bare;
    for (const CustomProxy& proxy : proxies) bare.emplace_back(screens::custom::definitionJson(proxy.definition));
    definitions = List<AnyValue>(std::move(bare));
    await(binding.listen());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {socket});
    if (!process.waitForStarted(10'000)) fail("the stand-in core did not start");
    binding.expectPeer(static_cast<std::uint32_t>(process.processId()));
    await(binding.waitForConnection(std::chrono::seconds(10)));
    await(handler.init(models::InitParams{.homeDir = dir.path().toStdString(), .version = 12}));
  }

  ~Setting() {
    await(client.close());
    process.kill();
    process.waitForFinished(10'000);
    await(binding.close());
  }
};

std::unique_ptr<Setting> made;

Setting& setting() {
  if (!made) made = std::make_unique<Setting>();
  return *made;
}

// The stored list is the proxies themselves, as when the whole list is checked after an edit.
void Checker(benchmark::State& state) {
  Setting& s = setting();
  std::size_t issues = 0;
  for (auto _ : state) {
    const auto found = await(screens::custom::checkCustomProxies(s.handler, s.proxies, s.groupNames, s.proxies));
    issues = 0;
    for (const auto& list : found) issues += list.size();
  }
  if (issues != 0) state.SkipWithError(("the checker found " + std::to_string(issues) + " issues").c_str());
}

void BareValidate(benchmark::State& state) {
  Setting& s = setting();
  std::size_t issues = 0;
  for (auto _ : state) issues = await(s.handler.validateProxies(s.definitions)).size();
  if (issues != 0) state.SkipWithError(("the core refused " + std::to_string(issues) + " proxies").c_str());
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(Checker)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BareValidate)->Unit(benchmark::kMillisecond)->UseRealTime();
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  const int status = korvel::bench::runWithRatios(
      argc, argv,
      {{.label = "checkCustomProxies of 5,000 / one bare proxy.validate of the same (budget 1.2)",
        .measured = "Checker/real_time",
        .baseline = "BareValidate/real_time"}},
      [] { std::printf("%d custom proxies of 28 types, %d group names, the stand-in core\n", kProxies, kGroups); });
  made.reset();  // ends the core process and removes the socket's folder
  return status;
}

KORVEL_BENCH_ENTRY(custom_proxy_check_bench, run);

}  // namespace custom_proxy_check_bench
