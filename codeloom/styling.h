#pragma once

#include <map>
#include <optional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace korvel::codeloom {

// The family the editor asks for when its text style names none; colour emoji come through
// the font fallback.
inline const QString kDefaultCodeFontFamily = QStringLiteral("JetBrainsMono");
inline constexpr double kDefaultCodeFontSize = 14;
inline constexpr double kDefaultLineHeightFactor = 1.2;

// A text style as the editor and its theme speak of it: every property may be unset, and a
// style that inherits takes the unset ones from its parent.
struct TextStyle {
  std::optional<QString> fontFamily;
  QStringList fontFamilyFallback;
  std::optional<double> fontSize;
  // Line height as a factor of the font size.
  std::optional<double> height;
  std::optional<QColor> color;
  std::optional<QColor> backgroundColor;
  std::optional<int> fontWeight;  // QFont::Weight
  std::optional<bool> italic;
  bool underline = false;
  bool inherit = true;

  // `child` over this style: a child that does not inherit replaces it, one that inherits
  // overrides the properties it sets.
  TextStyle merged(const TextStyle& child) const;
  bool operator==(const TextStyle&) const = default;
};

// Highlight class name to style; the entry "root" gives the default colour and background.
using SyntaxTheme = std::map<QString, TextStyle>;

// The "root" style's colour or background, when the theme has them.
std::optional<QColor> rootColor(const SyntaxTheme& theme);
std::optional<QColor> rootBackground(const SyntaxTheme& theme);

struct CodeSelectionStyle {
  std::optional<QColor> cursorColor;  // the code colour when absent
  QColor selectionColor = QColor::fromRgba(0x6E2195F3);
  bool operator==(const CodeSelectionStyle&) const = default;
};

struct GutterStyle {
  std::optional<QColor> backgroundColor;
  std::optional<QColor> markerColor;
  std::optional<TextStyle> textStyle;
  bool operator==(const GutterStyle&) const = default;
};

// The font of a style, with the editor's defaults for what it leaves unset.
QFont fontOf(const TextStyle& style, const QString& family, double size);

}  // namespace korvel::codeloom
