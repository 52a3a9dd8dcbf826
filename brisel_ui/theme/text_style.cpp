#include "brisel_ui/theme/text_style.h"

#include <QFont>
#include <algorithm>
#include <cmath>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {

std::optional<double> TextStyle::lineHeight() const {
  if (!height) return std::nullopt;
  return *height * fontSize;
}

QFont TextStyle::toFont() const {
  QFont font;
  QStringList families;
  if (!fontFamily.isEmpty()) families << fontFamily;
  families << fontFamilyFallback;
  if (!families.isEmpty()) font.setFamilies(families);
  font.setPixelSize(std::max(1, int(std::lround(fontSize))));
  font.setWeight(QFont::Weight(std::clamp(fontWeight, 1, 1000)));
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

AppTextStyleMetrics appTextStyleMetrics(AppTextStyle style) {
  switch (style) {
    case AppTextStyle::display: return {40, 44, 400, 700};
    case AppTextStyle::largeTitle: return {34, 41, 400, 700};
    case AppTextStyle::title1: return {28, 34, 400, 700};
    case AppTextStyle::pageTitle: return {24, 30, 600, 700};
    case AppTextStyle::title2: return {22, 28, 400, 700};
    case AppTextStyle::title3: return {20, 25, 400, 600};
    case AppTextStyle::headline: return {17, 22, 600, 600};
    case AppTextStyle::body: return {17, 22, 400, 600};
    case AppTextStyle::callout: return {16, 21, 400, 600};
    case AppTextStyle::subheadline: return {15, 20, 400, 600};
    case AppTextStyle::footnote: return {13, 18, 400, 600};
    case AppTextStyle::caption1: return {12, 16, 400, 600};
    case AppTextStyle::caption2: return {11, 13, 400, 600};
  }
  return {17, 22, 400, 600};
}

TextStyle applyAppTextStyle(AppTextStyle style, const TextStyle& base, bool emphasized) {
  const AppTextStyleMetrics m = appTextStyleMetrics(style);
  TextStyle out = base;
  out.fontSize = m.fontSize;
  out.height = m.lineHeight / m.fontSize;
  out.fontWeight = emphasized ? m.emphasizedWeight : m.weight;
  out.letterSpacing = 0;
  return out;
}

TextStyle resolveAppTextStyle(AppTextStyle style, const ThemeData& theme, bool emphasized) {
  const bool display = appTextStyleMetrics(style).fontSize >= appTextStyleMetrics(AppTextStyle::title3).fontSize;
  return applyAppTextStyle(style, display ? theme.displayTextStyle() : theme.bodyTextStyle(), emphasized);
}

TextStyle textStyleForSize(const ThemeData& theme, int fontWeight, double lineHeight, double fontSize) {
  const bool display = !(fontSize < appTextStyleMetrics(AppTextStyle::title3).fontSize);
  TextStyle out = display ? theme.displayTextStyle() : theme.bodyTextStyle();
  out.fontSize = fontSize;
  out.height = lineHeight / fontSize;
  out.fontWeight = fontWeight;
  out.letterSpacing = 0;
  return out;
}

}  // namespace brisel
