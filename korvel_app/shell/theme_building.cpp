#include "korvel_app/shell/theme_building.h"

#include <algorithm>

#include "brisel_ui/colour/hct.h"

namespace korvel::shell {

namespace {

double toneOf(brisel::Color color) { return brisel::Hct::fromInt(color.argb()).tone(); }

brisel::Color shifted(brisel::Color color, double by) {
  const brisel::Hct hct = brisel::Hct::fromInt(color.argb());
  return brisel::Color(
      brisel::solveHctToArgb(hct.hue(), hct.chroma(), std::clamp(hct.tone() + by, 0.0, 100.0)));
}

enum class HanVariant { simplified, traditional, japanese, korean };

// The deprecated codes Qt may still hand out, as their current ones.
QString canonicalLanguage(const QLocale& locale) {
  QString name = locale.name().section(QLatin1Char('_'), 0, 0);
  if (name == QLatin1String("iw")) return QStringLiteral("he");
  if (name == QLatin1String("in")) return QStringLiteral("id");
  if (name == QLatin1String("ji")) return QStringLiteral("yi");
  return name;
}

std::optional<HanVariant> hanVariantOf(const QLocale& locale) {
  const QString language = canonicalLanguage(locale);
  if (language == QLatin1String("ja")) return HanVariant::japanese;
  if (language == QLatin1String("ko")) return HanVariant::korean;
  if (language != QLatin1String("zh")) return std::nullopt;
  if (locale.script() == QLocale::TraditionalHanScript) return HanVariant::traditional;
  if (locale.script() == QLocale::SimplifiedHanScript) return HanVariant::simplified;
  const QLocale::Territory territory = locale.territory();
  if (territory == QLocale::Taiwan || territory == QLocale::HongKong || territory == QLocale::Macao)
    return HanVariant::traditional;
  return HanVariant::simplified;
}

}  // namespace

brisel::ColorScheme raiseDarkSurfaces(const brisel::ColorScheme& scheme) {
  if (!scheme.isDark()) return scheme;
  brisel::ColorScheme raised = scheme;
  const double delta = toneOf(scheme.surfaceContainer) - toneOf(scheme.surface);
  raised.surface = scheme.surfaceContainer;
  raised.surfaceDim = shifted(scheme.surfaceDim, delta);
  raised.surfaceBright = shifted(scheme.surfaceBright, delta);
  raised.surfaceContainerLowest = shifted(scheme.surfaceContainerLowest, delta);
  raised.surfaceContainerLow = shifted(scheme.surfaceContainerLow, delta);
  raised.surfaceContainer = scheme.surfaceContainerHigh;
  raised.surfaceContainerHigh = scheme.surfaceContainerHighest;
  raised.surfaceContainerHighest =
      shifted(scheme.surfaceContainerHighest,
              toneOf(scheme.surfaceContainerHighest) - toneOf(scheme.surfaceContainerHigh));
  return raised;
}

QStringList fontFallbacks(const std::optional<QString>& fontFamily, const std::vector<QLocale>& locales) {
  QStringList fallbacks;
  // The platform's own UI font stands first behind a chosen family.
  if (fontFamily) fallbacks << QStringLiteral("Noto Sans");
  HanVariant variant = HanVariant::simplified;
  for (const QLocale& locale : locales) {
    if (const auto found = hanVariantOf(locale)) {
      variant = *found;
      break;
    }
  }
  switch (variant) {
    case HanVariant::simplified:
      fallbacks << QStringLiteral("PingFang SC") << QStringLiteral("Noto Sans CJK SC");
      break;
    case HanVariant::traditional:
      fallbacks << QStringLiteral("PingFang TC") << QStringLiteral("Noto Sans CJK TC");
      break;
    case HanVariant::japanese:
      fallbacks << QStringLiteral("Hiragino Sans") << QStringLiteral("Noto Sans CJK JP");
      break;
    case HanVariant::korean:
      fallbacks << QStringLiteral("Apple SD Gothic Neo") << QStringLiteral("Noto Sans CJK KR");
      break;
  }
  return fallbacks;
}

bool operator==(const AppThemeInputs& a, const AppThemeInputs& b) {
  if (a.scheme != b.scheme || a.fontFamily != b.fontFamily || a.locales.size() != b.locales.size()) return false;
  for (std::size_t i = 0; i < a.locales.size(); ++i) {
    if (a.locales[i].bcp47Name() != b.locales[i].bcp47Name()) return false;
  }
  return true;
}

brisel::ThemeDataPtr AppThemes::themeFor(brisel::Brightness brightness, const AppThemeInputs& inputs) {
  std::optional<Built>& built = brightness == brisel::Brightness::dark ? _dark : _light;
  if (built && built->inputs == inputs) return built->theme;
  brisel::ThemeDataOptions options{.brightness = brightness,
                                   .colorScheme = std::make_shared<const brisel::ColorScheme>(inputs.scheme),
                                   .fontFamily = inputs.fontFamily,
                                   .fontFamilyFallback = fontFallbacks(inputs.fontFamily, inputs.locales)};
  if (brightness == brisel::Brightness::dark)
    options.elevatedColorScheme = std::make_shared<const brisel::ColorScheme>(raiseDarkSurfaces(inputs.scheme));
  built = Built{.inputs = inputs, .theme = brisel::ThemeData::create(options)};
  return built->theme;
}

AppThemes& appThemes() {
  static AppThemes themes;
  return themes;
}

}  // namespace korvel::shell
