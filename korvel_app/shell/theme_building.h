#pragma once

// What the root view builds its themes from: the dark scheme's raised surfaces and the font
// fallbacks of the locales in use.

#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QStringList>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/theme/theme_data.h"

namespace korvel::shell {

// For a dark scheme the surfaces one step up (the surface becomes the container, and so on),
// the extremes shifted by the tone steps they lose; a light scheme comes back unchanged.
brisel::ColorScheme raiseDarkSurfaces(const brisel::ColorScheme& scheme);

// With a chosen family the platform's system font first; then the CJK family of the first
// locale that decides the Han variant (simplified when none does).
QStringList fontFallbacks(const std::optional<QString>& fontFamily, const std::vector<QLocale>& locales);

// What the theme of one brightness is built from.
struct AppThemeInputs {
  brisel::ColorScheme scheme;
  std::optional<QString> fontFamily;
  // The preferred locales, most preferred first.
  std::vector<QLocale> locales;
  friend bool operator==(const AppThemeInputs& a, const AppThemeInputs& b);
};

// One theme per brightness, built again only when the inputs for that brightness differ from
// the ones it was built from; otherwise the same theme object is handed out again, so the kit
// root refreshes nothing. Filled when first asked.
class AppThemes {
 public:
  brisel::ThemeDataPtr themeFor(brisel::Brightness brightness, const AppThemeInputs& inputs);

 private:
  struct Built {
    AppThemeInputs inputs;
    brisel::ThemeDataPtr theme;
  };
  std::optional<Built> _light;
  std::optional<Built> _dark;
};

// The process's themes.
AppThemes& appThemes();

}  // namespace korvel::shell
