// The panel's tokens follow the brightness around them; its card and label draw in them.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "brisel_ui/colour/dynamic_scheme.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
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

// The panel theme's scheme roles come from the tokens of its brightness; the rest stays
// generated from the brand.
TEST(XbThemeData, OverridesTheSchemeRolesWithTheTokensOfItsBrightness) {
  const brisel::Color brand(0xFF2563EB);
  for (const brisel::Brightness brightness : {brisel::Brightness::light, brisel::Brightness::dark}) {
    const bool dark = brightness == brisel::Brightness::dark;
    const XbTokens& t = dark ? XbTokens::dark : XbTokens::light;
    const XbThemeDataPtr theme = xbThemeData(brand, brightness);
    const brisel::ColorScheme& s = theme->scheme();
    const struct {
      const char* role;
      brisel::Color actual;
      brisel::Color expected;
    } roles[] = {{"primary", s.primary, brand},
                 {"onPrimary", s.onPrimary, brisel::Color(0xFFFFFFFF)},
                 {"surface", s.surface, t.background},
                 {"onSurface", s.onSurface, t.textPrimary},
                 {"onSurfaceVariant", s.onSurfaceVariant, t.textSecondary},
                 {"surfaceContainerLowest", s.surfaceContainerLowest, t.card},
                 {"surfaceContainerLow", s.surfaceContainerLow, t.card},
                 {"surfaceContainer", s.surfaceContainer, t.muted},
                 {"surfaceContainerHigh", s.surfaceContainerHigh, t.muted},
                 {"surfaceContainerHighest", s.surfaceContainerHighest, t.muted},
                 {"outline", s.outline, t.border},
                 {"outlineVariant", s.outlineVariant, t.border},
                 {"inverseSurface", s.inverseSurface, t.textPrimary},
                 {"inverseOnSurface", s.inverseOnSurface, t.background},
                 {"surfaceTint", s.surfaceTint, brisel::Color(0x00000000)}};
    for (const auto& r : roles) EXPECT_EQ(r.actual, r.expected) << r.role << (dark ? " dark" : " light");
    EXPECT_EQ(s.brightness, brightness);
    EXPECT_EQ(theme->tokens, &t);
    // Only the light theme takes its bright and dim surfaces from the tokens.
    const brisel::ColorScheme generated = brisel::ColorScheme::fromDynamicScheme(
        brisel::DynamicScheme::fidelity(brisel::Hct::fromInt(brand.argb()), dark));
    EXPECT_EQ(s.surfaceBright, dark ? generated.surfaceBright : t.card);
    EXPECT_EQ(s.surfaceDim, dark ? generated.surfaceDim : t.muted);
    EXPECT_NE(generated.surfaceBright, t.card);
    // The error colour is the generated one, and the input's error border takes it.
    EXPECT_EQ(s.error, generated.error);
    EXPECT_EQ(theme->input.errorBorder, generated.error);
    EXPECT_EQ(theme->kit->scaffoldBackgroundColor(), t.background);
  }
}

