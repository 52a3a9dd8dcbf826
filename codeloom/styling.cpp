#include "codeloom/styling.h"

#include <QFontDatabase>
#include <algorithm>

namespace korvel::codeloom {

TextStyle TextStyle::merged(const TextStyle& child) const {
  if (!child.inherit) return child;
  TextStyle result = *this;
  if (child.fontFamily) result.fontFamily = child.fontFamily;
  if (!child.fontFamilyFallback.isEmpty()) result.fontFamilyFallback = child.fontFamilyFallback;
  if (child.fontSize) result.fontSize = child.fontSize;
  if (child.height) result.height = child.height;
  if (child.color) result.color = child.color;
  if (child.backgroundColor) result.backgroundColor = child.backgroundColor;
  if (child.fontWeight) result.fontWeight = child.fontWeight;
  if (child.italic) result.italic = child.italic;
  result.underline = result.underline || child.underline;
  return result;
}

std::optional<QColor> rootColor(const SyntaxTheme& theme) {
  const auto root = theme.find(QStringLiteral("root"));
  return root == theme.end() ? std::nullopt : root->second.color;
}

std::optional<QColor> rootBackground(const SyntaxTheme& theme) {
  const auto root = theme.find(QStringLiteral("root"));
  return root == theme.end() ? std::nullopt : root->second.backgroundColor;
}

QFont fontOf(const TextStyle& style, const QString& family, double size) {
  QFont font;
  QStringList families{family};
  // The family's installed name has a space; colour emoji come from the emoji font.
  if (family == kDefaultCodeFontFamily) families << QStringLiteral("JetBrains Mono");
  families += style.fontFamilyFallback;
  // Only behind an installed text face: before it, an alias such as "Sans Serif" would be
  // passed over and the colour font would draw the digits and letters too.
  if (std::any_of(families.begin(), families.end(), [](const QString& name) { return QFontDatabase::hasFamily(name); }))
    families << QStringLiteral("Noto Color Emoji");
  font.setFamilies(families);
  font.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
  if (style.fontWeight) font.setWeight(static_cast<QFont::Weight>(*style.fontWeight));
  if (style.italic) font.setItalic(*style.italic);
  return font;
}

}  // namespace korvel::codeloom
