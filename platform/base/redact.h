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

// A URL as logs, error texts and banners show it: its user information, its query and each
// path segment that holds a token replaced by "***" (they carry tokens and passwords): a
// segment that reads as a generated key, and the one after "s", "sub", "subscribe",
// "subscription", "token", "secret", "password" or "key". Works on text that is not a valid URL
// as well, so that a failed parse never shows the secret it could not find.
std::string redactedUrl(std::string_view url);

// Whether a field of that name holds an address ("url", "uri", "...Url", "...Uri"), whose
// text form is then redactedUrl's.
bool isUrlKey(std::string_view key);

// Outside free text as an error text or a log line may quote it (a parser's message quoting
// its input, a proxy line, a server's answer): every URL in it as redactedUrl shows it, the
// user information of a bare "user:password@host", and the value after a secret key
// (isSecretKey) in "key: value", "key=value" and their quoted forms, shown as "***". The
// rest, line and column included, stays as it is.
std::string redactedText(std::string_view text);

// A JSON parser's error text without the piece of input it quotes ("last read: '...'"): that
// piece may be part of a secret.
std::string withoutQuotedInput(std::string_view parserMessage);

}  // namespace korvel
