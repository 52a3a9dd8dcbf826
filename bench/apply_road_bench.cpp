// The whole application of a large custom profile (3,000 custom proxies, 30,000 rules, 22
// groups, all database rows) to the stand-in core, against the sum of its parts measured in
// the same run.
//
// WholeApply is `SetupAction::applyProfile` with force: the setup state read from the
// database, the configuration build, the write of config.yaml, "config.setup" on the
// stand-in core (which reads and checks the file), and the reload of the groups
// ("proxy.list") and providers that follows every setup. The parts, each alone:
//   SetupStateRead  the setup state of the profile, read from the database;
//   Generator       the generator's working map from the build's input;
//   YamlWrite       that map written as YAML, and its MD5;
//   FileWrite       the text written to config.yaml (atomically);
//   ConfigSetup     "config.setup" of that file on the stand-in core;
//   Reload          the groups and providers reloaded from the core.
// After the table the whole apply is given as a ratio of the sum of the first five parts, and
// of all six.
//
// OverrideChange is a change of a general override entry as the general page makes it, with
// the same profile current: "Unified delay" added or removed for all profiles through its
// target, heard by the configuration's roads (their actions do nothing here), and the
// "config.update" that carries it. ConfigUpdate is that "config.update" alone; the change is
// given as a ratio of it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/core_client_handler.h"
#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/task.h"
#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/core/desktop/rpc_client.h"
#include "korvel_app/core/desktop/transport.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/actions/setup_build.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/override_entries.h"
#include "korvel_app/providers/override_target.h"
#include "korvel_app/providers/profile_state.h"
#include "platform/records/json.h"

namespace apply_road_bench {

using namespace korvel;
using namespace korvel::providers;
using korvel::bench::await;
using korvel::bench::ClientHandler;

constexpr int kProxies = 3'000;
constexpr int kRules = 30'000;
constexpr int kRegions = 20;
constexpr std::int64_t kProfileId = 1;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "apply_road_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string proxyName(int i) { return "节点 " + std::to_string(i) + " | HK"; }
std::string regionName(int g) { return "Region " + std::to_string(g); }

List<models::CustomProxy> customProxies() {
  std::vector<models::CustomProxy> proxies;
  for (int i = 0; i < kProxies; ++i) {
    const Json definition{{"name", proxyName(i)},
                          {"type", "ss"},
                          {"server", "s" + std::to_string(i) + ".example.test"},
                          {"port", 8000 + i % 1000},
                          {"cipher", "aes-128-gcm"},
                          {"password", "p@ss: " + std::to_string(i)},
                          {"udp", true}};
    proxies.push_back(models::CustomProxy{
        .id = 1000 + i, .definition = records::decodeValue<Map<std::string, AnyValue>>(definition)});
  }
  return proxies;
}

// "Proxy" chooses among "Auto", DIRECT and the regions; "Auto" tests every tenth proxy; each
// proxy is in one region.
List<models::ProxyGroup> groups() {
  std::vector<std::string> top{"Auto", "DIRECT"};
  for (int g = 0; g < kRegions; ++g) top.push_back(regionName(g));
  std::vector<std::string> sampled;
  for (int i = 0; i < kProxies; i += 10) sampled.push_back(proxyName(i));
  std::vector<models::ProxyGroup> result{
      models::ProxyGroup{.profileId = kProfileId, .id = 1, .name = "Proxy", .proxies = List<std::string>(top)},
      models::ProxyGroup{.profileId = kProfileId,
                         .id = 2,
                         .name = "Auto",
                         .type = models::GroupType::URLTest,
                         .proxies = List<std::string>(sampled),
                         .interval = 300,
                         .url = std::string("https://www.gstatic.com/generate_204")}};
  for (int g = 0; g < kRegions; ++g) {
    std::vector<std::string> members;
    for (int i = g; i < kProxies; i += kRegions) members.push_back(proxyName(i));
    result.push_back(models::ProxyGroup{
        .profileId = kProfileId, .id = 10 + g, .name = regionName(g), .proxies = List<std::string>(members)});
  }
  return result;
}

List<models::Rule> rules() {
  using models::RuleAction;
  std::vector<models::Rule> result;
  const auto add = [&](RuleAction action, std::optional<std::string> content, std::string target, bool noResolve) {
    result.push_back(models::Rule{.id = 100'000 + static_cast<std::int64_t>(result.size()),
                                  .profileId = kProfileId,
                                  .ruleAction = action,
                                  .content = std::move(content),
                                  .ruleTarget = std::move(target),
                                  .noResolve = noResolve});
  };
  for (int i = 0; i < kRules - 1; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: add(RuleAction::DOMAIN_SUFFIX, "site" + n + ".test", "Proxy", false); break;
      case 1: add(RuleAction::DOMAIN, "api" + n + ".example.test", "DIRECT", false); break;
      case 2: add(RuleAction::IP_CIDR, "10." + std::to_string(i % 256) + ".0.0/16", "DIRECT", true); break;
      case 3: add(RuleAction::DOMAIN_KEYWORD, "kw" + n, regionName(i % kRegions), false); break;
      default: add(RuleAction::GEOIP, "CN", "DIRECT", false);
    }
  }
  add(RuleAction::MATCH, std::nullopt, "Proxy", false);
  return result;
}

