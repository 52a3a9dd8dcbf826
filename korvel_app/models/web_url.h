#pragma once

// Web addresses as users type them into the application.

#include <optional>
#include <string_view>

#include <QUrl>

namespace korvel::models {

// An absolute http, https or ftp URL with a host. User information that holds unescaped "@"
// (before the last "@" of the authority) is read as escaped.
std::optional<QUrl> parseWebUrl(std::string_view text);

}  // namespace korvel::models
