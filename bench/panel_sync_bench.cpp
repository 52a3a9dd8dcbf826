// The panel's subscription sync of a 30,000-rule configuration (3,000 proxies), against the
// download of the same bytes and the plain import of the same document, in one run.
//
// SyncAgainstImport takes, in turn, in each iteration:
//  - the sync: a forced pass of the signed-in account's sync, the application's own road: the
//    subscribe address read from the stand-in panel ("getSubscribe"), the encrypted download and
//    its opening, the profile's index row, the document written beside the profile's file and
//    checked by the stand-in core ("config.validate"), the rename, the profile's row, the profile
//    made current, and the full setup the core manager runs for a new current profile
//    ("config.setup") until the core answered it;
//  - the floor: a GET of the same sealed subscription with the same HTTP client, then the
//    ordinary import of the same YAML from a file (the profiles page's "File" entry: the same
//    check by the core, the file and row stored, the profile made current) and the same full
//    setup until the core answered it.
// Both end with no profile current; the stand-in core runs in its own process, as in the
// application. After the sync's pass the debounced re-apply it asks for runs before anything is
// timed again. Its counter "ratio" is the sync's time over the floor's; the line after the
// table is its median, and the steps' times are counters of their own.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/generated_profile.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/database.h"
#include "korvel_app/manager/core_manager.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/xboard/data/xboard_database.h"
#include "korvel_app/xboard/services/container_profile_host.h"
#include "korvel_app/xboard/services/encrypted_subscription_service.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/profile_sync_port.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/xboard_sdk.h"

namespace panel_sync_bench {

using namespace korvel;
using namespace korvel::xboard;
using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::bench::await;
using Clock = std::chrono::steady_clock;

const QString kEmail = QStringLiteral("sync@example.org");

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "panel_sync_bench: %s\n", what.c_str());
  std::exit(1);
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The application's calls, passed on to the stand-in core, with the time the configuration
// methods took and the setups answered.
class TimedCore : public core::CoreHandlerInterface {
 public:
  explicit TimedCore(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    const auto start = Clock::now();
    core::CoreResult result = co_await _inner.invoke(method, std::move(arguments), timeout);
    seconds[method] += since(start);
    if (method == CoreMethod::configSetup) ++setups;
    co_return result;
  }
  std::map<CoreMethod, double> seconds;
  int setups = 0;

 private:
  core::CoreHandlerInterface& _inner;
};

// The 32-byte key the stand-in seals the subscription with and the client opens it with.
DocumentKey sealingKey() {
  DocumentKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 0x29);
  return key;
}

struct Rig {
  std::string document = bench::generatedProfile();
  core::testing::StandInCore standIn;
  std::shared_ptr<TimedCore> calls;
  QTemporaryDir databaseDir;
  std::unique_ptr<database::Database> profilesDb;
  common::Debouncer debouncer;
  common::Throttler throttler;
  providers::GlobalState state;
  std::unique_ptr<manager::CoreManager> manager;
  Subscription keepSettings;
  Subscription keepProfiles;

  outside::panel::PanelServer panel{outside::panel::PanelOptions{.recordRequests = false}};
  std::unique_ptr<panelkit::XBoardSDK> sdk = std::make_unique<panelkit::XBoardSDK>();
  std::shared_ptr<XboardServiceImpl> facade;
  ReleaseHttpClient release = createReleaseHttpClient(std::chrono::seconds(15));
  std::shared_ptr<EncryptedSubscriptionService> encrypted;
  std::shared_ptr<ContainerProfileHost> host;
  std::shared_ptr<XboardDatabase> index;
  std::shared_ptr<XboardSubscriptionService> service;
  std::string token;
  QUrl sealedUrl;

  // The sync's own steps, in seconds, summed over its passes.
  double subscribeUrlSeconds = 0;
  double downloadSeconds = 0;
  int syncPasses = 0;
  std::vector<std::string> banners;

