#include "brisel_ui/text/text_field.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/tests/text/text_field_test_support.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {
namespace fields_test {

// The outline's colour halfway down the field's left edge.
QColor outlineColor(TextField& field) {
  QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  field.render(&image);
  return image.pixelColor(0, field.height() / 2);
}

TEST(TextField, BorderMovesToTheFocusedLookOnTheFrameClock) {
  test::ManualFrames frames;
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());
  const auto side = [&] { return outlineColor(*field); };
  const QColor rest = side();
  field->setFocusedLook(true);
  EXPECT_EQ(side(), rest) << "starts from the resting border";
  frames.clock.advance(std::chrono::milliseconds(200));
  EXPECT_NE(side(), rest);

  // A new error line fades in; one already shown stays.
  field->setDecoration(InputDecoration{.errorText = QStringLiteral("Required")});
  EXPECT_EQ(field->errorLineOpacity(), 0);
  frames.clock.advance(std::chrono::milliseconds(80));
  EXPECT_GT(field->errorLineOpacity(), 0);
  EXPECT_LT(field->errorLineOpacity(), 1);
  frames.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(field->errorLineOpacity(), 1);
  field->setDecoration(InputDecoration{.errorText = QStringLiteral("Still required")});
  EXPECT_EQ(field->errorLineOpacity(), 1);
}

// An error longer than the field is cut to one line unless the decoration allows more lines;
// then the field grows by whole lines, up to the limit.
TEST(TextField, ALongErrorWrapsUpToItsLineLimit) {
  const QString error = QStringLiteral("The auto-update interval must be greater than 0, and it is not");
  const auto heightWith = [&](std::optional<QString> text, std::optional<int> lines) {
    TextField field;
    field.setDecoration(InputDecoration{.errorText = text, .errorMaxLines = lines});
    return field.heightForWidth(160);
  };
  const int oneLine = heightWith(QStringLiteral("Required"), std::nullopt);
  EXPECT_EQ(heightWith(error, std::nullopt), oneLine) << "one line with an ellipsis by default";
  const int two = heightWith(error, 2);
  const int three = heightWith(error, 3);
  EXPECT_GT(two, oneLine);
  EXPECT_EQ(three - two, two - oneLine) << "each further line adds one line's height";
  EXPECT_EQ(heightWith(QStringLiteral("Required"), 3), oneLine) << "a short error keeps one line";
}

