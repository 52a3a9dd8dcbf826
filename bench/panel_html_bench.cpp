// Building and laying out panel HTML: a 400 KB article against a 4 KB one, per kilobyte.
//
// ArticleBuildPerKb builds each article the way the notice sheet and the tutorial fallback draw
// them (emoji marked, parsed, styled under the contrast pass, written into a text document and
// laid out at a sheet's width) and times the two in turn. Its counter "ratio" is the 400 KB
// article's time per kilobyte over the 4 KB article's.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QString>
#include <cstdio>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/html/panel_text.h"

namespace panel_html_bench {

using namespace korvel::xboard::html;

// One section of an article, about 1 KB.
QString section(int n) {
  return QStringLiteral(
             "<h2>第 %1 节 🚀</h2><p>这是一段说明文字，介绍如何配置客户端，"
             "详见 <a href=\"https://panel.example/docs/%1\">文档 %1</a>。<strong>注意</strong>：请保持更新。</p>"
             "<ul><li>打开设置</li><li>选择 <code>订阅</code> 并粘贴地址</li><li>保存 ✅</li></ul>"
             "<blockquote>提示：遇到问题请联系客服 💬</blockquote>"
             "<div class=\"callout\"><p>运行 <code>vornix --check</code> 检查配置文件是否有效。</p></div>"
             "<p style=\"background: rgba(0,0,0,0.04)\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
             "sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.</p>")
      .arg(n);
}

QString article(int kilobytes) {
  QString html;
  for (int n = 0; html.toUtf8().size() < kilobytes * 1024; ++n) html += section(n);
  return html;
}

HtmlRenderOptions options() {
  HtmlStyle body;
  body.fontSize = 15;
  body.lineHeight = 2.1;
  body.color = QColor(0x33, 0x33, 0x33);
  HtmlStyle callout;
  callout.background = QColor(0xD9, 0x2E, 0x1A, 15);
  callout.paddingLeft = callout.paddingRight = callout.paddingTop = callout.paddingBottom = 12;
  HtmlStyle quote;
  quote.background = QColor(0xF6, 0xF0, 0xF0);
  quote.borderLeftWidth = 3;
  HtmlRenderOptions out;
  out.styleSheet = {{"body", body}, {"blockquote", quote}, {".callout", callout}};
  out.afterStyling.push_back([](StyledNode& root) { XbHtmlContrastExtension(Qt::white, Qt::black).apply(root); });
  return out;
}

void ArticleBuildPerKb(benchmark::State& state) {
  const QString large = article(400);
  const QString small = article(4);
  const HtmlRenderOptions renderOptions = options();
  const auto build = [&](const QString& html) {
    HtmlDocument doc = buildHtmlDocument(markEmoji(html, xbEmojiPattern()), renderOptions);
    doc.document->setTextWidth(420);
    benchmark::DoNotOptimize(doc.document->size());
  };
  const auto [largeSeconds, smallSeconds] =
      korvel::bench::timeInTurn(state, [&] { build(large); }, [&] { build(small); });
  const double largeKb = large.toUtf8().size() / 1024.0;
  const double smallKb = small.toUtf8().size() / 1024.0;
  const double n = static_cast<double>(state.iterations());
  state.counters["400 KB ms"] = largeSeconds * 1000 / n;
  state.counters["4 KB ms"] = smallSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = (largeSeconds / largeKb) / (smallSeconds / smallKb);
}

int run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  korvel::bench::repeated(KORVEL_BENCHMARK(ArticleBuildPerKb))->Unit(benchmark::kMillisecond)->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"building and laying out a 400 KB article vs a 4 KB one, per KB (goal <= 1.3)",
        "ArticleBuildPerKb/real_time"}},
      [] { std::printf("panel html: articles of %lld and %lld bytes\n", (long long)article(400).toUtf8().size(),
                       (long long)article(4).toUtf8().size()); });
}

KORVEL_BENCH_ENTRY(panel_html_bench, run);

}  // namespace panel_html_bench
