// The colour views driven as a user drives them: the conversions they rest on, the hex field
// typed and pasted into, picks on the grid and the spectrum, and the sliders' hue kept through
// grey.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <vector>

#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/controls/slider.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/components/palette.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"

namespace korvel::screens {
namespace palette_test {

using brisel::Color;

// ---- conversions ----

TEST(PaletteConversions, EightBitColoursSurviveBothModelsExactly) {
  const std::vector<Color> colors{Color(0xFF000000), Color(0xFFFFFFFF), Color(0xFFFF8000), Color(0xFF007AFF),
                                  Color(0xFF8E8E93), Color(0xFF34C759), Color(0x80CB30E0), Color(0xFF010203),
                                  Color(0xFFFEFDFC), Color(0x00FF00FF), Color(0xFF7F7F80)};
  for (Color color : colors) {
    EXPECT_EQ(HsvColor::fromColor(color).toColor(), color) << color.toString();
    EXPECT_EQ(HslColor::fromColor(color).toColor(), color) << color.toString();
  }
  // Pure orange, and the hue of a grey or of black, which has none.
  const HsvColor orange = HsvColor::fromColor(Color(0xFFFF8000));
  EXPECT_NEAR(orange.hue, 60.0 * 128 / 255, 1e-9);
  EXPECT_DOUBLE_EQ(orange.saturation, 1);
  EXPECT_DOUBLE_EQ(orange.value, 1);
  EXPECT_EQ(HsvColor::fromColor(Color(0xFF808080)).hue, 0);
  EXPECT_EQ(HsvColor::fromColor(Color(0xFF000000)).saturation, 0);
  const HslColor blue = HslColor::fromColor(Color(0xFF0000FF));
  EXPECT_DOUBLE_EQ(blue.hue, 240);
  EXPECT_DOUBLE_EQ(blue.lightness, 0.5);
  // Magenta's side of the wheel: red the largest channel, blue above green.
  EXPECT_NEAR(HsvColor::fromColor(Color(0xFFFF0080)).hue, 360 - 60.0 * 128 / 255, 1e-9);
  // Half away from zero: 0.5 × 255 = 127.5 rounds to 128.
  EXPECT_EQ(HsvColor({1, 0, 0, 0.5}).toColor(), Color(0xFF808080));
  EXPECT_EQ(HsvColor({0.5, 0, 0, 1}).toColor().alpha(), 128);
}

TEST(PaletteConversions, HexTextIsSixUpperCaseDigitsWithoutAlpha) {
  EXPECT_EQ(detail::toHex(Color(0xFFFF8000)), QStringLiteral("FF8000"));
  EXPECT_EQ(detail::toHex(Color(0x40012A0F)), QStringLiteral("012A0F"));
  EXPECT_EQ(detail::parseHex(QStringLiteral("ff8000")), Color(0xFFFF8000));
  EXPECT_EQ(detail::parseHex(QStringLiteral("012A0F")), Color(0xFF012A0F));
  EXPECT_EQ(detail::parseHex(QStringLiteral("FF800")), std::nullopt);
  EXPECT_EQ(detail::parseHex(QStringLiteral("FF80000")), std::nullopt);
  EXPECT_EQ(detail::parseHex(QString()), std::nullopt);
  EXPECT_EQ(detail::filterHexText(QStringLiteral("#12ab34ff")), QStringLiteral("12AB34"));
  EXPECT_EQ(detail::filterHexText(QStringLiteral("xyz")), QString());
}

// ---- views ----

class PaletteViewTest : public KitPageTest {
 protected:
  template <class W>
  W* place(W* widget, QSize size) {
    widget->setParent(page);
    widget->setGeometry(QRect(QPoint(20, 20), size));
    widget->show();
    settle();
    return widget;
  }
  static void press(QWidget* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, at); }
  static void move(QWidget* w, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  static void release(QWidget* w, QPoint at) { QTest::mouseRelease(w, Qt::LeftButton, {}, at); }
};

TEST_F(PaletteViewTest, TheHexFieldReportsOnlySixDigitsAndFiltersWhatIsTypedOrPasted) {
  std::vector<Color> reported;
  auto* hex = place(new HexColorField(Color(0xFF007AFF), [&](Color c) { reported.push_back(c); }), {240, 52});
  QLineEdit* editor = hex->field()->editor();
  EXPECT_EQ(hex->text(), QStringLiteral("007AFF"));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, QStringLiteral("#ff80"));
  EXPECT_EQ(hex->text(), QStringLiteral("FF80"));
  QTest::keyClick(editor, Qt::Key_0);
  EXPECT_EQ(hex->text(), QStringLiteral("FF800"));
  EXPECT_TRUE(reported.empty());
  QTest::keyClick(editor, Qt::Key_1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), Color(0xFFFF8001));
  QTest::keyClick(editor, Qt::Key_2);
  EXPECT_EQ(hex->text(), QStringLiteral("FF8001")) << "a seventh digit is not taken";

  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QApplication::clipboard()->setText(QStringLiteral("#12ab34ff"));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(hex->text(), QStringLiteral("12AB34"));
  EXPECT_EQ(reported.back(), Color(0xFF12AB34));

