// Changing the saved choice of one proxy group among many.
//
// 500 groups of 200 members each; every group's resolved selection and delay badge is
// watched, and so is the visible groups state (with timed-out members hidden). BM_ChangeOneSelection
// switches the choice of one group back and forth and lets the container settle: only what
// depends on that group may be recomputed. The counter "notified" is the number of watched
// providers that handed out a new value per change; "resolutions" the number of resolved
// selections among them. BM_RebuildGroupsView, the baseline, computes the whole groups view
// state from scratch (groups of the mode, every selection resolved, timed-out filter) as it
// would be without the dependency graph. Their ratio is printed after the runs.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "korvel_app/common/group_ordering.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/microtask.h"

namespace proxies_state_bench {

using namespace korvel;

constexpr int kGroups = 500;
constexpr int kMembers = 200;
constexpr int kChanged = kGroups / 2;

std::string groupName(int g) { return "group " + std::to_string(g); }
std::string memberName(int g, int m) { return "proxy " + std::to_string(g) + "/" + std::to_string(m); }

List<models::Group> makeGroups() {
  std::vector<models::Group> groups;
  for (int g = 0; g < kGroups; ++g) {
    std::vector<models::Proxy> members;
    for (int m = 0; m < kMembers; ++m) members.push_back(models::Proxy{.name = memberName(g, m), .type = "Vmess"});
    groups.push_back(models::Group{.type = models::GroupType::Selector, .all = List<models::Proxy>(std::move(members)),
                                   .now = memberName(g, 0), .hidden = false, .name = groupName(g)});
  }
  return List<models::Group>(std::move(groups));
}

models::DelayMap makeDelays(const std::string& url) {
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> entries;
  for (int g = 0; g < kGroups; ++g)
    for (int m = 0; m < kMembers; ++m) entries.emplace_back(memberName(g, m), m % 7 == 0 ? 0 : 100 + m);
  return models::DelayMap{{url, Map<std::string, std::optional<std::int64_t>>(std::move(entries))}};
}

std::map<std::string, double> gNanos;

void BM_ChangeOneSelection(benchmark::State& state) {
  container::ProviderContainer store({providers::profilesProvider.overrideWithBuild(
      [](container::Ref, providers::Profiles&) { return List<models::Profile>{models::Profile{.id = 1}}; })});
  store.read(providers::currentProfileIdProvider.notifier())->setValue(1);
  store.read(providers::proxiesStyleSettingProvider.notifier())->updateState([](auto s) {
    s.hideTimeoutProxies = true;
    return s;
  });
  const auto groups = makeGroups();
  store.read(providers::groupsProvider.notifier())->setValue(groups);
  store.read(providers::delayDataSourceProvider.notifier())
      ->setValue(makeDelays(store.read(providers::patchClashConfigProvider).testUrl));
  store.read(providers::sortNumProvider.notifier())->add();

  long long notified = 0;
  long long resolutions = 0;
  std::vector<Subscription> watching;
  watching.push_back(store.listen(providers::visibleGroupsStateProvider, [&](const auto&) { ++notified; }));
  for (int g = 0; g < kGroups; ++g) {
    watching.push_back(store.listen(providers::realSelectedProxyStateProvider(groupName(g)), [&](const auto&) {
      ++notified;
      ++resolutions;
    }));
    watching.push_back(store.listen(providers::delayProvider(providers::ProxyDelayKey{.proxyName = groupName(g)}),
                                    [&](const auto&) { ++notified; }));
  }
  async::drainMicrotasks();
  notified = 0;
  resolutions = 0;

  auto& profiles = *store.read(providers::profilesProvider.notifier());
  int flip = 0;
  for (auto _ : state) {
    auto list = store.read(providers::profilesProvider).toVector();
    list[0].selectedMap = models::SelectedMap{{groupName(kChanged), memberName(kChanged, 1 + (flip++ % 2))}};
    profiles.setState(List<models::Profile>(std::move(list)));
    async::drainMicrotasks();
  }
  state.counters["notified"] = benchmark::Counter(static_cast<double>(notified) / state.iterations());
  state.counters["resolutions"] = benchmark::Counter(static_cast<double>(resolutions) / state.iterations());
  if (resolutions != state.iterations()) state.SkipWithError("more than the changed group's resolution was renewed");
}

void BM_RebuildGroupsView(benchmark::State& state) {
  const auto groups = makeGroups();
  const std::string url = "https://test/";
  const auto delays = makeDelays(url);
  int flip = 0;
  for (auto _ : state) {
    const models::SelectedMap selected{{groupName(kChanged), memberName(kChanged, 1 + (flip++ % 2))}};
    const auto shown = providers::groupsOfMode(models::Mode::rule, groups);
    const models::GroupIndex index(groups);
    for (const auto& group : shown) benchmark::DoNotOptimize(models::resolveSelectedProxy(group.name, index, selected));
    benchmark::DoNotOptimize(common::hideTimedOutMembers(groups, url, delays, shown, selected));
  }
}

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) gNanos[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ChangeOneSelection)->Unit(benchmark::kMicrosecond);
  KORVEL_BENCHMARK(BM_RebuildGroupsView)->Unit(benchmark::kMicrosecond);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double change = gNanos["BM_ChangeOneSelection"];
  const double rebuild = gNanos["BM_RebuildGroupsView"];
  if (change > 0 && rebuild > 0) {
    std::printf("\none group's choice among %d groups of %d: %.1f us; whole groups view rebuilt: %.1f us (%.1fx)\n",
                kGroups, kMembers, change, rebuild, rebuild / change);
  }
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(proxies_state_bench, run);

}  // namespace proxies_state_bench
