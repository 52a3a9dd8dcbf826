#pragma once

// Where emoji sequences lie in a text, and the family the root view draws them in.

#include <QRegularExpression>
#include <optional>

#include "brisel_ui/text/emoji_font.h"

namespace korvel::shell {

// One emoji of the recommended set of Unicode Emoji 15.0: keycaps (#, * or a digit, an optional
// VS16, the keycap), pictographs with an optional VS16, skin-tone sequences, flags, subdivision
// flags and ZWJ sequences. Text characters (a digit alone, a letter) never match.
const QRegularExpression& emojiPattern();

// False only for a text in which emojiPattern() finds nothing: one without a character that can
// begin or close a sequence.
bool mayHoldEmoji(QStringView text);

// The colour emoji family of this platform.
QString emojiFontFamily();

// The pattern and the family, for the kit root.
brisel::EmojiFontData emojiFont();

}  // namespace korvel::shell
