// The rules page of a custom profile in the page window: one scroll frame (layout and paint)
// with 30,000 rules against the same frame with 300, which already scroll, timed in turn, each
// stepping across its whole list. The rows have one fixed extent and the list builds only
// those near the view as they come into view, each checked against the profile's data as it
// is built, so a frame should cost about the same in both.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/list_editor_scroll.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/screens/custom/rules/custom_rules_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace custom_rules_scroll_bench {

using namespace korvel;

// Rules of several types to the profile's groups and the built-in policies; every tenth sends
// traffic to a group that does not exist (a flagged row).
void seed(screens::entry::ScreensFixture& fixture, std::size_t count) {
  screens::entry::seedEntryPage(fixture, screens::entry::EntryPage::customRules);
  static const char* const kShapes[] = {"DOMAIN-SUFFIX,site%d.example.com,Proxies",
                                        "DOMAIN-KEYWORD,ads%d,REJECT",
                                        "IP-CIDR,10.%d.0.0/16,DIRECT,no-resolve",
                                        "DST-PORT,%d,Streaming",
                                        "PROCESS-NAME,app%d,Proxies",
                                        "GEOSITE,list%d,DIRECT",
                                        "DOMAIN,host%d.example.net,Streaming",
                                        "GEOIP,C%d,DIRECT",
                                        "SRC-PORT,%d,PASS",
                                        "DOMAIN,old%d.example.org,Gone"};
  std::vector<models::Rule> rules;
  rules.reserve(count);
  char line[128];
  for (int i = 0; i < int(count); ++i) {
    std::snprintf(line, sizeof line, kShapes[i % 10], i % 250);
    rules.push_back(models::Rule::parse(line, 100'000 + i));
  }
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& batch) {
    db.rulesDao().replaceProfileRules(screens::entry::kCustomRulesEntryProfile, batch, List<models::Rule>(rules));
  }));
}

using Scroll = bench::ListEditorScroll<screens::custom::CustomRulesView>;

int run(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  // Made on the first run and kept, so that each repetition scrolls on from where the last stopped.
  std::unique_ptr<Scroll> longer, shorter;
  bench::repeated(benchmark::RegisterBenchmark("BM_ScrollFrame30000Against300", [&](benchmark::State& state) {
    if (!longer) {
      longer = std::make_unique<Scroll>(screens::entry::EntryPage::customRules, 30000, seed);
      shorter = std::make_unique<Scroll>(screens::entry::EntryPage::customRules, 300, seed);
    }
    bench::runListEditorScrollFrames(state, *longer, *shorter);
  }))->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv, {{"scroll frame, 30,000 custom rules / 300, timed in turn", "BM_ScrollFrame30000Against300"}},
      [] { std::printf("target: a scroll frame of 30,000 custom rules within 1.3x of 300\n"); });
}

KORVEL_BENCH_ENTRY(custom_rules_scroll_bench, run);

}  // namespace custom_rules_scroll_bench
