#pragma once

// What the root view builds its themes from: the dark scheme's raised surfaces and the font
// fallbacks of the locales in use.

#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QStringList>

#include "brisel_ui/colour/color_scheme.h"

namespace korvel::shell {

// For a dark scheme the surfaces one step up (the surface becomes the container, and so on),
// the extremes shifted by the tone steps they lose; a light scheme comes back unchanged.
brisel::ColorScheme raiseDarkSurfaces(const brisel::ColorScheme& scheme);

// With a chosen family the platform's system font first; then the CJK family of the first
// locale that decides the Han variant (simplified when none does).
QStringList fontFallbacks(const std::optional<QString>& fontFamily, const std::vector<QLocale>& locales);

}  // namespace korvel::shell
