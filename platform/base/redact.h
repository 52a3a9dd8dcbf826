#pragma once

// Keeping secrets out of what is shown or logged: text forms, error texts and log lines that
// carry outside data.

#include <string>
#include <string_view>

namespace korvel {

inline constexpr std::string_view kMasked = "***";

// Whether a key of outside data names a secret: passwords, secrets, tokens, credentials,
// authentication, private and pre-shared keys, proxy UUIDs and the bare proxy secrets (key,
// seed, obfs). Case, '-' and '_' are ignored.
bool isSecretKey(std::string_view key);

// A JSON parser's error text without the piece of input it quotes ("last read: '...'"): that
// piece may be part of a secret.
std::string withoutQuotedInput(std::string_view parserMessage);

}  // namespace korvel
