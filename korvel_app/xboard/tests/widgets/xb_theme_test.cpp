// The panel's tokens follow the brightness around them; its card and label draw in them.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {
namespace {

brisel::ThemeDataPtr themeOf(brisel::Brightness brightness) {
  return brisel::ThemeData::create({.brightness = brightness});
}

TEST(XbLightBrand, IsTheTunedToneForTheDefaultBrandElseSixteenPercentTowardsWhite) {
  const struct {
    std::uint32_t brand;
    std::uint32_t light;
  } cases[] = {{0xFFD92E1A, 0xFFFF5A44},
               // One step off the default brand is mixed like any other.
               {0xFFD92E1B, 0xFFDF4F3F},
               {0xFF2563EB, 0xFF487CEE},
               {0xFF000000, 0xFF292929},
               {0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& c : cases)
    EXPECT_EQ(xbLightBrand(brisel::Color(c.brand)), brisel::Color(c.light)) << std::hex << c.brand;
}

TEST(XbCard, FillsItsBoxWithTheCardTokenOfTheBrightnessAroundIt) {
  for (const brisel::Brightness brightness : {brisel::Brightness::light, brisel::Brightness::dark}) {
    QWidget host;
    new brisel::Theme(&host, themeOf(brightness));
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(300, 200);
    host.show();
    auto* card = new XbCard(new QWidget, {.inset = {16, 16, 16, 16}, .radius = 16}, &host);
    card->setGeometry(0, 0, 200, 120);
    card->show();
    const XbTokens& expected = brightness == brisel::Brightness::dark ? XbTokens::dark : XbTokens::light;
    const QImage image = brisel::screenshot::renderWidget(*card, card->size());
    const QPoint centre = card->box().center().toPoint();
    EXPECT_EQ(image.pixelColor(centre), expected.card.toQColor());
    // Its outline, halfway down the left edge, is the border token.
    EXPECT_EQ(image.pixelColor(QPoint(int(card->box().left()), centre.y())), expected.border.toQColor());
    // The shadow's room stays out of the box.
    EXPECT_EQ(card->box().bottom(), 120 - XbCard::shadowRoom().bottom());
    EXPECT_EQ(card->child()->geometry(), QRect(22, 16, 156, 78));
  }
}

TEST(XbCard, TakesTheOtherSetWhenTheThemeAroundItChangesBrightness) {
  QWidget host;
  auto* theme = new brisel::Theme(&host, themeOf(brisel::Brightness::light));
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.resize(300, 200);
  host.show();
  auto* card = new XbCard(new QWidget, {}, &host);
  card->setGeometry(0, 0, 200, 120);
  card->show();
  const QPoint centre = card->box().center().toPoint();
  EXPECT_EQ(brisel::screenshot::renderWidget(*card, card->size()).pixelColor(centre), XbTokens::light.card.toQColor());
  theme->setValue(themeOf(brisel::Brightness::dark));
  EXPECT_EQ(brisel::screenshot::renderWidget(*card, card->size()).pixelColor(centre), XbTokens::dark.card.toQColor());
}

}  // namespace
}  // namespace korvel::xboard
