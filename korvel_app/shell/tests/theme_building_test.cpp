// The inputs of the root view's themes.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <set>

#include "brisel_ui/colour/hct.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/shell/theme_building.h"

namespace korvel::shell {
namespace {

double tone(brisel::Color color) { return brisel::Hct::fromInt(color.argb()).tone(); }

TEST(RaiseDarkSurfaces, MovesEverySurfaceOneStepUp) {
  const brisel::ColorScheme dark = brisel::ColorScheme::fromSeed(brisel::Brightness::dark, brisel::Color(0xFF007AFF));
  const brisel::ColorScheme raised = raiseDarkSurfaces(dark);
  EXPECT_EQ(raised.surface, dark.surfaceContainer);
  EXPECT_EQ(raised.surfaceContainer, dark.surfaceContainerHigh);
  EXPECT_EQ(raised.surfaceContainerHigh, dark.surfaceContainerHighest);
  const double delta = tone(dark.surfaceContainer) - tone(dark.surface);
  EXPECT_NEAR(tone(raised.surfaceContainerLow), tone(dark.surfaceContainerLow) + delta, 0.6);
  EXPECT_GT(tone(raised.surfaceContainerHighest), tone(dark.surfaceContainerHighest));
  EXPECT_EQ(raised.primary, dark.primary) << "only surfaces move";

  const brisel::ColorScheme light = brisel::ColorScheme::fromSeed(brisel::Brightness::light, brisel::Color(0xFF007AFF));
  EXPECT_EQ(raiseDarkSurfaces(light), light);
}

TEST(FontFallbacks, FollowTheHanVariantOfTheFirstDecidingLocale) {
  struct Case {
    const char* name;
    std::vector<QLocale> locales;
    QString expected;
  };
  const Case cases[] = {
      {"none decides", {QLocale(QLocale::English)}, "PingFang SC"},
      {"Taiwan", {QLocale(QLocale::Chinese, QLocale::Taiwan)}, "PingFang TC"},
      {"script before country",
       {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::Taiwan)},
       "PingFang SC"},
      {"the first deciding locale", {QLocale(QLocale::English), QLocale(QLocale::Japanese), QLocale(QLocale::Korean)},
       "Hiragino Sans"},
      {"Korean", {QLocale(QLocale::Korean)}, "Apple SD Gothic Neo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList fallbacks = fontFallbacks(std::nullopt, c.locales);
    ASSERT_FALSE(fallbacks.isEmpty());
    EXPECT_EQ(fallbacks.front(), c.expected);
  }
  EXPECT_EQ(fontFallbacks(QStringLiteral("Inter"), {}).size(), 3) << "the system font comes first for a chosen family";
}

TEST(AppThemes, HandOutTheSameThemeUntilAnInputOfItsBrightnessChanges) {
  AppThemes themes;
  const brisel::ColorScheme light = brisel::ColorScheme::fromSeed(brisel::Brightness::light, brisel::Color(0xff2563eb));
  const brisel::ColorScheme dark = brisel::ColorScheme::fromSeed(brisel::Brightness::dark, brisel::Color(0xff2563eb));
  const AppThemeInputs inputs{.scheme = light, .fontFamily = std::nullopt, .locales = {QLocale(QStringLiteral("en_US"))}};
  const brisel::ThemeDataPtr first = themes.themeFor(brisel::Brightness::light, inputs);
  EXPECT_EQ(themes.themeFor(brisel::Brightness::light, inputs), first) << "nothing changed: the same theme";

  const brisel::ThemeDataPtr night =
      themes.themeFor(brisel::Brightness::dark, AppThemeInputs{.scheme = dark, .locales = inputs.locales});
  EXPECT_NE(night, first);
  EXPECT_EQ(themes.themeFor(brisel::Brightness::light, inputs), first) << "the other brightness leaves it alone";

  AppThemeInputs chinese = inputs;
  chinese.locales = {QLocale(QStringLiteral("zh_CN"))};
  const brisel::ThemeDataPtr rebuilt = themes.themeFor(brisel::Brightness::light, chinese);
  EXPECT_NE(rebuilt, first) << "another locale: other font fallbacks";
  AppThemeInputs font = chinese;
  font.fontFamily = QStringLiteral("DejaVu Serif");
  EXPECT_NE(themes.themeFor(brisel::Brightness::light, font), rebuilt);
  EXPECT_EQ(themes.themeFor(brisel::Brightness::light, font), themes.themeFor(brisel::Brightness::light, font));
}

}  // namespace
}  // namespace korvel::shell