// The hint fades out over 20 ms as text arrives and the prefix and suffix fade in over 167 ms;
// under reduced motion both jump.
TEST(TextField, HintAndAffixesFadeOnTheFrameClock) {
  for (const bool reduced : {false, true}) {
    test::ManualFrames frames;
    frames.frames.setReducedMotion(reduced);
    QWidget window;
    auto* field = new TextField(&window);
    field->setDecoration(InputDecoration{.hintText = QStringLiteral("Port"), .prefixText = QStringLiteral("tcp://")});
    test::showOffscreen(window);
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    EXPECT_EQ(field->hintOpacity(), 1);
    EXPECT_EQ(field->affixOpacity(), 0);

    typeAtEnd(field, QStringLiteral("7"));
    if (!reduced) {
      EXPECT_EQ(field->hintOpacity(), 1) << "starts from where it stood";
      frames.clock.advance(std::chrono::milliseconds(16));
      EXPECT_GT(field->affixOpacity(), 0);
      EXPECT_LT(field->affixOpacity(), 1);
      frames.clock.advance(std::chrono::milliseconds(48));
      EXPECT_EQ(field->hintOpacity(), 0);
      EXPECT_LT(field->affixOpacity(), 1) << "the affixes take longer";
      frames.clock.advance(std::chrono::milliseconds(200));
    } else {
      frames.clock.advance(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(field->hintOpacity(), 0) << reduced;
    EXPECT_EQ(field->affixOpacity(), 1) << reduced;
  }
}

// A new theme's border colours fade in over 167 ms from the old ones; under reduced motion at
// once.
TEST(TextField, BorderFadesToANewTheme) {
  for (const bool reduced : {false, true}) {
    test::ManualFrames frames;
    frames.frames.setReducedMotion(reduced);
    QWidget window;
    auto* theme = new Theme(&window, ThemeData::create({.brightness = Brightness::light}));
    auto* field = new TextField(&window);
    field->setDecoration(InputDecoration{});
    test::showOffscreen(window);
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    const auto side = [&] { return outlineColor(*field); };
    const QColor light = side();
    theme->setValue(ThemeData::create({.brightness = Brightness::dark}));
    test::settle();
    if (!reduced) {
      EXPECT_EQ(side(), light) << "starts from the old colours";
      frames.clock.advance(std::chrono::milliseconds(64));
      const QColor between = side();
      EXPECT_NE(between, light);
      frames.clock.advance(std::chrono::milliseconds(200));
      EXPECT_NE(side(), between);
    }
    frames.clock.advance(std::chrono::milliseconds(16));
    const QColor dark = side();
    EXPECT_NE(dark, light) << reduced;
    frames.clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(side(), dark) << reduced;
  }
}

// The kit's caret: primary, and the error colour while the field is in error, also past its
// character limit.
TEST(TextField, CaretTakesTheErrorColour) {
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  field->setMaxLength(3);
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());
  EXPECT_EQ(field->caretColor(), field->colorScheme().primary);
  field->setText(QStringLiteral("abcd"));
  EXPECT_EQ(field->caretColor(), field->colorScheme().error);
  field->setText(QStringLiteral("ab"));
  field->setDecoration(InputDecoration{.errorText = QStringLiteral("Taken")});
  EXPECT_EQ(field->caretColor(), field->colorScheme().error);

  // Drawn in that colour, 2 px wide, in the line editor and in the multi-line one.
  for (const bool multi : {false, true}) {
    field->setMaxLines(multi ? std::nullopt : std::optional(1));
    field->setFocusedLook(true);
    field->input()->setFocus();
    QImage image(field->input()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    field->input()->render(&image);
    int caretColumns = 0;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, image.height() / 2) == field->colorScheme().error.toQColor()) ++caretColumns;
    EXPECT_EQ(caretColumns, 2) << multi;
  }
}


// Typed text ends where the caret begins: the caret stands after the last glyph, not over it.
TEST(TextField, CaretStandsAfterTheLastGlyph) {
  QWidget window;
  auto* field = new TextField(&window);
  field->setDecoration(InputDecoration{});
  test::showOffscreen(window);
  field->setGeometry(0, 0, 300, field->sizeHint().height());
  const auto picture = [&] {
    QImage image(field->input()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    field->input()->render(&image);
    return image;
  };
  for (const bool multi : {false, true}) {
    field->setMaxLines(multi ? std::nullopt : std::optional(1));
    field->setText(QString());
    field->input()->setFocus();
    QTest::keyClicks(field->input(), QStringLiteral("WM"));
    field->setFocusedLook(true);
    const QImage withCaret = picture();
    field->setFocusedLook(false);
    field->input()->clearFocus();
    const QImage glyphs = picture();
    const QColor caret = field->caretColor().toQColor();
    int caretColumns = 0;
    for (int x = 0; x < withCaret.width(); ++x) {
      if (withCaret.pixelColor(x, withCaret.height() / 2) != caret) continue;
      ++caretColumns;
      for (int y = 0; y < glyphs.height(); ++y)
        EXPECT_EQ(glyphs.pixelColor(x, y), QColor(Qt::white)) << "the caret covers ink at " << x << ", " << y
                                                              << (multi ? " (multi-line)" : "");
    }
    EXPECT_EQ(caretColumns, 2) << multi;
  }
}

}  // namespace fields_test
}  // namespace brisel
