// The custom proxies page in the page window: one scroll frame (layout and paint) with 5,000
// custom proxies against the same frame with 50, which already scroll, timed in turn, each
// stepping across its whole list. The list builds only the rows near the view at their fixed
// extent, as they come into view, so a frame should cost about the same in both.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/list_editor_scroll.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/screens/custom/custom_proxies/custom_proxies_view.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace custom_proxies_scroll_bench {

using namespace korvel;

// Proxies of a few protocols, every tenth sharing its name with the one before (flagged rows).
void seed(screens::entry::ScreensFixture& fixture, std::size_t count) {
  static const char* const kTypes[] = {"ss", "vmess", "vless", "trojan", "hysteria2", "socks5"};
  std::vector<models::CustomProxy> proxies;
  proxies.reserve(count);
  for (int i = 0; i < int(count); ++i) {
    const std::string name = "Node " + std::to_string(i % 10 == 9 ? i - 1 : i);
    const Json definition = {
        {"name", name}, {"type", kTypes[i % 6]}, {"server", "n" + std::to_string(i) + ".example.net"}, {"port", 443}};
    proxies.push_back(models::CustomProxy{.id = 10'000 + i, .definition = screens::custom::definitionOf(definition)});
  }
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.batch(
      [&](database::Batch& batch) { db.customProxiesDao().putAll(batch, List<models::CustomProxy>(proxies)); }));
  fixture.core().answer(core::CoreMethod::proxyValidate, "[]");
}

using Scroll = bench::ListEditorScroll<screens::custom::CustomProxiesView>;

int run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  // Made on the first run and kept, so that each repetition scrolls on from where the last stopped.
  std::unique_ptr<Scroll> longer, shorter;
  bench::repeated(benchmark::RegisterBenchmark("BM_ScrollFrame5000Against50", [&](benchmark::State& state) {
    if (!longer) {
      longer = std::make_unique<Scroll>(screens::entry::EntryPage::customProxies, 5000, seed);
      shorter = std::make_unique<Scroll>(screens::entry::EntryPage::customProxies, 50, seed);
    }
    bench::runListEditorScrollFrames(state, *longer, *shorter);
  }))->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"scroll frame, 5,000 custom proxies / 50, timed in turn", "BM_ScrollFrame5000Against50"}},
      [] { std::printf("target: a scroll frame of 5,000 custom proxies within 1.3x of 50\n"); });
}

KORVEL_BENCH_ENTRY(custom_proxies_scroll_bench, run);

}  // namespace custom_proxies_scroll_bench
