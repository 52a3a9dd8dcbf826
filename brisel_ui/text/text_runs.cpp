#include "brisel_ui/text/text_runs.h"

#include <QRegularExpression>
#include <algorithm>

#include "brisel_ui/theme/measure.h"
#include "brisel_ui/text/emoji_font.h"

namespace brisel {

namespace {

void collectRuns(const TextSpan& span, const TextStyle& inherited, std::vector<TextRun>& runs) {
  const TextStyle& style = span.style ? *span.style : inherited;
  if (!span.text.isEmpty()) runs.push_back({span.text, style});
  for (const TextSpan& child : span.children) collectRuns(child, style, runs);
}

}  // namespace

QString TextSpan::plainText() const {
  QString plain = text;
  for (const TextSpan& child : children) plain += child.plainText();
  return plain;
}

std::vector<TextRun> TextSpan::runs(const TextStyle& inherited) const {
  std::vector<TextRun> out;
  collectRuns(*this, inherited, out);
  return out;
}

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
