#include "codeloom/styling.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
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

namespace {

// Asking fontconfig whether a family is installed costs milliseconds, and fonts are made for
// every laid-out line: the answers are kept until the installed fonts change.
bool installedFamily(const QString& name) {
  static QHash<QString, bool> known;
  static const bool watching = [] {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { known.clear(); });
    return true;
  }();
  (void)watching;
  const auto found = known.constFind(name);
  if (found != known.cend()) return *found;
  return known.insert(name, QFontDatabase::hasFamily(name)).value();
}

}  // namespace

QFont fontOf(const TextStyle& style, const QString& family, double size) {
  QFont font;
  QStringList families{family};
  // The family's installed name has a space; colour emoji come from the emoji font.
  if (family == kDefaultCodeFontFamily) families << QStringLiteral("JetBrains Mono");
  families += style.fontFamilyFallback;
  // Only behind an installed text face: before it, an alias such as "Sans Serif" would be
  // passed over and the colour font would draw the digits and letters too.
  if (std::any_of(families.begin(), families.end(), installedFamily))
    families << QStringLiteral("Noto Color Emoji");
  font.setFamilies(families);
  font.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
  if (style.fontWeight) font.setWeight(static_cast<QFont::Weight>(*style.fontWeight));
  if (style.italic) font.setItalic(*style.italic);
  return font;
}

}  // namespace korvel::codeloom