TEST(XbThemeData, TextStylesAndComponentSettings) {
  const brisel::Color brand = kXbDefaultBrand;
  const XbThemeDataPtr theme = xbThemeData(brand, brisel::Brightness::dark);
  const XbTokens& t = XbTokens::dark;
  const struct {
    const char* name;
    const brisel::TextStyle& style;
    double size;
    int weight;
    brisel::Color color;
    double spacing;
  } styles[] = {{"headlineSmall", theme->text.headlineSmall, 20, 700, t.textPrimary, -0.4},
                {"titleLarge", theme->text.titleLarge, 20, 700, t.textPrimary, -0.4},
                {"titleMedium", theme->text.titleMedium, 15, 600, t.textPrimary, 0},
                {"titleSmall", theme->text.titleSmall, 13.5, 600, t.textPrimary, 0},
                {"bodyMedium", theme->text.bodyMedium, 14, 400, t.textPrimary, 0},
                {"bodySmall", theme->text.bodySmall, 12.5, 400, t.textSecondary, 0},
                {"labelLarge", theme->text.labelLarge, 15, 600, t.textPrimary, 0},
                {"labelMedium", theme->text.labelMedium, 12, 500, t.textSecondary, 0},
                {"filled button", theme->filledButton.text, 15.5, 600, t.textPrimary, 0},
                {"outlined button", theme->outlinedButton.text, 15, 700, t.textPrimary, 0},
                {"dialog title", theme->dialog.title, 18, 700, t.textPrimary, 0},
                {"dialog content", theme->dialog.content, 14, 400, t.textSecondary, 0},
                {"list tile title", theme->listTile.title, 15, 400, t.textPrimary, 0}};
  for (const auto& c : styles) {
    EXPECT_EQ(c.style.fontSize, c.size) << c.name;
    EXPECT_EQ(c.style.fontWeight, c.weight) << c.name;
    EXPECT_EQ(c.style.color, c.color) << c.name;
    EXPECT_EQ(c.style.letterSpacing, c.spacing) << c.name;
  }
  EXPECT_EQ(theme->dialog.content.height, 1.5);
  EXPECT_EQ(theme->filledButton.background, brand);
  EXPECT_EQ(theme->outlinedButton.side, brand.withOpacity(0.4));
  EXPECT_EQ(theme->bottomSheet.background, t.surface);
  EXPECT_EQ(theme->bottomSheet.dragHandle, t.border);
  EXPECT_EQ(theme->bottomSheet.topRadius, 30);
  EXPECT_EQ(theme->dialog.radius, 20);
  EXPECT_EQ(theme->card.side, t.border);
  EXPECT_EQ(theme->progress.color, brand);
  EXPECT_EQ(theme->progress.linearTrack, t.muted);
  EXPECT_EQ(theme->divider.color, t.divider);
}

// The panel's faces fall back on the list of the theme around it, and on fontconfig's pick
// where that names none; a change of the list around it rebuilds the panel theme.
TEST(XbBrandTheme, ItsFacesFallBackOnTheListOfTheThemeAroundIt) {
  const QStringList cjk{QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC")};
  QWidget window;
  auto* around = new brisel::Theme(&window, brisel::ThemeData::create({.fontFamilyFallback = cjk}));
  auto* theme = new XbBrandTheme(kXbDefaultBrand, new QWidget, &window);
  const auto fallbacksOf = [](const XbThemeData& data) {
    return std::vector<QStringList>{data.text.bodyMedium.fontFamilyFallback, data.text.titleMedium.fontFamilyFallback,
                                    data.filledButton.text.fontFamilyFallback, data.dialog.title.fontFamilyFallback,
                                    data.kit->bodyTextStyle().fontFamilyFallback,
                                    data.kit->displayTextStyle().fontFamilyFallback};
  };
  for (const QStringList& list : fallbacksOf(*theme->theme())) EXPECT_EQ(list, cjk);
  around->setValue(brisel::ThemeData::create({}));
  QCoreApplication::processEvents();
  for (const QStringList& list : fallbacksOf(*theme->theme())) EXPECT_TRUE(list.isEmpty()) << list.join(',').toStdString();
  // Pure: the same inputs, the same styles.
  EXPECT_EQ(fallbacksOf(*xbThemeData(kXbDefaultBrand, brisel::Brightness::dark, cjk)).front(), cjk);
}

// The kit's own widgets inside the panel theme take its settings: a filled button on the brand,
// 52 high with white text; an alert dialog on the surface token; a text input filled muted.
TEST(XbBrandTheme, TheKitsButtonsDialogsAndInputsTakeThePanelSettings) {
  for (const auto brightness : {brisel::Brightness::light, brisel::Brightness::dark}) {
    const XbTokens& t = brightness == brisel::Brightness::dark ? XbTokens::dark : XbTokens::light;
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, themeOf(brightness));
    auto* page = new QWidget;
    auto* theme = new XbBrandTheme(kXbDefaultBrand, page, &window);
    window.resize(600, 500);
    theme->setGeometry(window.rect());
    auto* button = new brisel::StyledButton(brisel::ButtonKind::filled, page);
    button->setText(QStringLiteral("我知道了"));
    button->setOnPressed([] {});
    auto* dialog = new brisel::AlertDialog(page);
    dialog->setTitle(QStringLiteral("设备使用与共享说明"));
    dialog->setMessage(QStringLiteral("同一账号可在多台设备上使用。"));
    window.show();
    QCoreApplication::processEvents();
    button->setGeometry(10, 10, 200, button->sizeHint().height());
    dialog->setGeometry(0, 80, 600, 400);
    QCoreApplication::processEvents();
    const QImage face = button->grab().toImage();
    // Past the rounded corner, the fill is the brand over the button's 52, less the two edge
    // rows that blend into what is around.
    int filled = 0;
    for (int y = 0; y < face.height(); ++y) filled += face.pixelColor(24, y) == kXbDefaultBrand.toQColor();
    EXPECT_EQ(filled, 50);
    const QImage card = dialog->grab().toImage();
    const QRectF surface = dialog->surfaceRect();
    EXPECT_EQ(card.pixelColor((surface.bottomLeft() + QPointF(surface.width() / 2, -4)).toPoint()), t.surface.toQColor());
    brisel::ScopeWatcher watcher(page, [] {});
    EXPECT_EQ(brisel::InputDecorationTheme::of(watcher).fillColor, t.muted);
    EXPECT_TRUE(brisel::InputDecorationTheme::of(watcher).filled);
  }
}

