// Opening the form kit's selection sheet: the sheet made, shown at 480 × 680 and laid out, with
// its current item in the middle revealed, for 5,000 choices against 50. Rows are built only as
// they come into view, so the large sheet should cost about what the small one does.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "platform/container/container.h"

namespace selection_sheet_bench {

using namespace korvel;
using Sheet = screens::form::SelectionSheet<QString>;

void BM_Open(benchmark::State& state) {
  const int count = int(state.range(0));
  // Four sections, the last the largest, as proxies under their groups are.
  std::vector<screens::form::SelectionSection<QString>> sections;
  int made = 0;
  for (int s = 0; s < 4; ++s) {
    screens::form::SelectionSection<QString> section{.title = QStringLiteral("Section %1").arg(s + 1), .items = {}, .subtitleOf = {}};
    const int n = s < 3 ? count / 10 : count - made;
    for (int i = 0; i < n; ++i) section.items.push_back(QStringLiteral("Proxy %1").arg(made + i));
    made += n;
    sections.push_back(std::move(section));
  }
  const QString current = QStringLiteral("Proxy %1").arg(count / 2);
  container::ProviderContainer container;
  brisel::BriselApp root(nullptr, nullptr);
  auto* home = new QWidget;
  root.setHome(home);
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(1000, 680);
  root.show();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  for (auto _ : state) {
    auto* sheet = new Sheet(container, {.title = QStringLiteral("Proxy"),
                                        .sections = sections,
                                        .labelOf = [](const QString& item) { return item; },
                                        .currentOf = [current](container::WidgetWatcher&) -> std::optional<QString> { return current; },
                                        .onSelected = {}});
    sheet->setParent(home);
    sheet->setGeometry(0, 0, 480, 680);
    sheet->show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    sheet->list()->layoutNow();
    benchmark::DoNotOptimize(sheet->list()->liveRowCount());
    delete sheet;
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_Open)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  brisel::FrameClock::instance().setReducedMotion(true);
  return korvel::bench::runWithRatios(argc, argv, {{"5,000 choices / 50", "BM_Open/5000", "BM_Open/50"}},
                                      [] { std::printf("target: opening 5,000 choices within 1.3x of 50\n"); });
}

KORVEL_BENCH_ENTRY(selection_sheet_bench, run);

}  // namespace selection_sheet_bench
