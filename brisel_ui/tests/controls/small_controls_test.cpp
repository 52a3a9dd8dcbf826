#include "brisel_ui/controls/small_controls.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

TEST(SelectionBadge, FilledOrSubtle) {
  SelectionBadge badge(24);
  const ColorScheme& s = ThemeData::create({})->colorScheme();
  EXPECT_EQ(badge.colors(), std::make_pair(s.primary, s.onPrimary));
  badge.setSubtle(true);
  EXPECT_EQ(badge.colors(), std::make_pair(s.primary.withOpacity(0.14), s.primary));
}

TEST(DashboardIconButton, StaysThirtyTwoSquareAndIsDisabledWithoutAnAction) {
  QWidget window;
  auto* button = new DashboardIconButton(nullptr, &window);
  button->setGeometry(0, 0, 32, 24);  // a row that offers only 24 px
  test::showOffscreen(window, {100, 60});
  EXPECT_EQ(button->button()->size(), QSize(32, 32));
  EXPECT_FALSE(button->button()->isActive());
  button->setOnPressed([] {});
  EXPECT_TRUE(button->button()->isActive());
}

TEST(Builders, KeepTheirChildWhileTheirInputsStayTheSame) {
  QWidget window;
  auto* width = new WidthBuilder([](double w) { return new QLabel(QString::number(w)); }, &window);
  width->resize(100, 20);
  test::showOffscreen(window, {200, 100});
  const int first = width->builds();
  width->resize(100, 40);
  EXPECT_EQ(width->builds(), first);
  width->resize(101, 40);
  EXPECT_EQ(width->builds(), first + 1);

  MemoBuilder memo({1, QStringLiteral("a")}, [] { return new QLabel; }, &window);
  memo.setKeys({1, QStringLiteral("a")});
  EXPECT_EQ(memo.builds(), 1);
  memo.setKeys({1, QStringLiteral("b")});
  EXPECT_EQ(memo.builds(), 2);
}

TEST(IconButtonData, EqualOnlyWithTheSameGlyphObjectAndCallback) {
  const auto onPressed = std::make_shared<const std::function<void()>>([] {});
  const GlyphPtr glyph = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{6, 6, 0}, {18, 18, 0}}})});
  const GlyphPtr sameShape = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{6, 6, 0}, {18, 18, 0}}})});
  const IconButtonData a{glyph, onPressed, QStringLiteral("Edit"), false, true};
  IconButtonData b = a;
  EXPECT_EQ(a, b);
  b.glyph = sameShape;
  EXPECT_FALSE(a == b);
  b = a;
  b.onPressed = std::make_shared<const std::function<void()>>([] {});
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.toString().startsWith(QStringLiteral("IconButtonData(glyph: 0x")));
  EXPECT_TRUE(a.toString().endsWith(QStringLiteral("tooltip: Edit, isLoading: false, isSelected: true)")));
}

TEST(GlyphSwap, GrowsSharpensAndShowsWithProgress) {
  const GlyphSwapLook start = glyphSwapLook(0, true);
  EXPECT_DOUBLE_EQ(start.scale, 0.2);
  EXPECT_EQ(start.opacity, 0);
  EXPECT_EQ(start.blurSigma, 10);
  const GlyphSwapLook end = glyphSwapLook(1, true);
  EXPECT_EQ(end.scale, 1);
  EXPECT_EQ(end.opacity, 1);
  EXPECT_EQ(end.blurSigma, 0);
  const GlyphSwapLook beyond = glyphSwapLook(1.2, true);
  EXPECT_GT(beyond.scale, 1);
  EXPECT_EQ(beyond.opacity, 1);
  EXPECT_EQ(glyphSwapLook(0.5, false).blurSigma, 0);
}

}  // namespace
}  // namespace brisel
