#include <gtest/gtest.h>

#include <QFontInfo>
#include <QInputMethodEvent>

#include "codeloom/tests/renderer_fixture.h"

namespace korvel::codeloom::testing {
namespace {

// A face that is not installed, or only an alias of one, must not leave the colour emoji font
// to draw the text: its digits are pictures, and costly to draw.
TEST(CodeFontTest, TheEmojiFontNeverDrawsPlainText) {
  for (const QString& family : {QStringLiteral("Sans Serif"), QStringLiteral("No Such Face"), kDefaultCodeFontFamily}) {
    const QFontInfo info(fontOf(TextStyle{}, family, 12));
    EXPECT_NE(info.family(), QStringLiteral("Noto Color Emoji")) << family.toStdString();
  }
}

class RendererPaintTest : public RendererFixture {
 protected:
  static CodeFieldConfig blackOnWhite() {
    CodeFieldConfig config;
    config.theme[QStringLiteral("root")].color = QColor(Qt::black);
    config.theme[QStringLiteral("root")].backgroundColor = QColor(Qt::white);
    config.selectionStyle.cursorColor = QColor(Qt::red);
    config.selectionStyle.selectionColor = QColor(Qt::green);
    return config;
  }
  static int darkest(const QImage& image, QRect area) {
    int result = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) result = std::min(result, image.pixelColor(x, y).lightness());
    return result;
  }
  QRect numberArea(std::int64_t line) {
    const QRectF row = renderer->offsetRect(controller.lineStart(line));
    return QRectF(0, row.top(), renderer->gutterWidth() - 24, row.height()).toAlignedRect();
  }
};

// The caret and the bracket pair belong to the focused editor; the selection and the find
// matches show either way.
TEST_F(RendererPaintTest, OnlyAFocusedFieldDrawsItsCaretAndBracketPair) {
  show(QStringLiteral("(a)\n\nplain words here"), blackOnWhite());
  const auto matches = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{11, 16});
  controller.setSearchHighlights(PackedHighlights(matches, 0));
  controller.setSelection(TextSelection::collapsed(3));  // after ")"
  bool focused = true;
  CodeFieldHooks hooks;
  hooks.hasFocus = [&focused] { return focused; };
  renderer->setHooks(hooks);
  const auto hasColour = [](const QImage& image, QRect area, auto test) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (test(image.pixelColor(x, y))) return true;
    return false;
  };
  const auto red = [](QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
  const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 80; };
  const QRect caret = renderer->offsetRect(3).toAlignedRect().adjusted(-1, 0, 2, 0);
  const QRectF opener = renderer->offsetRect(0);
  // The outline runs 1.5 left of the bracket's box.
  const QRect outline = QRectF(opener.left() - 3, opener.top(), 3, opener.height()).toAlignedRect();
  const QRect match = renderer->offsetRect(12).toAlignedRect().adjusted(0, 2, 4, -2);
  QImage image = paint();
  EXPECT_TRUE(hasColour(image, caret, red));
  EXPECT_TRUE(hasColour(image, outline, [](QColor c) { return c.lightness() < 160; }));
  EXPECT_TRUE(hasColour(image, match, blue));
  focused = false;
  image = paint();
  EXPECT_FALSE(hasColour(image, caret, red));
  EXPECT_FALSE(hasColour(image, outline, [](QColor c) { return c.lightness() < 160; }));
  EXPECT_TRUE(hasColour(image, match, blue));
  // A selection across the empty line marks it with a block.
  controller.setSelection({1, controller.lineStart(2) + 2});
  image = paint();
  const QRect emptyLine = renderer->offsetRect(controller.lineStart(1)).toAlignedRect().adjusted(1, 2, 6, -2);
  EXPECT_TRUE(hasColour(image, emptyLine, [](QColor c) { return c.green() > 200 && c.red() < 80; }));
}

// The composing text is drawn over a box of the background at the caret; without a theme
// that box is black, and the text is white on it rather than black.
TEST_F(RendererPaintTest, ACompositionIsReadableWithAndWithoutATheme) {
  const auto compose = [&] {
    controller.setSelection(TextSelection::collapsed(2));
    QInputMethodEvent event(QStringLiteral("wwww"), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 4, 1, QVariant())});
    controller.inputMethodEvent(event);
    ASSERT_TRUE(controller.composition().has_value());
  };
  const auto lightnessRange = [](const QImage& image, QRect area) {
    int low = 255, high = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        low = std::min(low, image.pixelColor(x, y).lightness());
        high = std::max(high, image.pixelColor(x, y).lightness());
      }
    return std::pair(low, high);
  };
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "themed" : "no theme");
    show(QStringLiteral("ab\ncd"), themed ? blackOnWhite() : CodeFieldConfig{});
    compose();
    const QRectF at = renderer->offsetRect(2);
    const QRect box = QRectF(at.left() + 1, at.top() + 2, 20, at.height() - 4).toAlignedRect();
    const auto [low, high] = lightnessRange(paint(), box);
    EXPECT_GT(high - low, 120) << "the composing text stands out from its box";
  }
}

// The selection's lines have strong numbers; a selection ending at a line's start leaves it out.
TEST_F(RendererPaintTest, LineNumbersOfTheSelectionStandOut) {
  show(numberedLines(6), blackOnWhite());
  struct Case {
    TextSelection selection;
    std::vector<bool> strong;
  };
  const std::int64_t line2 = controller.lineStart(2);
  const std::int64_t line4 = controller.lineStart(4);
  for (const Case& c : {Case{TextSelection::collapsed(line2 + 1), {false, false, true, false, false}},
                        Case{{line2 + 1, line4}, {false, false, true, true, false}},
                        Case{{line4 + 2, line2}, {false, false, true, true, true}}}) {
    controller.setSelection(c.selection);
    const QImage image = paint();
    for (std::size_t line = 0; line < c.strong.size(); ++line) {
      const int dark = darkest(image, numberArea(static_cast<std::int64_t>(line)));
      EXPECT_EQ(dark < 60, c.strong[line]) << "line " << line << " of " << c.selection.base << "-" << c.selection.extent;
    }
  }
}

TEST_F(RendererPaintTest, ScrollingSidewaysKeepsTheNumbersAndClipsTheCaretAtTheGutter) {
  show(QString(400, QLatin1Char('m')) + QStringLiteral("\nsecond"), blackOnWhite());
  const QImage before = paint();
  horizontal.jumpTo(30);
  const QImage after = paint();
  const QRect gutter(0, 0, qRound(renderer->gutterWidth()) - 1, renderer->height());
  EXPECT_EQ(before.copy(gutter), after.copy(gutter));
  // The caret at the line's start lies under the gutter now.
  EXPECT_LT(renderer->caretOffset().x(), renderer->gutterWidth());
  bool red = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < gutter.right(); ++x) {
      const QColor c = after.pixelColor(x, y);
      red = red || (c.red() > 200 && c.green() < 80);
    }
  }
  EXPECT_FALSE(red);
}

}  // namespace
}  // namespace korvel::codeloom::testing
