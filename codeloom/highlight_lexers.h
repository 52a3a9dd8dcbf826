#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvel::codeloom {

// The languages our line lexers know.
enum class HighlightLanguage { plainText, yaml, javaScript, json, ini, xml };

// "yaml", "javascript", "json", "ini", "xml" in any letter case; anything else is plain text.
HighlightLanguage highlightLanguageOf(const QString& language);

// A run of a line with the highlight classes it belongs to, outermost first (an XML tag's
// name is {"tag", "name"}). Positions are UTF-16 units of the line; runs do not overlap and
// come in order.
struct HighlightToken {
  qsizetype start = 0;
  qsizetype length = 0;
  QStringList classes;
  bool operator==(const HighlightToken&) const = default;
};

// The classed runs of one line, read without knowing the lines around it: a block comment
// or string left open runs to the line's end. Unclassed text has no run. Safe to call from
// any thread.
std::vector<HighlightToken> lexLine(HighlightLanguage language, QStringView line);

}  // namespace korvel::codeloom
