#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "platform/records/enums.h"

class QFont;

namespace brisel {

class ThemeData;

// What text is drawn with. Sizes are logical pixels; `height` is the line height as a
// multiple of the size (the font's own when absent).
struct TextStyle {
  QString fontFamily;
  QStringList fontFamilyFallback;
  double fontSize = 14;
  std::optional<double> height;
  int fontWeight = 400;
  double letterSpacing = 0;
  std::optional<Color> color;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;

  // The line height in logical pixels, when the style fixes one.
  std::optional<double> lineHeight() const;
  // The family first, then the fallbacks; pixel size rounded to whole pixels.
  QFont toFont() const;
};

// The kit's type scale, from the largest size down.
KORVEL_ENUM(AppTextStyle, display, largeTitle, title1, pageTitle, title2, title3, headline, body, callout, subheadline,
            footnote, caption1, caption2)

struct AppTextStyleMetrics {
  double fontSize;
  double lineHeight;
  int weight;
  int emphasizedWeight;
};

AppTextStyleMetrics appTextStyleMetrics(AppTextStyle style);

// `base` with the style's size, line height, weight (emphasized or not) and no letter spacing.
TextStyle applyAppTextStyle(AppTextStyle style, const TextStyle& base, bool emphasized = false);
// The style on the theme's display face from the size of `title3` up, else on its text face.
TextStyle resolveAppTextStyle(AppTextStyle style, const ThemeData& theme, bool emphasized = false);

// A text style of exactly `fontSize` with one line `lineHeight` tall: on the display face
// from the size of `title3` up (or for a NaN size), else on the text face; letter spacing 0.
TextStyle textStyleForSize(const ThemeData& theme, int fontWeight, double lineHeight, double fontSize);

}  // namespace brisel
