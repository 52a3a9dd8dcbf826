#include <gtest/gtest.h>

#include "codeloom/tests/renderer_fixture.h"

namespace korvel::codeloom::testing {
namespace {

using RendererPointerTest = RendererFixture;

const QString kFiveLines = QStringLiteral("alpha beta\ngamma\n\ndelta epsilon\nzeta");

TEST_F(RendererPointerTest, DraggingSelectsFromThePressToThePointer) {
  show(kFiveLines);
  std::vector<bool> active;
  CodeFieldHooks hooks;
  hooks.selectionActiveChanged = [&active](bool on) { active.push_back(on); };
  renderer->setHooks(hooks);
  const std::int64_t from = 2;
  const std::int64_t to = controller.lineStart(3) + 4;
  QTest::mousePress(renderer, Qt::LeftButton, {}, pointAt(from));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(from));
  QTest::mouseMove(renderer, pointAt(to));
  // Qt's test moves carry no buttons; a real drag does.
  QMouseEvent move(QEvent::MouseMove, pointAt(to), renderer->mapToGlobal(pointAt(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(renderer, &move);
  EXPECT_EQ(controller.selection(), (TextSelection{from, to}));
  QTest::mouseRelease(renderer, Qt::LeftButton, {}, pointAt(to));
  EXPECT_EQ(controller.selection(), (TextSelection{from, to}));
  EXPECT_EQ(active, (std::vector<bool>{true, false}));
  // Shift extends the selection from its base.
  QTest::mouseClick(renderer, Qt::LeftButton, Qt::ShiftModifier, pointAt(controller.lineStart(1) + 1));
  EXPECT_EQ(controller.selection(), (TextSelection{from, controller.lineStart(1) + 1}));
}

TEST_F(RendererPointerTest, DraggingPastTheViewportDoesNotScroll) {
  show(numberedLines(200));
  QTest::mousePress(renderer, Qt::LeftButton, {}, pointAt(3));
  for (const QPoint to : {QPoint(40, renderer->height() + 200), QPoint(40, -300)}) {
    QMouseEvent move(QEvent::MouseMove, to, renderer->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(renderer, &move);
    EXPECT_NE(controller.selection().extent, 3);
    EXPECT_EQ(vertical.pixels(), 0);
  }
  QTest::mouseRelease(renderer, Qt::LeftButton, {}, QPoint(40, 5));
  EXPECT_EQ(vertical.pixels(), 0);
}

TEST_F(RendererPointerTest, TheGutterSelectsWholeLines) {
  show(kFiveLines);
  QTest::mousePress(renderer, Qt::LeftButton, {}, gutterPointOf(2));
  EXPECT_EQ(controller.selection(), (TextSelection{controller.lineStart(2), controller.lineStart(3)}));
  QMouseEvent up(QEvent::MouseMove, gutterPointOf(0), renderer->mapToGlobal(gutterPointOf(0)), Qt::NoButton,
                 Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(renderer, &up);
  EXPECT_EQ(controller.selection(), (TextSelection{controller.lineStart(3), 0}));
  QTest::mouseRelease(renderer, Qt::LeftButton, {}, gutterPointOf(0));
  // The last line runs to the document's end.
  QTest::mouseClick(renderer, Qt::LeftButton, {}, gutterPointOf(4));
  EXPECT_EQ(controller.selection(), (TextSelection{controller.lineStart(4), controller.charCount()}));
}

TEST_F(RendererPointerTest, DoubleClickSelectsAWordAndNothingBetweenPunctuation) {
  show(QStringLiteral("key: value , next"));
  QTest::mouseDClick(renderer, Qt::LeftButton, {}, pointAt(6));
  EXPECT_EQ(controller.selection(), (TextSelection{5, 10}));
  QTest::mouseDClick(renderer, Qt::LeftButton, {}, pointAt(11));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(11));
}

TEST_F(RendererPointerTest, ASecondaryPressAsksForTheMenuAndLeavesTheCaret) {
  show(kFiveLines);
  controller.setSelection(TextSelection::collapsed(3));
  std::vector<QPointF> requests;
  CodeFieldHooks hooks;
  hooks.contextMenu = [&requests](QPointF at) { requests.push_back(at); };
  renderer->setHooks(hooks);
  const QPoint at = pointAt(controller.lineStart(3) + 2);
  QTest::mouseClick(renderer, Qt::RightButton, {}, at);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.front(), QPointF(at));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(3));
}

const QString kBlocks = QStringLiteral("top {\n  inner {\n    a\n  }\n  b\n}\nend");

TEST_F(RendererPointerTest, TheGutterMarkerFoldsABlockAndTheEllipsisUnfoldsIt) {
  show(kBlocks);
  QTest::mouseClick(renderer, Qt::LeftButton, {}, foldMarkerOf(0));
  EXPECT_TRUE(renderer->isFolded(0));
  paint();
  ViewLineLayout& layout = renderer->viewLineLayout();
  for (int line = 1; line <= 5; ++line) EXPECT_TRUE(layout.isHidden(line)) << line;
  EXPECT_FALSE(layout.isHidden(6));
  ASSERT_TRUE(controller.foldStates().at(0));
  EXPECT_TRUE(controller.foldStates().at(0)->folded);
  EXPECT_EQ(controller.foldedRangeAt(3), (std::pair<std::int64_t, std::int64_t>{0, 5}));
  // Pressing the " ..." after the line's text unfolds it and places no caret.
  controller.setSelection(TextSelection::collapsed(controller.lineStart(6)));
  const QRectF end = renderer->offsetRect(controller.lineStart(1) - 1);
  const QPoint ellipsis(qRound(end.left() + renderer->lineHeight()), qRound(end.center().y()));
  QTest::mouseClick(renderer, Qt::LeftButton, {}, ellipsis);
  EXPECT_FALSE(renderer->isFolded(0));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(controller.lineStart(6)));
  settle();
  paint();
  EXPECT_FALSE(layout.isHidden(3));
}

TEST_F(RendererPointerTest, FoldingAnOuterBlockKeepsTheInnerFoldForLater) {
  show(kBlocks);
  QTest::mouseClick(renderer, Qt::LeftButton, {}, foldMarkerOf(1));
  EXPECT_TRUE(renderer->isFolded(1));
  paint();
  QTest::mouseClick(renderer, Qt::LeftButton, {}, foldMarkerOf(0));
  EXPECT_TRUE(renderer->isFolded(0));
  EXPECT_FALSE(renderer->isFolded(1));
  paint();
  QTest::mouseClick(renderer, Qt::LeftButton, {}, foldMarkerOf(0));
  EXPECT_FALSE(renderer->isFolded(0));
  EXPECT_TRUE(renderer->isFolded(1));
}

TEST_F(RendererPointerTest, AGutterPressOnAFoldedBlockSelectsTheWholeBlock) {
  show(kBlocks);
  ASSERT_TRUE(renderer->toggleFold(0));
  settle();
  paint();
  QTest::mouseClick(renderer, Qt::LeftButton, {}, gutterPointOf(0));
  EXPECT_EQ(controller.selection(), (TextSelection{0, controller.lineStart(6)}));
}

TEST_F(RendererPointerTest, FoldsFollowEditsAroundThem) {
  show(QStringLiteral("head\n") + kBlocks);
  ASSERT_TRUE(renderer->toggleFold(2));
  settle();
  // Two lines above move the folded inner block down by two.
  controller.replaceRange(0, 0, QStringLiteral("one\ntwo\n"));
  controller.notifyListeners();
  EXPECT_TRUE(renderer->isFolded(4));
  EXPECT_FALSE(renderer->isFolded(2));
  // Typing on the block's first line without touching its brackets keeps it folded.
  const std::int64_t at = controller.lineStart(4) + 2;
  controller.setSelection(TextSelection::collapsed(at));
  type(QStringLiteral("x"));
  controller.flushLineBuffer();
  EXPECT_TRUE(renderer->isFolded(4));
  paint();
  EXPECT_TRUE(renderer->viewLineLayout().isHidden(5));
}

}  // namespace
}  // namespace korvel::codeloom::testing
