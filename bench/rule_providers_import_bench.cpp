// Importing 40 rule providers from loopback, each fetched and compiled by the stand-in core:
// the page's batch import (the global state's batch runner, at most four at once, the next
// starting as soon as one ends) against ten rounds of four single imports, each round awaited
// before the next. The batch should stay within 1.2 times the rounds: the pool may cost a
// little bookkeeping but never serialises the work.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/await.h"
#include "bench/core_client_handler.h"
#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"

namespace rule_providers_import_bench {

using namespace korvel;
using namespace korvel::providers;
using korvel::bench::await;
using korvel::bench::ClientHandler;

constexpr int kProviders = 40;
constexpr int kRoundSize = 4;
constexpr int kEntries = 5'000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "rule_providers_import_bench: %s\n", what.c_str());
  std::exit(1);
}

// A domain list of kEntries lines, as rule sites serve them.
QByteArray ruleSetText() {
  QByteArray text = "payload:\n";
  for (int i = 0; i < kEntries; ++i) text += "  - '+.site" + QByteArray::number(i) + ".example'\n";
  return text;
}

struct Setting {
  QTemporaryDir dir;
  QString dataDir = dir.path();
  std::unique_ptr<database::Database> db;
  core::DesktopCoreTransportBinding binding{
      std::make_shared<core::IpcCoreTransport>(QDir(dataDir).filePath(QStringLiteral("core.sock")).toStdString())};
  core::CoreEventManager events;
  core::CoreRpcClient client{binding, core::CoreRpcClient::Options{.events = &events}};
  std::shared_ptr<ClientHandler> handler = std::make_shared<ClientHandler>(client);
  QProcess process;
  QHttpServer server;
  QTcpServer listener;
  QByteArray body = ruleSetText();
  GlobalState state;
  std::vector<std::string> failures;
  Subscription keepList;
  int made = 0;

  Setting() {
    if (!dir.isValid()) fail("no temporary directory");
    server.route(QStringLiteral("/<arg>/rules.yaml"), [this](const QString&) { return QHttpServerResponse(body); });
    if (!listener.listen(QHostAddress::LocalHost)) fail("no loopback port");
    server.bind(&listener);
    const std::string file = QDir(dataDir).filePath(QStringLiteral("database.sqlite")).toStdString();
    db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));
    startCore();
    korvel::bench::seatAppContainer(state, dataDir, db.get(), handler, failures);
    keepList = container().listen(clashProvidersProvider, [](const auto&) {});
    await(container().read(clashProvidersProvider.future()));
  }

  ~Setting() {
    keepList.cancel();
    await(client.close());
    process.kill();
    process.waitForFinished(10'000);
    await(binding.close());
    await(db->close());
  }

  container::ProviderContainer& container() { return state.container(); }
  std::shared_ptr<ClashProvidersAction> action() { return container().read(clashProvidersActionProvider.notifier()); }

  void startCore() {
    await(binding.listen());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVEL_CORE_FETCH_HOSTS"), QStringLiteral("127.0.0.1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {QDir(dataDir).filePath(QStringLiteral("core.sock"))});
    if (!process.waitForStarted(10'000)) fail("the stand-in core did not start");
    binding.expectPeer(static_cast<std::uint32_t>(process.processId()));
    await(binding.waitForConnection(std::chrono::seconds(10)));
    await(handler->init(models::InitParams{.homeDir = dataDir.toStdString(), .version = 12}));
  }

  // Forty new providers, each at an address of its own.
  std::vector<models::ClashProvider> nextProviders() {
    std::vector<models::ClashProvider> providers;
    for (int i = 0; i < kProviders; ++i, ++made) {
      providers.push_back(newClashProvider(
          "rules " + std::to_string(made),
          "http://127.0.0.1:" + std::to_string(listener.serverPort()) + "/" + std::to_string(made) + "/rules.yaml"));
    }
    return providers;
  }

  // Leaves the list and the folder as they were before the iteration.
  void clear() {
    const auto stored = container().read(clashProvidersProvider);
    if (const auto* providers = stored.valueOrNull()) {
      for (const auto& provider : *providers) {
        action()->deleteFiles(provider);
        container().read(clashProvidersProvider.notifier())->remove(provider.id);
      }
    }
    await(db->clashProvidersDao().ruleProviders().get());
  }
};

std::unique_ptr<Setting> made;

Setting& setting() {
  if (!made) made = std::make_unique<Setting>();
  return *made;
}

void check(benchmark::State& state, Setting& s) {
  if (!s.failures.empty()) state.SkipWithError(("an import failed: " + s.failures.back()).c_str());
}

void BatchImport(benchmark::State& state) {
  Setting& s = setting();
  std::shared_ptr<ClashProvidersAction> action = s.action();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<BatchUpdateItem> items;
    for (const auto& provider : s.nextProviders())
      items.push_back({.label = provider.label, .load = [action, provider]() -> QCoro::Task<void> {
                         co_await action->putProvider(provider);
                       }});
    state.ResumeTiming();
    await(s.state.runBatchUpdate(models::LoadingTag::ruleProviders, std::move(items)));
    state.PauseTiming();
    s.clear();
    state.ResumeTiming();
  }
  check(state, s);
}

void RoundsOfFour(benchmark::State& state) {
  Setting& s = setting();
  std::shared_ptr<ClashProvidersAction> action = s.action();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<models::ClashProvider> providers = s.nextProviders();
    state.ResumeTiming();
    for (int round = 0; round < kProviders / kRoundSize; ++round) {
      std::vector<QCoro::Task<models::ClashProvider>> running;
      for (int i = 0; i < kRoundSize; ++i) running.push_back(action->putProvider(providers[round * kRoundSize + i]));
      for (auto& task : running) await(std::move(task));
    }
    state.PauseTiming();
    s.clear();
    state.ResumeTiming();
  }
  check(state, s);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BatchImport)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(RoundsOfFour)->Unit(benchmark::kMillisecond)->UseRealTime();
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  const int status = korvel::bench::runWithRatios(
      argc, argv,
      {{.label = "batch import of 40 (pool of 4) / ten rounds of four single imports (budget 1.2)",
        .measured = "BatchImport/real_time",
        .baseline = "RoundsOfFour/real_time"}},
      [] {
        std::printf("40 rule providers of %d domains each, fetched from loopback and compiled by the stand-in core\n",
                    kEntries);
      });
  made.reset();  // ends the core process and removes the data directory
  return status;
}

KORVEL_BENCH_ENTRY(rule_providers_import_bench, run);

}  // namespace rule_providers_import_bench