  const std::size_t before = reported.size();
  QTest::keyClicks(editor, QStringLiteral("xyz"));
  EXPECT_EQ(hex->text(), QStringLiteral("12AB34"));
  EXPECT_EQ(reported.size(), before);

  // The same colour again leaves the caret where the user put it; another one replaces the text.
  editor->setCursorPosition(2);
  hex->setColor(Color(0xFF12AB34));
  EXPECT_EQ(editor->cursorPosition(), 2);
  hex->setColor(Color(0x80FF8000));
  EXPECT_EQ(hex->text(), QStringLiteral("FF8000")) << "only the colour digits of a translucent colour";
  EXPECT_EQ(editor->cursorPosition(), 6);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_1);
  EXPECT_EQ(reported.back(), Color(0xFFFF8001)) << "an edit reports the colour opaque";
}

TEST_F(PaletteViewTest, GridPicksTheCellUnderThePointerAndClampsAtItsEdges) {
  const auto& rows = detail::ColorGrid::rows();
  EXPECT_EQ(rows[0][0], Color(0xFFFFFFFF));
  EXPECT_EQ(rows[0][11], Color(0xFF000000));
  std::vector<Color> picked;
  auto* grid = place(new detail::ColorGrid(rows[1][0], [&](Color c) { picked.push_back(c); }), {240, 200});
  press(grid, {5, 5});
  ASSERT_EQ(picked.size(), 1u) << "a press picks before any move";
  EXPECT_EQ(picked.back(), rows[0][0]);
  move(grid, {-40, 400});
  EXPECT_EQ(picked.back(), rows[9][0]) << "outside the area the pick stays on the edge cell";
  move(grid, {1000, -3});
  EXPECT_EQ(picked.back(), rows[0][11]);
  release(grid, {1000, -3});
  press(grid, {240, 200});
  EXPECT_EQ(picked.back(), rows[9][11]) << "the right and bottom border belong to the last column and row";
  release(grid, {240, 200});
  EXPECT_EQ(detail::ColorGrid::cellAt({239.9, 180}, {240, 200}), std::pair(9, 11));
  EXPECT_EQ(detail::ColorGrid::cellAt({20, 19.9}, {240, 200}), std::pair(0, 1));
}

TEST_F(PaletteViewTest, TheGridOutlinesTheSelectedCellInAColourThatShowsOnIt) {
  const auto& rows = detail::ColorGrid::rows();
  EXPECT_EQ(detail::ColorGrid::outlineColor(Color(0xFFFFFFFF)), Color(0xFF000000));
  EXPECT_EQ(detail::ColorGrid::outlineColor(Color(0xFF000000)), Color(0xFFFFFFFF));
  EXPECT_EQ(detail::ColorGrid::selectedCell(rows, Color(0xFF123456)), std::nullopt);
  EXPECT_EQ(detail::ColorGrid::selectedCell(rows, rows[4][7]), std::pair(4, 7));

  // Cells 20 × 20: the outline's stroke covers 0 … 3 in from the cell's sides.
  auto* grid = place(new detail::ColorGrid(rows[0][1], {}), {240, 200});
  const QImage light = grid->grab().toImage();
  EXPECT_EQ(QColor(light.pixel(21, 10)).rgb(), QColor(Qt::black).rgb()) << "a light grey gets a black outline";
  EXPECT_EQ(QColor(light.pixel(30, 10)).rgb(), rows[0][1].toQColor().rgb());
  grid->setColor(rows[0][10]);
  const QImage dark = grid->grab().toImage();
  EXPECT_EQ(QColor(dark.pixel(201, 10)).rgb(), QColor(Qt::white).rgb()) << "a dark grey a white one";
  EXPECT_EQ(QColor(dark.pixel(21, 10)).rgb(), rows[0][1].toQColor().rgb());
  grid->setColor(Color(0xFF123456));
  const QImage none = grid->grab().toImage();
  EXPECT_EQ(QColor(none.pixel(201, 10)).rgb(), rows[0][10].toQColor().rgb()) << "no cell of that colour, no outline";
}