// The data directory with the database and the stand-in core's home in it, the application's
// container over both, and the build's input and output taken from one real build.
struct Road {
  QTemporaryDir dir;
  QString dataDir = dir.path();
  std::string configFile = QDir(dataDir).filePath(QStringLiteral("config.yaml")).toStdString();
  std::unique_ptr<database::Database> db;
  core::DesktopCoreTransportBinding binding{
      std::make_shared<core::IpcCoreTransport>(QDir(dataDir).filePath(QStringLiteral("core.sock")).toStdString())};
  core::CoreEventManager events;
  core::CoreRpcClient client{
      binding, core::CoreRpcClient::Options{.events = &events, .spillDirectory = [this] {
                                              return std::optional(QDir(dataDir).filePath(QStringLiteral("responses")));
                                            }}};
  std::shared_ptr<ClientHandler> handler = std::make_shared<ClientHandler>(client);
  QProcess process;
  std::vector<std::string> failures;
  GlobalState state;
  Subscription keepSettings;
  common::Debouncer debouncer;
  std::unique_ptr<CoreConfigRoads> roads;

  models::MakeRealProfileState input;  // what the build hands the generator
  Json config;                         // the generator's working map
  std::string yaml;

  Road() {
    if (!dir.isValid()) fail("no temporary directory");
    const std::string file = QDir(dataDir).filePath(QStringLiteral("database.sqlite")).toStdString();
    db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));
    startCore();
    fillDatabase();

    korvel::bench::seatAppContainer(state, dataDir, db.get(), handler, failures);
    keepSettings = container().listen(configProvider, [](const models::Config&) {});
    roads = std::make_unique<CoreConfigRoads>(
        container(), debouncer,
        CoreConfigRoads::Actions{.updateConfig = []() -> QCoro::Task<> { co_return; }, .applyProfileDebounce = [] {}});
    while (container().read(profilesProvider).empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    container().read(currentProfileIdProvider.notifier())->setValue(kProfileId);

    captureBuildInput();
    config = common::detail::buildRealConfig(input);
    yaml = common::encodeYaml(config);
  }

  ~Road() {
    roads.reset();
    keepSettings.cancel();
    await(client.close());
    process.kill();
    process.waitForFinished(10'000);
    await(binding.close());
    await(db->close());
  }

  container::ProviderContainer& container() { return state.container(); }

  void startCore() {
    await(binding.listen());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(KORVEL_CORE_EXECUTABLE), {QDir(dataDir).filePath(QStringLiteral("core.sock"))});
    if (!process.waitForStarted(10'000)) fail("the stand-in core did not start");
    binding.expectPeer(static_cast<std::uint32_t>(process.processId()));
    await(binding.waitForConnection(std::chrono::seconds(10)));
    await(handler->init(models::InitParams{.homeDir = dataDir.toStdString(), .version = 12}));
  }

  void fillDatabase() {
    models::Profile profile;
    profile.id = kProfileId;
    profile.type = models::ProfileType::custom;
    profile.label = "Large";
    await(db->insertOnConflictUpdate(db->profiles(), database::toCompanion(profile)));
    const auto proxies = customProxies();
    const auto groupRows = groups();
    const auto ruleRows = rules();
    await(db->batch([&](database::Batch& b) {
      db->customProxiesDao().putAll(b, proxies);
      db->proxyGroupsDao().putAll(b, groupRows);
      db->rulesDao().putAll(b, ruleRows, {});
    }));
  }

  // One build as the setup action runs it, with the generator's input kept.
  void captureBuildInput() {
    const models::SetupState setupState = await(readSetupState(container(), kProfileId));
    SetupBuildEnvironment env = setupBuildEnvironment(container(), state.packageInfo(), dataDir.toStdString());
    env.makeRealProfileTask = [this](models::MakeRealProfileState given) -> QCoro::Task<SetupBuild> {
      input = std::move(given);
      co_return SetupBuild{};
    };
    const models::PatchClashConfig patch = container().read(patchClashConfigProvider);
    await(buildRealProfile(std::move(env), patch, setupState));
  }
};

std::unique_ptr<Road> made;

Road& road() {
  if (!made) made = std::make_unique<Road>();
  return *made;
}

void WholeApply(benchmark::State& state) {
  Road& r = road();
  auto setup = r.container().read(setupActionProvider.notifier());
  for (auto _ : state) {
    if (!await(setup->applyProfile({.force = true, .silence = true}))) {
      state.SkipWithError(("the application failed: " + (r.failures.empty() ? "" : r.failures.back())).c_str());
      return;
    }
  }
  state.counters["groups"] = static_cast<double>(r.container().read(groupsProvider).size());
}

void SetupStateRead(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) benchmark::DoNotOptimize(await(readSetupState(r.container(), kProfileId)));
}

