#include "brisel_ui/text/text_runs.h"

#include <QRegularExpression>
#include <algorithm>

#include "brisel_ui/theme/measure.h"
#include "brisel_ui/text/emoji_font.h"

namespace brisel {

std::vector<TextRun> emojiTextRuns(const QString& text, const TextStyle& style, const EmojiFontData* emoji) {
  if (!emoji || (emoji->mayMatch && !emoji->mayMatch(text)) || !emoji->pattern.isValid()) return {{text, style}};
  std::vector<TextRun> runs;
  TextStyle emojiStyle = style;
  emojiStyle.fontFamily = emoji->fontFamily;
  qsizetype start = 0;
  auto matches = emoji->pattern.globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    if (match.capturedLength() == 0) continue;
    if (match.capturedStart() > start) runs.push_back({text.mid(start, match.capturedStart() - start), style});
    runs.push_back({match.captured(), emojiStyle});
    start = match.capturedEnd();
  }
  if (start < text.size()) runs.push_back({text.mid(start), style});
  return runs;
}

double formRowTrailingHeight(const Measure& measure, const ThemeData& theme) {
  return std::max(56.0, measure.bodyLineHeight(theme) + 20);
}

}  // namespace brisel
