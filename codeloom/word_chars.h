#pragma once

#include <QChar>
#include <QString>

namespace korvel::codeloom {

// The characters that make up words for caret movement, deletion and completion, as the body
// of a regular-expression class ("\x{0030}-\x{0039}..." without the brackets).
const QString& wordCharClass();

// True when the code point lies in one of the word ranges.
bool isWordChar(char32_t c);

// A word character that may begin a completion word (not a digit).
bool isWordStart(char32_t c);

// Typing an opener inserts its closer; typing a closer before the same closer steps over it.
// Quotes close themselves.
QChar closingPairOf(QChar opener);  // '\0' when `opener` opens nothing
bool isClosingChar(QChar c);

// The brackets whose closer Enter moves to a line of its own.
QChar indentBracketPartner(QChar opener);  // '\0' when `opener` is not such a bracket

}  // namespace korvel::codeloom
