#include "brisel_ui/text/text_selection_geometry.h"

#include <gtest/gtest.h>

namespace brisel {
namespace selection_geometry_test {

TEST(CaretPopupLayout, PrefersBelowAndKeepsInsideTheInsets) {
  const QSizeF overlay(800, 600);
  const QSizeF child(300, 200);
  // Room below: under the caret, at its left edge.
  CaretPopupLayout layout{QRectF(100, 100, 2, 20), QMarginsF(0, 40, 0, 0)};
  EXPECT_EQ(layout.childPosition(overlay, child), QPointF(100, 124));
  // Near the bottom with room above: above the caret.
  layout.caretRect = QRectF(100, 500, 2, 20);
  EXPECT_EQ(layout.childPosition(overlay, child), QPointF(100, 296));
  // Near the right edge: shifted left to end 8 inside.
  layout.caretRect = QRectF(700, 100, 2, 20);
  EXPECT_EQ(layout.childPosition(overlay, child).x(), 800 - 8 - 300);
  // Both sides short: the larger side, clamped to the top line.
  layout.caretRect = QRectF(100, 300, 2, 20);
  EXPECT_EQ(layout.childPosition(QSizeF(800, 480), QSizeF(300, 400)), QPointF(100, 48));
}

TEST(CaretPopupLayout, ChildConstraints) {
  const CaretPopupLayout layout{QRectF(100, 100, 2, 20), QMarginsF(10, 40, 10, 0)};
  EXPECT_EQ(layout.maxChildSize(QSizeF(1000, 1000)), QSizeF(400, 400));
  EXPECT_EQ(layout.maxChildSize(QSizeF(30, 300)).width(), 0);
  // Below: 300 - 8 - 124 = 168; above: 100 - 4 - 48 = 48.
  EXPECT_EQ(layout.maxChildSize(QSizeF(500, 300)).height(), 168);
}

TEST(SelectionHandles, SizeAndAnchors) {
  EXPECT_EQ(selectionHandleSize(20), QSizeF(16.5, 33.5));
  EXPECT_EQ(selectionHandleAnchor(SelectionHandleType::left, 20), QPointF(8.25, 33.5));
  EXPECT_EQ(selectionHandleAnchor(SelectionHandleType::right, 20), QPointF(8.25, 20));
  EXPECT_EQ(selectionHandleAnchor(SelectionHandleType::collapsed, 20), QPointF(8.25, 26.75));
}

}  // namespace selection_geometry_test
}  // namespace brisel

#include <QHelpEvent>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/overlays/tooltip.h"

