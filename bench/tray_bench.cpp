// The tray menu with many proxies: 50 groups of 60 proxies each, every proxy with a delay.
//
// BM_TrayMenu builds it as the application and the host do: the menu items from the tray
// state (each group's selection and the delays read from the container), their encoding for
// the channel, and the host's QMenu from the encoded maps. BM_DirectMenu, the baseline, builds
// the same QMenu (same rows, texts, check marks and submenus) straight from the groups and
// delays. The ratio is printed after the runs; the limit is 2.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "host/tray/tray_menu.h"
#include "korvel_app/providers/actions/tray.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/container/container.h"
#include "tray/tray.h"

namespace tray_bench {

using namespace korvel;

constexpr int kGroups = 50;
constexpr int kProxies = 60;

std::string groupName(int g) { return "Group " + std::to_string(g); }
std::string proxyName(int g, int p) { return "Proxy " + std::to_string(g) + "-" + std::to_string(p); }

List<models::Group> makeGroups() {
  std::vector<models::Group> groups;
  for (int g = 0; g < kGroups; ++g) {
    std::vector<models::Proxy> proxies;
    for (int p = 0; p < kProxies; ++p) proxies.push_back({.name = proxyName(g, p), .type = "Shadowsocks"});
    groups.push_back({.type = models::GroupType::Selector, .all = List<models::Proxy>(std::move(proxies)),
                      .now = proxyName(g, 3), .name = groupName(g)});
  }
  return List<models::Group>(std::move(groups));
}

providers::TrayDelays makeDelays() {
  std::vector<std::pair<std::string, Map<std::string, std::int64_t>>> groups;
  for (int g = 0; g < kGroups; ++g) {
    std::vector<std::pair<std::string, std::int64_t>> delays;
    for (int p = 0; p < kProxies; ++p) delays.emplace_back(proxyName(g, p), p % 9 == 0 ? -1 : 40 + p);
    groups.emplace_back(groupName(g), Map<std::string, std::int64_t>(std::move(delays)));
  }
  return providers::TrayDelays(std::move(groups));
}

struct Fixture {
  List<models::Group> groups = makeGroups();
  providers::TrayDelays delays = makeDelays();
  container::ProviderContainer store{
      {providers::profilesProvider.overrideWithBuild(
           [](container::Ref, providers::Profiles&) { return List<models::Profile>{models::Profile{.id = 1}}; }),
       providers::trayDelaysProvider.overrideWithBuild([this](container::Ref) { return delays; })}};
  models::TrayState state;

  Fixture() {
    store.read(providers::currentProfileIdProvider.notifier())->setValue(1);
    store.read(providers::groupsProvider.notifier())->setValue(groups);
    state = {.isStart = true, .groups = groups};
  }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

void BM_TrayMenu(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    tray::TraySpec spec{.icon = providers::AppTray::icon(f.state),
                              .toolTip = "Vornix",
                              .menu = providers::AppTray::buildMenu(f.store, f.state)};
    const tray::EncodedTray encoded = tray::TrayCodec::encode(std::move(spec));
    vornix::TrayMenu menu(encoded.menu, [](std::int64_t) {});
    benchmark::DoNotOptimize(menu.actions().size());
  }
}

// The same rows, made directly.
void BM_DirectMenu(benchmark::State& state) {
  Fixture& f = fixture();
  const auto row = [](QMenu& menu, const QString& text, bool checkable, bool checked) {
    auto* action = new QAction(text, &menu);
    if (checkable) {
      action->setCheckable(true);
      action->setChecked(checked);
    }
    QObject::connect(action, &QAction::triggered, &menu, [] {});
    menu.addAction(action);
  };
  const auto separator = [](QMenu& menu) {
    auto* action = new QAction(&menu);
    action->setSeparator(true);
    menu.addAction(action);
  };
  for (auto _ : state) {
    QMenu menu;
    row(menu, QStringLiteral("Show"), false, false);
    row(menu, QStringLiteral("Stop"), true, false);
    row(menu, QStringLiteral("Speed statistics"), true, false);
    row(menu, QStringLiteral("Monochrome icon"), true, false);
    separator(menu);
    for (const char* mode : {"Rule", "Global", "Direct"}) row(menu, QString::fromLatin1(mode), true, false);
    separator(menu);
    for (const models::Group& group : f.groups) {
      const auto* delays = f.delays.find(group.name);
      auto* action = new QAction(QString::fromStdString(group.name), &menu);
      auto* submenu = new QMenu(&menu);
      for (const models::Proxy& proxy : group.all) {
        const std::int64_t* delay = delays ? delays->find(proxy.name) : nullptr;
        QString text = QString::fromStdString(proxy.name);
        if (delay) text += QLatin1Char('\t') + (*delay == -1 ? QStringLiteral("Timeout") : QString::number(*delay));
        row(*submenu, text, true, proxy.name == group.now);
      }
      action->setMenu(submenu);
      menu.addAction(action);
    }
    row(menu, QStringLiteral("Test all delays"), false, false);
    separator(menu);
    row(menu, QStringLiteral("TUN"), true, false);
    row(menu, QStringLiteral("System proxy"), true, false);
    separator(menu);
    row(menu, QStringLiteral("Auto launch"), true, false);
    row(menu, QStringLiteral("Copy environment variables"), false, false);
    separator(menu);
    row(menu, QStringLiteral("Exit"), false, false);
    benchmark::DoNotOptimize(menu.actions().size());
  }
}

int run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KORVEL_BENCHMARK(BM_TrayMenu)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_DirectMenu)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"tray menu / direct QMenu", "BM_TrayMenu", "BM_DirectMenu"}}, [] {
    std::printf("%d groups of %d proxies (limit: 2)\n", kGroups, kProxies);
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(tray_bench, run);

}  // namespace tray_bench
