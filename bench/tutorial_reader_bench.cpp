// The tutorial reader: a 1 MiB article against a 10 KB one, per kilobyte.
//
// ReaderPerKb makes, in turn, each article's reader document (buildTutorialReaderDocument, light)
// and draws it in the fallback reader 560 wide: the reader made, sized and shown, what the event
// loop queued delivered, and its first 900 px rendered once to an image, as the detail page shows
// them. The articles are operator HTML in sections of about 1 KB (headings, paragraphs, a list, a
// link, inline styles, a copy button and a jump). Its counter "ratio" is the 1 MiB article's time
// per kilobyte over the 10 KB article's; the line after the table is its median.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QUrl>

#include <cstdio>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/widgets/tutorial_html_fallback.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace tutorial_reader_bench {

using namespace korvel::xboard;

constexpr int kLargeKb = 1024;
constexpr int kSmallKb = 10;
constexpr int kWidth = 560;
constexpr int kViewport = 900;

// One section of an article, about 1 KB.
QString section(int n) {
  return QStringLiteral(
             "<h3>第 %1 步：导入订阅</h3><p style=\"color:#333\">打开客户端，点击右上角的 <strong>+</strong>，"
             "选择<em>从剪贴板导入</em>。如果没有反应，请先复制订阅地址：</p>"
             "<p><button onclick=\"copy('https://sub.panel.example/s/%1\\n')\">复制订阅地址</button> "
             "<button onclick=\"jump(%1)\">查看上一步</button></p>"
             "<ul><li>订阅会在登录后自动同步</li><li>节点列表每天更新一次</li><li>遇到问题请联系客服</li></ul>"
             "<p>更多说明见 <a href=\"/docs/%1\">帮助文档</a>。Lorem ipsum dolor sit amet, consectetur "
             "adipiscing elit, sed do eiusmod tempor incididunt ut labore.</p>")
      .arg(n);
}

QString article(int kilobytes) {
  QString html;
  for (qsizetype n = 0, bytes = 0; bytes < kilobytes * 1024; ++n) {
    const QString next = section(int(n));
    bytes += next.toUtf8().size();
    html += next;
  }
  return html;
}

void read(QWidget& page, const QString& html, const QUrl& base) {
  const QString document = html::buildTutorialReaderDocument(html, false, base);
  auto* reader = new TutorialHtmlFallback(document, base.toString(), [](const QString&) {}, &page);
  reader->setGeometry(0, 0, kWidth, kViewport);
  reader->show();
  // What the event loop would deliver before the frame: layout requests and theme look-ups.
  QCoreApplication::sendPostedEvents();
  QImage frame(kWidth, kViewport, QImage::Format_ARGB32_Premultiplied);
  reader->render(&frame);
  benchmark::DoNotOptimize(frame.constBits());
  delete reader;
  QCoreApplication::sendPostedEvents();
}

void ReaderPerKb(benchmark::State& state) {
  const QString large = article(kLargeKb);
  const QString small = article(kSmallKb);
  const QUrl base(QStringLiteral("https://panel.example/"));
  QWidget window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  auto* page = new QWidget;
  new XbBrandTheme(kXbDefaultBrand, page, &window);
  window.resize(kWidth, kViewport);
  window.show();
  const auto [largeSeconds, smallSeconds] =
      korvel::bench::timeInTurn(state, [&] { read(*page, large, base); }, [&] { read(*page, small, base); });
  const double largeKb = large.toUtf8().size() / 1024.0;
  const double smallKb = small.toUtf8().size() / 1024.0;
  const double n = static_cast<double>(state.iterations());
  state.counters["1 MiB ms"] = largeSeconds * 1e3 / n;
  state.counters["10 KB ms"] = smallSeconds * 1e3 / n;
  state.counters[korvel::bench::kRatioCounter] = (largeSeconds / largeKb) / (smallSeconds / smallKb);
}

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  KORVEL_BENCHMARK(ReaderPerKb)->Iterations(2)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"a 1 MiB tutorial's reader document built and drawn vs a 10 KB one's, per KB (goal <= 1.3)",
        "ReaderPerKb/iterations:2/real_time"}},
      [] {
        std::printf("tutorial reader: articles of %lld and %lld bytes, %d wide\n",
                    (long long)article(kLargeKb).toUtf8().size(), (long long)article(kSmallKb).toUtf8().size(), kWidth);
      });
}

KORVEL_BENCH_ENTRY(tutorial_reader_bench, run);

}  // namespace tutorial_reader_bench
