#pragma once

// Small text helpers the kit's components share: emoji runs, styled spans and the trailing
// height of a form row.

#include <QString>
#include <optional>
#include <vector>

#include "brisel_ui/theme/text_style.h"

namespace brisel {

class Measure;
class ThemeData;
struct EmojiFontData;

// A piece of text and the style it is drawn in.
struct TextRun {
  QString text;
  TextStyle style;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Styled text as a tree: the span's own text, then its children's, each piece in the nearest
// style given on the way down (none: the style of the span above).
struct TextSpan {
  QString text;
  std::optional<TextStyle> style;
  std::vector<TextSpan> children;

  QString plainText() const;
  // The pieces in order, each in its style; `inherited` where no span on the way gives one.
  // Empty pieces are left out.
  std::vector<TextRun> runs(const TextStyle& inherited) const;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The text split so that every match of the emoji pattern is drawn in the emoji family and the
// rest in `style`; one run without an emoji font. Empty pieces are left out.
std::vector<TextRun> emojiTextRuns(const QString& text, const TextStyle& style, const EmojiFontData* emoji);

// The trailing part of a form row: the body line height plus 20, and at least 56.
double formRowTrailingHeight(const Measure& measure, const ThemeData& theme);

}  // namespace brisel
