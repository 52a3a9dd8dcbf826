#include <gtest/gtest.h>

#include "codeloom/tests/renderer_fixture.h"

namespace korvel::codeloom::testing {
namespace {

using RendererPaintTest = RendererFixture;

// The caret and the bracket pair belong to the focused editor; the selection and the find
// matches show either way.
TEST_F(RendererPaintTest, OnlyAFocusedFieldDrawsItsCaretAndBracketPair) {
  CodeFieldConfig config;
  config.theme[QStringLiteral("root")].color = QColor(Qt::black);
  config.theme[QStringLiteral("root")].backgroundColor = QColor(Qt::white);
  config.selectionStyle.cursorColor = QColor(Qt::red);
  config.selectionStyle.selectionColor = QColor(Qt::green);
  show(QStringLiteral("(a)\n\nplain words here"), config);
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

}  // namespace
}  // namespace korvel::codeloom::testing
