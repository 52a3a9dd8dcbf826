#pragma once

#include <QString>
#include <optional>

namespace korvel::l10n {

// A text that the catalogue made earlier, in whatever locale, made again in the current one:
// the same message with the same arguments. Told by the text's storage, not by its wording, so
// a name or a value that merely reads like a message is none; so is a text built from one
// (joined, cut, converted). A message with arguments is remembered for its last uses only.
std::optional<QString> currentTextOf(const QString& shown);

}  // namespace korvel::l10n