namespace brisel {
namespace tooltip_test {

TEST(Tooltip, BubbleLookAndPlace) {
  EXPECT_EQ(tooltipBoxLook(Brightness::dark).fill, Color(0xE6FFFFFF));
  EXPECT_EQ(tooltipBoxLook(Brightness::dark).text, Color(0xFF000000));
  EXPECT_EQ(tooltipBoxLook(Brightness::light).fill, Color(0xE6616161));
  const QSizeF overlay(400, 300);
  const QSizeF bubble(100, 24);
  // Above by default, below when preferred and there is room, below when above does not fit.
  EXPECT_EQ(tooltipPosition(overlay, bubble, QPointF(200, 150), false), QPointF(150, 102));
  EXPECT_EQ(tooltipPosition(overlay, bubble, QPointF(200, 150), true), QPointF(150, 174));
  EXPECT_EQ(tooltipPosition(overlay, bubble, QPointF(200, 40), false), QPointF(150, 64));
  // Kept 10 inside the sides.
  EXPECT_EQ(tooltipPosition(overlay, bubble, QPointF(5, 150), false).x(), 10);
}

TEST(Tooltip, ShowsWhenAskedAndNeverForAnEmptyMessage) {
  QWidget window;
  auto* target = new QWidget(&window);
  test::showOffscreen(window);
  target->setGeometry(10, 10, 50, 20);
  Tooltip* tooltip = Tooltip::attach(target, QStringLiteral("Full name"));
  EXPECT_EQ(target->toolTip(), QStringLiteral("Full name"));
  QHelpEvent ask(QEvent::ToolTip, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(target, &ask);
  ASSERT_NE(tooltip->bubble(), nullptr);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(target, &leave);
  EXPECT_EQ(tooltip->bubble(), nullptr);

  tooltip->setMessage(QString());
  QApplication::sendEvent(target, &ask);
  EXPECT_EQ(tooltip->bubble(), nullptr);
  EXPECT_EQ(target->toolTip(), QString());
}

TEST(TooltipLabel, OffersItsTextOnlyWhileCut) {
  QWidget window;
  auto* label = new TooltipLabel(QStringLiteral("A rather long profile name"), AppTextStyle::body, 1, &window);
  test::showOffscreen(window);
  label->setGeometry(0, 0, 400, 22);
  label->repaint();
  QCoreApplication::processEvents();
  EXPECT_FALSE(label->isCut());
  EXPECT_EQ(label->toolTip(), QString());

  label->setGeometry(0, 0, 60, 22);
  label->repaint();
  // The change shows from the next turn, not during the paint.
  EXPECT_FALSE(label->isCut());
  QCoreApplication::processEvents();
  EXPECT_TRUE(label->isCut());
  EXPECT_EQ(label->toolTip(), QStringLiteral("A rather long profile name"));

  label->setGeometry(0, 0, 400, 22);
  label->repaint();
  QCoreApplication::processEvents();
  EXPECT_FALSE(label->isCut());
  EXPECT_EQ(label->toolTip(), QString());
}

}  // namespace tooltip_test
}  // namespace brisel

#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme_data.h"
#include "brisel_ui/text/emoji_font.h"
#include "brisel_ui/text/text_runs.h"

namespace brisel {
namespace text_runs_test {

TEST(TextRuns, EmojiRunsInTheirOwnFamily) {
  const TextStyle plain{.fontFamily = QStringLiteral("Text")};
  const EmojiFontData emoji{QStringLiteral("Emoji"), QRegularExpression(QStringLiteral("\\x{1F600}|\\x{1F44D}"))};
  EXPECT_EQ(emojiTextRuns(QStringLiteral("hi"), plain, nullptr).size(), 1u);
  EXPECT_EQ(emojiTextRuns(QStringLiteral("hi"), plain, &emoji), (std::vector<TextRun>{{QStringLiteral("hi"), plain}}));
  // Starting and ending with an emoji leaves no empty runs.
  const auto runs = emojiTextRuns(QStringLiteral("\U0001F600 ok \U0001F44D"), plain, &emoji);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].style.fontFamily, QStringLiteral("Emoji"));
  EXPECT_EQ(runs[1].text, QStringLiteral(" ok "));
  EXPECT_EQ(runs[1].style, plain);
  EXPECT_EQ(runs[2].style.fontFamily, QStringLiteral("Emoji"));
}

TEST(TextRuns, FormRowTrailingHeight) {
  const ThemeData theme;
  EXPECT_DOUBLE_EQ(formRowTrailingHeight(Measure(1), theme), 56);  // 22 + 20 is less
  EXPECT_DOUBLE_EQ(formRowTrailingHeight(Measure(2), theme), 64);  // 44 + 20
}

}  // namespace text_runs_test
}  // namespace brisel

namespace brisel {
namespace loupe_test {

TEST(Loupe, TargetAndGrowth) {
  EXPECT_EQ(loupeTarget(10, 800), 65.5);
  EXPECT_EQ(loupeTarget(790, 800), 800 - 65.5);
  EXPECT_EQ(loupeTarget(50, 100), 65.5);  // narrower than 131

  const QRectF caret(100, 200, 2, 20);
  const LoupeGeometry collapsed = loupeGeometry(caret, 0, 300);
  EXPECT_EQ(collapsed.lens, caret);
  EXPECT_EQ(collapsed.opacity, 0);
  const LoupeGeometry half = loupeGeometry(caret, 0.5, 300);
  EXPECT_EQ(half.opacity, 1);
  const LoupeGeometry grown = loupeGeometry(caret, 1, 300);
  EXPECT_EQ(grown.lens.size(), QSizeF(115, 85));
  EXPECT_EQ(grown.lens.center(), QPointF(300, 210 - 75));
  EXPECT_EQ(grown.focalOffset, QPointF(0, 75));
  // Overshoot grows the lens but does not lift it further.
  const LoupeGeometry over = loupeGeometry(caret, 1.1, 300);
  EXPECT_GT(over.lens.width(), 115);
  EXPECT_EQ(over.lens.center().y(), 210 - 75);
}

}  // namespace loupe_test
}  // namespace brisel