// A font made without a theme at hand has the faces of the panel's styles: the same list, so the
// same font engines, and Han text in the face that the application chose.
TEST(XbPixelFont, HasTheFacesOfThePanelsStyles) {
  const QStringList japanese{QStringLiteral("Hiragino Sans"), QStringLiteral("Noto Sans CJK JP")};
  const brisel::ThemeDataPtr application =
      brisel::ThemeData::create({.brightness = brisel::Brightness::light, .fontFamilyFallback = japanese});
  brisel::ThemeData::setFallback(application);
  QWidget host;
  new brisel::Theme(&host, application);
  auto* inner = new QWidget;
  new XbBrandTheme(kXbDefaultBrand, inner, &host);
  brisel::ScopeWatcher watcher(inner, [] {});
  const QFont styled = xbTextStyle(brisel::Theme::of(watcher), nullptr, 14, 600, {}).toFont();
  const QFont plain = xbPixelFont(14, 600);
  EXPECT_EQ(plain.families(), styled.families());
  EXPECT_EQ(plain.families().mid(1), japanese);
  EXPECT_EQ(plain.pixelSize(), 14);
  // A semi-bold the installed faces lack is drawn bold in all of them.
  EXPECT_EQ(plain.weight(), styled.weight());
  EXPECT_EQ(plain.weight(), QFont::Bold);
  EXPECT_EQ(xbPixelFont(12, 400, QStringLiteral("Noto Serif")).families().first(), QStringLiteral("Noto Serif"));
  brisel::ThemeData::setFallback(nullptr);
}

// Inside the brand theme the tokens come from its extension, in the brightness around it;
// outside, and under a plain theme nested inside, from the brightness of the nearest scheme.
TEST(XbTokensOf, ReadsThePanelThemeFirstElseTheBrightness) {
  for (const brisel::Brightness around : {brisel::Brightness::light, brisel::Brightness::dark}) {
    const XbTokens& expected = around == brisel::Brightness::dark ? XbTokens::dark : XbTokens::light;
    QWidget host;
    new brisel::Theme(&host, themeOf(around));
    auto* outside = new QWidget(&host);
    auto* inner = new QWidget;
    auto* brandTheme = new XbBrandTheme(brisel::Color(0xFF2563EB), inner, &host);
    // A plain theme of the other brightness inside the panel.
    auto* nested = new QWidget(inner);
    new brisel::Theme(nested, themeOf(around == brisel::Brightness::dark ? brisel::Brightness::light
                                                                         : brisel::Brightness::dark));
    auto* underNested = new QWidget(nested);

    brisel::ScopeWatcher outsideWatcher(outside, [] {});
    EXPECT_EQ(XbThemeScope::of(outsideWatcher), nullptr);
    EXPECT_EQ(&XbTokens::of(outsideWatcher), &expected);

    brisel::ScopeWatcher insideWatcher(inner, [] {});
    const XbThemeData* panel = XbThemeScope::of(insideWatcher);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, brandTheme->theme().get());
    EXPECT_EQ(panel->tokens, &expected);
    EXPECT_EQ(&XbTokens::of(insideWatcher), &expected);
    EXPECT_EQ(brisel::Theme::colorSchemeOf(insideWatcher).primary, brisel::Color(0xFF2563EB));

    brisel::ScopeWatcher nestedWatcher(underNested, [] {});
    EXPECT_EQ(XbThemeScope::of(nestedWatcher), nullptr);
    EXPECT_NE(&XbTokens::of(nestedWatcher), &expected);
  }
}

}  // namespace
}  // namespace korvel::xboard
