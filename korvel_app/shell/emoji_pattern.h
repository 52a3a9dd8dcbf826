#pragma once

// Where emoji sequences lie in a text, and the family the root view draws them in.

#include <QRegularExpression>
#include <optional>

#include "brisel_ui/text/emoji_font.h"

namespace korvel::shell {

// Flags (two regional indicators), keycaps (#, * or a digit, an optional VS16, the keycap),
// and emoji with an optional modifier (a skin tone, VS16 with an optional keycap, or a run of
// tag characters with its end), joined by ZWJ into one sequence.
const QRegularExpression& emojiPattern();

// False only for a text in which emojiPattern() finds nothing: one without a character that can
// begin or close a sequence.
bool mayHoldEmoji(QStringView text);

// The colour emoji family of this platform.
QString emojiFontFamily();

// The pattern and the family, for the kit root.
brisel::EmojiFontData emojiFont();

}  // namespace korvel::shell
