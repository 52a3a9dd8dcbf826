// The rules page of a custom profile in the page window: one scroll frame (layout and paint)
// with 30,000 rules against the same frame with 300, which already scroll. The rows have one
// fixed extent and the list builds only those near the view, each checked against the
// profile's data as it is built, so a frame should cost about the same in both.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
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
void seed(screens::entry::ScreensFixture& fixture, int count) {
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
  rules.reserve(std::size_t(count));
  char line[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, kShapes[i % 10], i % 250);
    rules.push_back(models::Rule::parse(line, 100'000 + i));
  }
  database::Database& db = fixture.database();
  korvel::testing::runUntilComplete(db.batch([&](database::Batch& batch) {
    db.rulesDao().replaceProfileRules(screens::entry::kCustomRulesEntryProfile, batch, List<models::Rule>(rules));
  }));
}

void BM_ScrollFrame(benchmark::State& state) {
  const int count = int(state.range(0));
  screens::entry::ScreensFixture fixture;
  seed(fixture, count);
  bench::runListEditorScrollFrames<screens::custom::CustomRulesView>(
      state, fixture, screens::entry::EntryPage::customRules, std::size_t(count));
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ScrollFrame)->Arg(300)->Arg(30000)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(
      argc, argv, {{"scroll frame, 30,000 custom rules / 300", "BM_ScrollFrame/30000", "BM_ScrollFrame/300"}},
      [] { std::printf("target: a scroll frame of 30,000 custom rules within 1.3x of 300\n"); });
}

KORVEL_BENCH_ENTRY(custom_rules_scroll_bench, run);

}  // namespace custom_rules_scroll_bench
