#pragma once

// The owner key of per-login data: the first hexadecimal digits of the SHA-256 digest of the
// access token, so that the token itself is never a key on disk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::xboard {

inline constexpr std::string_view kAnonymousOwner = "anon";

// "anon" for no token or an empty one, else the first `length` lower-case hex digits of the digest.
std::string userIdHash(const std::optional<std::string>& token, std::size_t length = 8);
// The token without a leading "Bearer" and the white space after it, in any letter case.
std::string withoutBearer(std::string_view token);

}  // namespace korvel::xboard
