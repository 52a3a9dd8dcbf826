#pragma once

#include <string>
#include <string_view>

class QUrl;

namespace korvel::http {

// A URL as logs, error texts and banners show it: its user information, its query and each
// path segment that holds a token replaced by "***" (they carry tokens and passwords): a
// segment that reads as a generated key, and the one after "s", "sub", "subscribe",
// "subscription", "token", "secret", "password" or "key". Works on text that is not a valid URL
// as well, so that a failed parse never shows the secret it could not find.
std::string redactedUrl(std::string_view url);
std::string redactedUrl(const QUrl& url);

}  // namespace korvel::http