namespace korvel::shell {
namespace {

TEST(AppThemes, AChosenFamilyNoLongerInstalledFallsBackToAnInstalledFont) {
  AppThemes themes;
  const brisel::ColorScheme light = brisel::ColorScheme::fromSeed(brisel::Brightness::light, brisel::Color(0xff2563eb));
  const std::vector<QLocale> locales{QLocale(QStringLiteral("en_US"))};
  const QString gone = QStringLiteral("Korvel Gone Sans");
  ASSERT_FALSE(QFontDatabase::families().contains(gone));
  const brisel::ThemeDataPtr theme =
      themes.themeFor(brisel::Brightness::light, AppThemeInputs{.scheme = light, .fontFamily = gone, .locales = locales});
  const brisel::TextStyle body = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, *theme);
  EXPECT_EQ(body.fontFamily, gone) << "the stored name is kept";
  const QString drawn = QFontInfo(body.toFont()).family();
  EXPECT_NE(drawn, gone);
  EXPECT_TRUE(QFontDatabase::families().contains(drawn)) << drawn.toStdString();
}

void collectCharacters(const std::vector<l10n::MessagePiece>& pieces, std::set<char32_t>& out) {
  for (const l10n::MessagePiece& piece : pieces) {
    for (const char32_t c : piece.text.toUcs4()) out.insert(c);
    for (const auto& [category, branch] : piece.branches) collectCharacters(branch, out);
  }
}

// Every character a table writes, line breaks aside.
std::set<char32_t> charactersOf(const l10n::MessageTable& table) {
  std::set<char32_t> characters;
  for (const auto& message : table.messages) {
    if (!message) continue;
    for (const char32_t c : message->fixed.toUcs4()) characters.insert(c);
    collectCharacters(message->pieces, characters);
  }
  characters.erase(U'\n');
  return characters;
}

// The face that draws `c` in a text of `families`, as a laid-out line draws it: none when that
// face has no glyph for it.
std::optional<QString> faceFor(const QStringList& families, char32_t c) {
  QFont font;
  font.setFamilies(families);
  QTextLayout layout(QString::fromUcs4(&c, 1), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty() || runs.front().glyphIndexes().front() == 0)
    return std::nullopt;
  return runs.front().rawFont().familyName();
}

// What scripts/setup installs covers the Korean and Japanese tables through the theme's chain,
// and kanji come from the Japanese face, not the Chinese one.
TEST(FontFallbacks, FindAFaceForEveryCharacterOfTheKoreanAndJapaneseTables) {
  AppThemes themes;
  const brisel::ColorScheme light = brisel::ColorScheme::fromSeed(brisel::Brightness::light, brisel::Color(0xff2563eb));
  const std::pair<const char*, QString> cases[] = {{"ko", QStringLiteral("Noto Sans CJK KR")},
                                                   {"ja", QStringLiteral("Noto Sans CJK JP")}};
  for (const auto& [locale, face] : cases) {
    SCOPED_TRACE(locale);
    // As the application's root does when a theme brings other fallbacks: Qt's engine cache
    // tells chains of one length apart only by their first family.
    QFont::cleanup();
    const l10n::MessageTable* table = l10n::exactLocaleTable(locale);
    ASSERT_NE(table, nullptr);
    const brisel::ThemeDataPtr theme = themes.themeFor(
        brisel::Brightness::light,
        AppThemeInputs{.scheme = light, .locales = {QLocale(QString::fromLatin1(locale))}});
    const QStringList families = brisel::resolveAppTextStyle(brisel::AppTextStyle::body, *theme).toFont().families();
    ASSERT_TRUE(QFontDatabase::hasFamily(face)) << "scripts/setup installs " << face.toStdString();
    int missing = 0;
    for (const char32_t c : charactersOf(*table)) {
      if (faceFor(families, c)) continue;
      if (++missing > 5) continue;
      ADD_FAILURE() << "no face in " << families.join(u", ").toStdString() << " draws U+" << std::hex
                    << std::uppercase << unsigned(c);
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(faceFor(families, U'語'), face) << "the language's own Han forms";
    // A first family the font database cannot load would hand Latin to the CJK face, and keep
    // that face's file and tables in memory for every text.
    EXPECT_EQ(faceFor(families, U'A'), families.front()) << "Latin in the UI face";
  }
}

}  // namespace
}  // namespace korvel::shell