void Generator(benchmark::State& state) {
  const Road& r = road();
  for (auto _ : state) benchmark::DoNotOptimize(common::detail::buildRealConfig(r.input));
}

void YamlWrite(benchmark::State& state) {
  const Road& r = road();
  for (auto _ : state) {
    std::string text = common::encodeYaml(r.config);
    benchmark::DoNotOptimize(models::md5Hex(text));
  }
  state.counters["bytes"] = static_cast<double>(r.yaml.size());
}

void FileWrite(benchmark::State& state) {
  const Road& r = road();
  for (auto _ : state) await(common::writeFileAtomically(r.configFile, r.yaml));
}

void ConfigSetup(benchmark::State& state) {
  Road& r = road();
  await(common::writeFileAtomically(r.configFile, r.yaml));
  const models::SetupParams params = r.container().read(setupActionProvider.notifier())->buildSetupParams();
  for (auto _ : state) await(r.handler->setup(params));
}

void Reload(benchmark::State& state) {
  Road& r = road();
  auto proxies = r.container().read(proxiesActionProvider.notifier());
  auto providers = r.container().read(providersProvider.notifier());
  for (auto _ : state) {
    await(proxies->updateGroups());
    await(providers->loadFromCore());
  }
}

void OverrideChange(benchmark::State& state) {
  using models::GeneralOverrideKey;
  using models::PatchClashConfig;
  Road& r = road();
  auto setup = r.container().read(setupActionProvider.notifier());
  const auto target = generalOverrideTarget();
  const PatchClashConfig defaults;
  const OverrideCopyDefault<GeneralOverrideKey, PatchClashConfig> copyDefault =
      [](GeneralOverrideKey, const PatchClashConfig& model, const PatchClashConfig& from) {
        return model.with(&PatchClashConfig::unifiedDelay, from.unifiedDelay);
      };
  for (auto _ : state) {
    updateOverrideTarget<GeneralOverrideKey, PatchClashConfig>(
        r.container(), *target, [&](const OverrideEntryState<GeneralOverrideKey, PatchClashConfig>& entries) {
          return entries.keys.contains(GeneralOverrideKey::unifiedDelay)
                     ? removeOverrideKeys(entries, Set<GeneralOverrideKey>{GeneralOverrideKey::unifiedDelay},
                                          copyDefault, defaults)
                     : addOverrideKey(entries, GeneralOverrideKey::unifiedDelay, copyDefault, defaults);
        });
    await(setup->updateConfig());
  }
  if (!r.failures.empty()) state.SkipWithError(("a failure was shown: " + r.failures.back()).c_str());
}

void ConfigUpdate(benchmark::State& state) {
  Road& r = road();
  auto setup = r.container().read(setupActionProvider.notifier());
  for (auto _ : state) await(setup->updateConfig());
}

// The whole apply against the sum of its parts; nothing when a benchmark was filtered out.
void report(const korvel::bench::RatioReporter& reporter) {
  // Every benchmark is timed in real time, which its name carries.
  const auto median = [&reporter](const std::string& name) { return reporter.median(name + "/real_time"); };
  const auto change = median("OverrideChange");
  const auto update = median("ConfigUpdate");
  if (change && update) {
    std::printf("override change with its config.update %.3f ms; config.update alone %.3f ms: ratio %.2f\n",
                *change * 1e3, *update * 1e3, *change / *update);
  }
  double sum = 0;
  for (const char* part : {"SetupStateRead", "Generator", "YamlWrite", "FileWrite", "ConfigSetup"}) {
    const auto time = median(part);
    if (!time) return;
    sum += *time;
  }
  const auto whole = median("WholeApply");
  const auto reload = median("Reload");
  if (!whole) return;
  std::printf("profile: %d custom proxies, %d rules, %d groups; config.yaml of %zu bytes\n", kProxies, kRules,
              kRegions + 2, road().yaml.size());
  std::printf("whole apply %.1f ms; sum of state read, generator, YAML, file write and config.setup %.1f ms: "
              "ratio %.2f\n",
              *whole * 1e3, sum * 1e3, *whole / sum);
  if (reload) {
    std::printf("with the reload of groups and providers (%.1f ms) the parts sum to %.1f ms: ratio %.2f\n",
                *reload * 1e3, (sum + *reload) * 1e3, *whole / (sum + *reload));
  }
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(WholeApply)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(SetupStateRead)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(Generator)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(YamlWrite)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(FileWrite)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(ConfigSetup)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(Reload)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(OverrideChange)->Unit(benchmark::kMillisecond)->UseRealTime());
  korvel::bench::repeated(KORVEL_BENCHMARK(ConfigUpdate)->Unit(benchmark::kMillisecond)->UseRealTime());
  QCoreApplication app(argc, argv);
  if (!korvel::bench::loadNativeLibrary()) return 1;
  benchmark::Initialize(&argc, argv);
  korvel::bench::RatioReporter reporter({}, {});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  report(reporter);
  made.reset();  // ends the core process and removes the data directory
  return 0;
}

KORVEL_BENCH_ENTRY(apply_road_bench, run);

}  // namespace apply_road_bench
