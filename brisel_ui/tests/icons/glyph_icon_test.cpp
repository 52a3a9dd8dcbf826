#include "brisel_ui/icons/glyph_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(GlyphIcon, ComparesByGlyphIdentityAndResolvesFromTheIconTheme) {
  const GlyphIconSpec a{glyphs::check(), 1.0, 24, Color(0xff000000)};
  EXPECT_EQ(a, (GlyphIconSpec{glyphs::check(), 1.0, 24, Color(0xff000000)}));
  const GlyphPtr copy = std::make_shared<const Glyph>(*glyphs::check());
  EXPECT_NE(a, (GlyphIconSpec{copy, 1.0, 24, Color(0xff000000)}));

  QWidget host;
  new IconTheme(&host, IconThemeData{.color = Color(0xff102030), .opacity = 0.5, .size = 20, .fill = 0.25});
  auto* icon = new GlyphIcon({.glyph = glyphs::search()}, &host);
  EXPECT_EQ(icon->iconSize(), 20);
  EXPECT_EQ(icon->iconFill(), 0.25);
  EXPECT_EQ(icon->iconColor(), Color(0xff102030).withOpacity(0.5));
  icon->setFill(1.0);
  EXPECT_EQ(icon->iconFill(), 1.0);
  GlyphIcon bare({.glyph = glyphs::search()});
  EXPECT_EQ(bare.iconSize(), 24);
  EXPECT_EQ(bare.iconFill(), 0);

  const ThemeDataPtr theme = ThemeData::create({.brightness = Brightness::dark});
  QWidget themed;
  new Theme(&themed, theme);
  auto* check = new SelectionCheck(&themed);
  EXPECT_EQ(check->spec().glyph, glyphs::check());
  EXPECT_EQ(check->iconFill(), 1);
  EXPECT_EQ(check->iconColor(), theme->colorScheme().primary);
}

TEST(GlyphIcon, MirrorsOnlyGlyphsThatFollowTheTextDirection) {
  const auto drawn = [](const GlyphPtr& glyph, Qt::LayoutDirection direction) {
    GlyphIcon icon({.glyph = glyph, .fill = std::nullopt, .size = 24, .color = Color(0xff000000)});
    icon.setLayoutDirection(direction);
    icon.resize(24, 24);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    icon.render(&image);
    return image;
  };
  const auto same = [](const QImage& a, const QImage& b) {
    return screenshot::isWithin(screenshot::compare(a, b), {.changedChannel = 40, .meanChannelDelta = 1, .changedShare = 0.01});
  };
  const QImage ltr = drawn(glyphs::chevron(), Qt::LeftToRight);
  EXPECT_TRUE(same(drawn(glyphs::chevron(), Qt::RightToLeft), ltr.mirrored(true, false)));
  EXPECT_FALSE(same(drawn(glyphs::chevron(), Qt::RightToLeft), ltr));
  EXPECT_EQ(drawn(glyphs::check(), Qt::RightToLeft), drawn(glyphs::check(), Qt::LeftToRight));
}

TEST(AnimatedGlyph, FillsWhenSelectedAndPopsOnce) {
  test::ManualFrames manual;
  AnimatedGlyph glyph(glyphs::kindGlyph(2), false);
  test::showOffscreen(glyph, {24, 24});
  EXPECT_EQ(glyph.fill(), 0);
  glyph.setSelected(true);
  manual.clock.advance(milliseconds(176));
  EXPECT_GT(glyph.fill(), 0.3);
  EXPECT_LT(glyph.fill(), 0.7);
  EXPECT_TRUE(glyph.isPopping());
  EXPECT_GT(glyph.popScale(), 1.05);
  // Deselecting and selecting again mid-pop: the fill turns, the pop runs on.
  glyph.setSelected(false);
  glyph.setSelected(true);
  manual.clock.advance(milliseconds(192));
  EXPECT_FALSE(glyph.isPopping());
  EXPECT_EQ(glyph.popScale(), 1);
  manual.clock.advance(milliseconds(400));
  EXPECT_EQ(glyph.fill(), 1);
  glyph.setSelected(false);
  manual.clock.advance(milliseconds(400));
  EXPECT_EQ(glyph.fill(), 0);
  EXPECT_FALSE(glyph.isPopping());

  AnimatedGlyph selected(glyphs::kindGlyph(2), true);
  EXPECT_EQ(selected.fill(), 1);
}

TEST(ExpandIcon, TurnsHalfATurnAndStartsTurnedWhenMadeExpanded) {
  test::ManualFrames manual;
  ExpandIcon collapsed(false);
  test::showOffscreen(collapsed, {24, 24});
  EXPECT_EQ(collapsed.turns(), 0);
  collapsed.setExpanded(true);
  manual.clock.advance(milliseconds(96));
  EXPECT_GT(collapsed.turns(), 0);
  EXPECT_LT(collapsed.turns(), 0.5);
  manual.clock.advance(milliseconds(160));
  EXPECT_EQ(collapsed.turns(), 0.5);
  ExpandIcon expanded(true);
  EXPECT_EQ(expanded.turns(), 0.5);
}

}  // namespace
}  // namespace brisel
