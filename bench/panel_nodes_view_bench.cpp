// The panel's nodes adapter over 300 groups of 1,000 nodes against the proxies view state's own
// build of the same groups.
//
// NodesViewAndRouteVsViewState holds one container with the groups, each group's first member
// the next group and the user's selections following that chain. In turn, it changes one
// group's reported member (so that every derived value is built again) and then either reads
// the proxies view state alone (the floor) or reads the adapter's nodes view and the line in use
// (which builds the view state and adds the panel's summaries and the walk over the chain). Its
// counter "ratio" is the second over the first; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"
#include "platform/container/container.h"

namespace panel_nodes_view_bench {

using namespace korvel;

constexpr int kGroups = 300;
constexpr int kNodes = 1000;

List<models::Group> makeGroups(int turn) {
  std::vector<models::Group> groups;
  groups.reserve(kGroups);
  for (int g = 0; g < kGroups; ++g) {
    models::Group group;
    group.name = "G" + std::to_string(g);
    group.hidden = false;
    std::vector<models::Proxy> members;
    members.reserve(kNodes);
    if (g + 1 < kGroups) members.push_back(models::Proxy{.name = "G" + std::to_string(g + 1), .type = "Selector"});
    for (int n = int(members.size()); n < kNodes; ++n)
      members.push_back(models::Proxy{.name = "n" + std::to_string(g) + "_" + std::to_string(n), .type = "Shadowsocks"});
    group.all = List<models::Proxy>(std::move(members));
    // The changing report that makes each turn build again.
    if (g == 0) group.now = "n0_" + std::to_string(1 + turn % 2);
    groups.push_back(std::move(group));
  }
  return List<models::Group>(std::move(groups));
}

models::SelectedMap chainSelections() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int g = 0; g + 1 < kGroups; ++g) entries.emplace_back("G" + std::to_string(g), "G" + std::to_string(g + 1));
  return models::SelectedMap(std::move(entries));
}

void NodesViewAndRouteVsViewState(benchmark::State& state) {
  const List<models::Group> turns[2] = {makeGroups(0), makeGroups(1)};
  const models::SelectedMap selected = chainSelections();
  container::ProviderContainer container(
      {providers::selectedMapProvider.overrideWithBuild([selected](container::Ref) { return selected; })});
  // Kept alive between the turns, as the screens keep them.
  const Subscription keep = container.listen(providers::proxiesTabStateProvider, [](const models::ProxiesTabState&) {});
  xboard::detail::ContainerReader reader{container};
  int turn = 0;
  std::size_t seen = 0;
  const auto change = [&] { container.read(providers::groupsProvider.notifier())->setState(turns[++turn % 2]); };
  const auto [adapterSeconds, viewSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        change();
        const xboard::XbNodesView view = xboard::XbNodesAdapter::nodesView(reader);
        const xboard::XbCurrentRoute route = xboard::XbNodesAdapter::currentRoute(reader);
        seen += view.groups.size() + (route.node ? 1 : 0);
      },
      [&] {
        change();
        seen += container.read(providers::proxiesTabStateProvider).groups.size();
      });
  benchmark::DoNotOptimize(seen);
  const double n = static_cast<double>(state.iterations());
  state.counters["adapter ms"] = adapterSeconds * 1e3 / n;
  state.counters["floor ms"] = viewSeconds * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = adapterSeconds / viewSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(NodesViewAndRouteVsViewState))->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"nodes view and line in use vs the proxies view state's build, 300 x 1000 (goal <= 1.5)",
        "NodesViewAndRouteVsViewState/real_time"}},
      [] { std::printf("groups: %d of %d nodes, selections chained through all of them\n", kGroups, kNodes); });
}

KORVEL_BENCH_ENTRY(panel_nodes_view_bench, run);

}  // namespace panel_nodes_view_bench
