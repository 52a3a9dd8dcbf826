// A preference write of the application while the catalog copies are stored, against the same
// write with none stored.
//
// PreferenceWriteWithSnapshotsVsNone prepares two data directories, each with the application's
// preferences document holding a configuration. In the first, the display snapshot store beside it
// also holds thirty-two copies of 512 KiB, as many and as large as it keeps. In turn, it times one
// ordinary setting change (the configuration saved with one field changed, written to disk before
// the call returns) in each. Its counter "ratio" is the first over the second; the line after the
// table is its median.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "platform/records/json.h"

namespace display_snapshot_bench {

using namespace korvel;

// A data directory with its preferences, and with the copies when asked.
struct DataDir {
  explicit DataDir(bool withSnapshots) : preferences(common::Preferences::openerAt(dir.filePath("preferences.json"))) {
    if (!withSnapshots) return;
    const xboard::DisplaySnapshotStore store(QDir(dir.path()).filePath("display_snapshots"));
    store.open();
    const std::string frame = "[0,[[1,\"\",0,false]]]";
    const std::string title(xboard::kDisplaySnapshotMaxBytes - frame.size(), 'a');
    const std::string text = "[0,[[1,\"" + title + "\",0,false]]]";
    for (std::size_t i = 0; i < xboard::kDisplaySnapshotMaxKeys; ++i) {
      const std::string account = models::sha256Hex("account " + std::to_string(i));
      store.write(std::string(xboard::kDisplaySnapshotPrefix) + account + "_" + models::sha256Hex("panel") + "_article_" +
                      std::to_string(i),
                  text);
    }
  }

  void changeSetting(int value) {
    Json config = {{"appSetting", {{"locale", "zh_CN"}, {"autoLaunch", false}, {"silentLaunch", false}}},
                   {"themeProps", {{"primaryColor", 4280391411}, {"themeMode", "system"}}},
                   {"networkProps", {{"systemProxy", true}, {"bypassDomain", {"localhost", "*.local", "127.0.0.1"}}}},
                   {"proxiesStyle", {{"cardType", "expand"}, {"sortType", value % 3}}}};
    if (!preferences.saveConfig(config)) std::fprintf(stderr, "preference write failed\n");
  }

  QTemporaryDir dir;
  common::Preferences preferences;
};

void PreferenceWriteWithSnapshotsVsNone(benchmark::State& state) {
  DataDir stored(true);
  DataDir bare(false);
  int value = 0;
  const auto [storedSeconds, bareSeconds] = korvel::bench::timeInTurn(
      state, [&] { stored.changeSetting(++value); }, [&] { bare.changeSetting(value); });
  const double n = static_cast<double>(state.iterations());
  state.counters["with copies us"] = storedSeconds * 1e6 / n;
  state.counters["floor us"] = bareSeconds * 1e6 / n;
  state.counters[korvel::bench::kRatioCounter] = storedSeconds / bareSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(PreferenceWriteWithSnapshotsVsNone))->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a preference write with 32 display copies of 512 KiB stored vs none (goal <= 1.2)",
        "PreferenceWriteWithSnapshotsVsNone/real_time"}},
      [] {
        std::printf("display copies: %zu of %zu bytes, in their own store\n", xboard::kDisplaySnapshotMaxKeys,
                    xboard::kDisplaySnapshotMaxBytes);
      });
}

KORVEL_BENCH_ENTRY(display_snapshot_bench, run);

}  // namespace display_snapshot_bench
