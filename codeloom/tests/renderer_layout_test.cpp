#include <gtest/gtest.h>

#include <QInputMethodQueryEvent>

#include "codeloom/tests/renderer_fixture.h"

namespace korvel::codeloom::testing {
namespace {

// Counts what the field asks to have highlighted; nothing is highlighted until asked.
class RecordingHighlighter final : public SyntaxHighlighter {
 public:
  RecordingHighlighter(QStringList& requested) : SyntaxHighlighter({}, {}, {}), _requested(&requested) {}
  std::shared_ptr<const LineSpans> cachedSpans(const QString& text) const override {
    return _cached.count(text) ? std::make_shared<const LineSpans>() : nullptr;
  }
  std::shared_ptr<const LineSpans> spansFor(const QString& text) override {
    if (text.size() > kMaxHighlightLength) return nullptr;
    _cached.insert(text);
    return cachedSpans(text);
  }
  void highlightLines(const QStringList& texts, std::function<void()> done) override {
    for (const QString& text : texts) {
      _requested->append(text);
      if (text.size() <= kMaxHighlightLength) _cached.insert(text);
    }
    done();
  }

 private:
  QStringList* _requested;
  std::set<QString> _cached;
};

using RendererLayoutTest = RendererFixture;

TEST_F(RendererLayoutTest, LinesOverTheChunkLengthAreNeverHighlighted) {
  QStringList requested;
  const QString highlightable(4096, QLatin1Char('a'));
  const QString tooLong(4097, QLatin1Char('b'));
  show(highlightable + QLatin1Char('\n') + tooLong);
  renderer->setHighlighterFactory(
      [&requested](const TextStyle&, const SyntaxTheme&, const QString&) {
        return std::make_unique<RecordingHighlighter>(requested);
      });
  paint();
  paint();
  EXPECT_TRUE(requested.contains(highlightable));
  EXPECT_FALSE(requested.contains(tooLong));
  CodeFieldRendererProbe probe(*renderer);
  EXPECT_TRUE(probe.highlighted(0));
  EXPECT_GT(probe.chunkLength(1), 0);
  EXPECT_EQ(probe.chunkLength(0), -1);
}

TEST_F(RendererLayoutTest, TheLineBeingTypedOnIsHighlightedAtOnce) {
  QStringList requested;
  show(QStringLiteral("first\nsecond"));
  renderer->setHighlighterFactory([&requested](const TextStyle&, const SyntaxTheme&, const QString&) {
    return std::make_unique<RecordingHighlighter>(requested);
  });
  paint();
  requested.clear();
  controller.setSelection(TextSelection::collapsed(5));
  type(QStringLiteral("!"));
  paint();
  CodeFieldRendererProbe probe(*renderer);
  EXPECT_EQ(probe.lineText(0), QStringLiteral("first!"));
  EXPECT_TRUE(probe.highlighted(0));
  EXPECT_FALSE(requested.contains(QStringLiteral("first!")));
}

TEST_F(RendererLayoutTest, LinesOverTenThousandCharactersAreCutUntilTheCaretGoesPastTheCut) {
  struct Case {
    int length;
    bool cut;
  };
  for (const Case c : {Case{10000, false}, Case{10001, true}}) {
    SCOPED_TRACE(c.length);
    show(QStringLiteral("first\n") + QString(c.length, QLatin1Char('x')) + QStringLiteral("\nlast"));
    CodeFieldRendererProbe probe(*renderer);
    EXPECT_EQ(probe.truncated(1), c.cut);
    EXPECT_EQ(probe.lineText(1).size(), 10000);
    // A caret inside the shown part changes nothing.
    controller.setSelection(TextSelection::collapsed(controller.lineStart(1) + 9000));
    EXPECT_FALSE(renderer->longLinesExpanded());
  }
  controller.setSelection(TextSelection::collapsed(controller.lineStart(1) + 10001));
  EXPECT_TRUE(renderer->longLinesExpanded());
  paint();
  CodeFieldRendererProbe probe(*renderer);
  EXPECT_FALSE(probe.truncated(1));
  EXPECT_EQ(probe.lineText(1).size(), 10001);
  // Expansion lasts: the caret leaving the line does not cut it again.
  controller.setSelection(TextSelection::collapsed(0));
  EXPECT_TRUE(renderer->longLinesExpanded());
}

TEST_F(RendererLayoutTest, APressRightOfACutLineExpandsLongLines) {
  show(QString(20000, QLatin1Char('y')) + QStringLiteral("\nshort"));
  horizontal.jumpTo(horizontal.maxExtent());
  paint();
  const QPoint pastTheEnd(renderer->width() - 2, pointAt(0).y());
  QTest::mousePress(renderer, Qt::LeftButton, {}, pastTheEnd);
  QTest::mouseRelease(renderer, Qt::LeftButton, {}, pastTheEnd);
  EXPECT_TRUE(renderer->longLinesExpanded());
}

TEST_F(RendererLayoutTest, AHugeSingleLineIsDrawnInAPieceAroundTheViewport) {
  show(QString(1'000'000, QLatin1Char('z')));
  CodeFieldRendererProbe probe(*renderer);
  EXPECT_EQ(probe.lineText(0).size(), 10000);
  EXPECT_GT(probe.chunkLength(0), 0);
  EXPECT_LT(probe.chunkLength(0), 1000);
  controller.setSelection(TextSelection::collapsed(600'000));
  paint();
  EXPECT_EQ(probe.lineText(0).size(), 1'000'000);
  EXPECT_GT(horizontal.pixels(), 0);
  EXPECT_LT(probe.chunkLength(0), 1000);
  // The caret's neighbourhood is what is drawn.
  EXPECT_EQ(renderer->offsetAt(renderer->caretOffset() + QPointF(1, 2)), 600'000);
}

TEST_F(RendererLayoutTest, WrapHeightsStartFromASampledEstimate) {
  // Every 15th line of 1000 (the sampled ones) wraps, the others fit in one row.
  QStringList lines;
  const QString wide = QString(120, QLatin1Char('w'));
  for (int i = 0; i < 1000; ++i) lines << (i % 15 == 0 ? wide : QStringLiteral("x"));
  CodeFieldConfig config;
  config.lineWrap = true;
  show(lines.join(QLatin1Char('\n')), config, {600, 300});
  ViewLineLayout& layout = renderer->viewLineLayout();
  ASSERT_GT(layout.count(0), 1);
  EXPECT_DOUBLE_EQ(layout.defaultCount(), layout.count(0));
  EXPECT_TRUE(layout.isMeasured(15));
  EXPECT_FALSE(layout.isMeasured(500));
  EXPECT_EQ(layout.count(500), layout.count(0));
  // Lines that have been drawn have their measured height.
  EXPECT_EQ(layout.count(1), 1);
}

TEST_F(RendererLayoutTest, SmallDocumentsMeasureEveryLineWhenWrapping) {
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << (i == 200 ? QString(120, QLatin1Char('w')) : QStringLiteral("x"));
  CodeFieldConfig config;
  config.lineWrap = true;
  show(lines.join(QLatin1Char('\n')), config);
  ViewLineLayout& layout = renderer->viewLineLayout();
  ASSERT_GT(layout.count(200), 1);
  EXPECT_DOUBLE_EQ(layout.totalHeight(), (299 + layout.count(200)) * renderer->lineHeight());
}

TEST_F(RendererLayoutTest, ResizingAWrappedFieldRewrapsOnce150msAfterTheLastChange) {
  CodeFieldConfig config;
  config.lineWrap = true;
  show(QString(300, QLatin1Char('w')) + QStringLiteral("\nshort"), config, {600, 300});
  CodeFieldRendererProbe probe(*renderer);
  const double first = probe.wrapWidth();
  const double rows = renderer->viewLineLayout().count(0);
  renderer->resize(601, 300);
  paint();
  EXPECT_EQ(probe.wrapWidth(), first) << "a change of one pixel";
  renderer->resize(800, 300);
  paint();
  advance(std::chrono::milliseconds(100));
  renderer->resize(900, 300);
  paint();
  advance(std::chrono::milliseconds(100));
  EXPECT_EQ(probe.wrapWidth(), first);
  advance(std::chrono::milliseconds(60));
  paint();
  EXPECT_NEAR(probe.wrapWidth(), first + 300, 1);
  EXPECT_LT(renderer->viewLineLayout().count(0), rows);
}

TEST_F(RendererLayoutTest, EditsMoveCachedParagraphsWithTheirLines) {
  show(numberedLines(12));
  CodeFieldRendererProbe probe(*renderer);
  ASSERT_EQ(probe.paragraphs().size(), 12u);
  // Lines 3 … 5 go.
  controller.deleteRange(controller.lineStart(3), controller.lineStart(6));
  controller.notifyListeners();
  const auto cached = probe.paragraphs();
  std::vector<std::pair<std::int64_t, QString>> expected;
  for (int line = 0; line < 3; ++line) expected.emplace_back(line, QStringLiteral("line %1").arg(line));
  // The caret's line, laid out again to place the caret.
  expected.emplace_back(3, QStringLiteral("line 6"));
  for (int line = 4; line < 9; ++line) expected.emplace_back(line, QStringLiteral("line %1").arg(line + 3));
  EXPECT_EQ(cached, expected);
}

TEST_F(RendererLayoutTest, AnEmptyDocumentAndAReplacedOneStartFromScratch) {
  show(QString());
  EXPECT_EQ(renderer->visibleLines(), std::vector<std::int64_t>{0});
  EXPECT_EQ(renderer->offsetAt(QPointF(200, 200)), 0);
  QTest::mouseClick(renderer, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(renderer, Qt::LeftButton, {}, QPoint(200, 5));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(0));
  open(numberedLines(3, QStringLiteral("new ")));
  paint();
  CodeFieldRendererProbe probe(*renderer);
  const std::vector<std::pair<std::int64_t, QString>> expected{
      {0, QStringLiteral("new 0")}, {1, QStringLiteral("new 1")}, {2, QStringLiteral("new 2")}};
  EXPECT_EQ(probe.paragraphs(), expected);
  EXPECT_EQ(renderer->viewLineLayout().lineCount(), 3);
}

TEST_F(RendererLayoutTest, TheCaretIsBroughtIntoViewAndTheInputMethodToldWhereItIs) {
  show(numberedLines(500));
  controller.setSelection(TextSelection::collapsed(controller.lineStart(300) + 2));
  paint();
  EXPECT_GT(vertical.pixels(), 0);
  const QPointF caret = renderer->caretOffset();
  EXPECT_GE(caret.y(), 0);
  EXPECT_LE(caret.y() + renderer->lineHeight(), renderer->height());
  EXPECT_EQ(renderer->topLine(), renderer->viewLineLayout().lineAtY(vertical.pixels()));
  const QRectF reported = renderer->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  EXPECT_NEAR(reported.left(), caret.x(), 0.01);
  EXPECT_NEAR(reported.top(), caret.y(), 0.01);
  EXPECT_EQ(reported.height(), renderer->lineHeight());
}

TEST_F(RendererLayoutTest, RevealingALineInsideAFoldUnfoldsItAndFlashesTheLine) {
  QString text = QStringLiteral("block {\n");
  for (int i = 0; i < 200; ++i) text += QStringLiteral("  item %1\n").arg(i);
  text += QStringLiteral("}\n") + numberedLines(200);
  show(text);
  brisel::AnimationController flash(frames, std::chrono::milliseconds(800));
  renderer->setLineFlash(&flash);
  ASSERT_TRUE(renderer->toggleFold(0));
  settle();
  paint();
  EXPECT_TRUE(renderer->viewLineLayout().isHidden(150));
  renderer->revealLine(150);
  EXPECT_FALSE(renderer->isFolded(0));
  EXPECT_FALSE(renderer->viewLineLayout().isHidden(150));
  advance(std::chrono::milliseconds(400));
  paint();
  const double lineY = renderer->viewLineLayout().lineTop(150) - vertical.pixels();
  EXPECT_NEAR(lineY, (renderer->height() - renderer->lineHeight()) / 2, renderer->lineHeight());
  EXPECT_TRUE(flash.isAnimating());
  renderer->setLineFlash(nullptr);
}

}  // namespace
}  // namespace korvel::codeloom::testing
