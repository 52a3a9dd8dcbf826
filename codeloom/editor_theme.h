#pragma once

#include <QColor>

#include "codeloom/styling.h"

namespace korvel::codeloom {

// The highlighting theme of the editor page: the dark or light one-theme pair with the class
// names our lexers emit filled in from the ones the themes style. A valid `onSurface` and
// `surface` give "root" its colour and background (the page's colour scheme); otherwise the
// theme's own stay. `json` styles keywords as literals.
SyntaxTheme editorThemeMap(bool dark, bool json, QColor onSurface = {}, QColor surface = {});

}  // namespace korvel::codeloom