  Rig() {
    standIn.open();
    standIn.start();
    standIn.init();
    calls = std::make_shared<TimedCore>(standIn.handler);
    const std::string file = databaseDir.filePath(QStringLiteral("database.sqlite")).toStdString();
    profilesDb = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));

    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
    environment->state = &state;
    environment->debouncer = &debouncer;
    environment->dataDir = [this] { return standIn.home.path(); };
    environment->pickFile = [this]() -> QCoro::Task<std::optional<providers::PickedFile>> {
      co_return providers::PickedFile{.name = "imported.yaml", .bytes = QByteArray::fromStdString(document)};
    };
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { banners.push_back(notice.message); });
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::databaseBindingProvider.overrideWithBuild(
             [this](container::Ref) { return providers::DatabaseBinding{.db = profilesDb.get()}; }),
         providers::coreHandlerProvider.overrideWithBuild(
             [handler = calls](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
               return environment;
             })}));
    keepSettings = container().listen(providers::configProvider, [](const models::Config&) {});
    keepProfiles = container().listen(providers::profilesProvider, [](const List<models::Profile>&) {});
    container().read(providers::initProvider.notifier())->setValue(true);
    // As in the application: a new current profile is set up in full on the core.
    manager = std::make_unique<manager::CoreManager>(container(), standIn.events, debouncer, throttler,
                                                     manager::CoreManager::Options{.state = &state});

    // The stand-in panel serves the account's configuration sealed; the account is signed in.
    const DocumentKey key = sealingKey();
    if (!panel.start()) fail("the stand-in panel cannot listen");
    panel.encryptedSubscriptions().setKey(QByteArray(reinterpret_cast<const char*>(key.data()), 32));
    panel.accounts().create(kEmail, QStringLiteral("correct horse"));
    panel.encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::active);
    panel.encryptedSubscriptions().setConfiguration(kEmail, QByteArray::fromStdString(document));
    await(sdk->initialize({.baseUrl = panel.url().toString().toStdString(),
                           .useMemoryStorage = true,
                           .allowLoopbackHttp = true}));
    token = panel.accounts().openSession(kEmail).toStdString();
    if (!await(sdk->saveTokenIfRevision(token, sdk->sessionRevision().revision))) fail("the session was not kept");
    facade = std::make_shared<XboardServiceImpl>(*sdk, XboardServiceOptions{});
    encrypted = std::make_shared<EncryptedSubscriptionService>(
        BootstrapDecryptor(key), EncryptedSubscriptionSettings{.client = release.client.get(), .allowLoopbackHttp = true});

    host = std::make_shared<ContainerProfileHost>(container(), nullptr);
    index = std::make_shared<XboardDatabase>([this] { return standIn.home.path().toStdString(); });
    SubscriptionSyncHooks hooks;
    hooks.revision = [] { return std::uint64_t(1); };
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
      std::vector<std::int64_t> ids;
      for (const auto& p : container().read(providers::profilesProvider)) ids.push_back(p.id);
      co_return ids;
    };
    service = XboardSubscriptionService::create(
        std::make_shared<TimedReader>(*this),
        [this](std::string url, http::CancelToken cancel, std::vector<BootstrapEndpoint> endpoints,
               bool split) -> QCoro::Task<EncryptedSubscriptionResult> {
          const auto start = Clock::now();
          EncryptedSubscriptionResult result =
              co_await encrypted->fetch(std::move(url), std::move(cancel), std::move(endpoints), split);
          downloadSeconds += since(start);
          co_return result;
        },
        std::make_shared<MarletProfileSyncPort>(host), index, [this] { return sdk->getToken(); }, std::move(hooks));

    const XbResult<std::string> subscribeUrl = await(facade->getSubscribeUrl());
    if (!subscribeUrl.isSuccess()) fail("no subscribe address");
    const auto sealed = buildEncryptedUrl(subscribeUrl.value(), std::nullopt);
    if (!sealed) fail("no encrypted address");
    sealedUrl = QUrl(QString::fromStdString(*sealed));
  }

  // The facade's subscription reads, timed.
  class TimedReader : public SubscriptionPanelReader {
   public:
    explicit TimedReader(Rig& rig) : _rig(rig) {}
    QCoro::Task<XbResult<std::string>> getSubscribeUrl() override {
      const auto start = Clock::now();
      XbResult<std::string> url = co_await _rig.facade->getSubscribeUrl();
      _rig.subscribeUrlSeconds += since(start);
      co_return url;
    }
    QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() override { return _rig.facade->getSubscription(); }

   private:
    Rig& _rig;
  };

  container::ProviderContainer& container() { return state.container(); }
  std::optional<std::int64_t> current() { return container().read(providers::currentProfileIdProvider); }

  // Turns the loop until the core has answered a setup more than `setups` with a profile current.
  void waitForSetup(int setups) {
    while (calls->setups <= setups || !current()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  // Turns the loop for `time`, for the work that was asked for later.
  static void turn(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }

  // The sync's pass, to its applied setup.
  void sync() {
    const int setups = calls->setups;
    if (await(service->sync(true)) != XbSyncOutcome::ok) fail("the sync did not succeed");
    waitForSetup(setups);
    ++syncPasses;
  }
  // Its debounced re-apply, then its profile and index row gone.
  void undoSync() {
    turn(std::chrono::duration_cast<std::chrono::milliseconds>(providers::SetupAction::kMinApplyDelay) + 500ms);
    const std::string owner = userIdHash(token);
    for (std::int64_t id : await(index->profileIdsFor(owner))) {
      await(container().read(providers::profilesActionProvider.notifier())->deleteProfile(id));
      await(index->deleteProfileIndex(id));
    }
    settle();
  }

  // The floor: the download of the same bytes, then the ordinary import of the document.
  // Answers the download's seconds.
  double downloadAndImport() {
    const int setups = calls->setups;
    const auto start = Clock::now();
    const http::HttpResponse response = await(release.client->get(sealedUrl, release.requestOptions()));
    const double downloaded = since(start);
    if (response.status != 200 || response.body.size() < qsizetype(document.size())) fail("the download failed");
    await(container().read(providers::profilesActionProvider.notifier())->addProfileFromFile());
    if (!current()) fail("the import made no profile current");
    waitForSetup(setups);
    return downloaded;
  }
  void undoImport() {
    for (const auto& profile : List<models::Profile>(container().read(providers::profilesProvider)))
      await(container().read(providers::profilesActionProvider.notifier())->deleteProfile(profile.id));
    settle();
  }
  // What the removal asked of the core has ended.
  void settle() {
    turn(300ms);
    if (current()) fail("a profile is still current");
    if (!banners.empty()) fail("a failure was shown: " + banners.front());
  }

  void close() {
    service->dispose();
    await(index->close());
    standIn.close();
  }
};

Rig& rig() {
  static Rig* instance = new Rig;
  return *instance;
}

void SyncAgainstImport(benchmark::State& state) {
  Rig& r = rig();
  r.calls->seconds.clear();
  r.subscribeUrlSeconds = r.downloadSeconds = 0;
  r.syncPasses = 0;
  double syncSeconds = 0, floorSeconds = 0;
  double syncValidate = 0, syncSetup = 0, floorDownload = 0, floorValidate = 0, floorSetup = 0;
  for (const CoreMethod method : {CoreMethod::configValidate, CoreMethod::configSetup}) r.calls->seconds[method] = 0;
  bool syncFirst = true;
  for (auto _ : state) {
    const auto timedSync = [&] {
      const std::map<CoreMethod, double> before = r.calls->seconds;
      const auto start = Clock::now();
      r.sync();
      syncSeconds += since(start);
      syncValidate += r.calls->seconds[CoreMethod::configValidate] - before.at(CoreMethod::configValidate);
      syncSetup += r.calls->seconds[CoreMethod::configSetup] - before.at(CoreMethod::configSetup);
      r.undoSync();
    };
    const auto timedFloor = [&] {
      const std::map<CoreMethod, double> before = r.calls->seconds;
      const auto start = Clock::now();
      const double downloaded = r.downloadAndImport();
      floorSeconds += since(start);
      floorDownload += downloaded;
      floorValidate += r.calls->seconds[CoreMethod::configValidate] - before.at(CoreMethod::configValidate);
      floorSetup += r.calls->seconds[CoreMethod::configSetup] - before.at(CoreMethod::configSetup);
      r.undoImport();
    };
    if (syncFirst) {
      timedSync();
      timedFloor();
    } else {
      timedFloor();
      timedSync();
    }
    syncFirst = !syncFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sync ms"] = syncSeconds * 1e3 / n;
  state.counters["floor ms"] = floorSeconds * 1e3 / n;
  // The steps of each road: the panel's reads, the core's check and its setup; the rest is the
  // client's own work (the file and row writes, the lists, the setup's build).
  state.counters["sync: url ms"] = r.subscribeUrlSeconds * 1e3 / n;
  state.counters["sync: download ms"] = r.downloadSeconds * 1e3 / n;
  state.counters["sync: validate ms"] = syncValidate * 1e3 / n;
  state.counters["sync: setup ms"] = syncSetup * 1e3 / n;
  state.counters["floor: download ms"] = floorDownload * 1e3 / n;
  state.counters["floor: validate ms"] = floorValidate * 1e3 / n;
  state.counters["floor: setup ms"] = floorSetup * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = syncSeconds / floorSeconds;
}

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KORVEL_BENCHMARK(SyncAgainstImport)->Iterations(2)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
  const int code = korvel::bench::runWithRatios(
      argc, argv,
      {{"a synced 30,000-rule subscription written and applied vs its download + the plain import (goal <= 1.3)",
        "SyncAgainstImport/iterations:2/real_time"}},
      [] {
        std::printf("subscription: %d proxies, %d rules, %zu bytes\n", korvel::bench::kProxies, korvel::bench::kRules,
                    rig().document.size());
      });
  rig().close();
  return code;
}

KORVEL_BENCH_ENTRY(panel_sync_bench, run);

}  // namespace panel_sync_bench