TEST_F(PaletteViewTest, TheSpectrumsRightEdgeIsHue35999AndTheThumbStaysUnderThePointer) {
  std::vector<Color> picked;
  auto* spectrum = place(new detail::Spectrum(Color(0xFF00FF00), [&](Color c) {
    picked.push_back(c);
  }), {240, 200});
  spectrum->setColor(Color(0xFF00FF00));
  press(spectrum, {240, 100});
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked.back(), (HslColor{1, 359.99, 1, 0.5}.toColor()));
  spectrum->setColor(picked.back());
  EXPECT_EQ(spectrum->thumbPosition(), QPointF(1, 0.5)) << "not where the colour converts back to (hue 0)";
  EXPECT_DOUBLE_EQ(HslColor::fromColor(picked.back()).hue, 0);
  move(spectrum, {-30, -30});
  EXPECT_EQ(picked.back(), Color(0xFFFFFFFF)) << "clamped to hue 0, lightness 1";
  move(spectrum, {500, 500});
  EXPECT_EQ(picked.back(), Color(0xFF000000));
  release(spectrum, {500, 500});
  // A colour set from outside puts the thumb at its hue and lightness.
  spectrum->setColor(Color(0xFF0000FF));
  EXPECT_EQ(spectrum->thumbPosition(), QPointF(240.0 / 360, 0.5));
}

TEST_F(PaletteViewTest, TheSlidersKeepTheHueThroughGreyAndAGreyFromTheGridResetsIt) {
  brisel::ValueNotifier<Color> colour(Color(0xFFFF8000));
  auto* palette = place(new Palette(colour), {360, 520});
  EXPECT_NE(dynamic_cast<detail::ColorGrid*>(palette->picker()), nullptr);
  clickWhereUserWould(palette->modeSwitch()->regionAt(2));
  settle();
  auto* sliders = dynamic_cast<detail::HsvSliders*>(palette->picker());
  ASSERT_NE(sliders, nullptr);
  EXPECT_EQ(sliders->sliders()[0]->valueText(), QStringLiteral("30°"));
  brisel::Slider* saturation = sliders->sliders()[1]->slider()->slider();
  // All the way to the start: no saturation, a grey.
  QTest::mousePress(saturation, Qt::LeftButton, {}, QPoint(0, saturation->height() / 2));
  QTest::mouseRelease(saturation, Qt::LeftButton, {}, QPoint(0, saturation->height() / 2));
  settle();
  EXPECT_EQ(colour.value(), Color(0xFFFFFFFF));
  EXPECT_EQ(sliders->sliders()[1]->valueText(), QStringLiteral("0%"));
  const QPoint end(saturation->width() - 1, saturation->height() / 2);
  QTest::mousePress(saturation, Qt::LeftButton, {}, end);
  QTest::mouseRelease(saturation, Qt::LeftButton, {}, end);
  settle();
  EXPECT_EQ(colour.value(), Color(0xFFFF8000)) << "the hue survived the grey";
  EXPECT_EQ(palette->hsv().hue, HsvColor::fromColor(Color(0xFFFF8000)).hue);

  // A grey chosen in the grid: the sliders start again from its hue, 0.
  clickWhereUserWould(palette->modeSwitch()->regionAt(0));
  settle();
  auto* grid = dynamic_cast<detail::ColorGrid*>(palette->picker());
  ASSERT_NE(grid, nullptr);
  clickWhereUserWould(grid, QPoint(grid->width() * 5 / 12 + 2, 2));
  EXPECT_EQ(colour.value(), detail::ColorGrid::rows()[0][5]);
  clickWhereUserWould(palette->modeSwitch()->regionAt(2));
  settle();
  sliders = dynamic_cast<detail::HsvSliders*>(palette->picker());
  ASSERT_NE(sliders, nullptr);
  EXPECT_EQ(sliders->hsv().hue, 0);
  EXPECT_EQ(sliders->sliders()[0]->valueText(), QStringLiteral("0°"));
}

}  // namespace palette_test
}  // namespace korvel::screens
