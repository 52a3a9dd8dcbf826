#pragma once

#include <string>
#include <string_view>

namespace korvel::models {

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits. Names files and identifies
// configuration documents; never a protection of anything.
std::string md5Hex(std::string_view bytes);

// The SHA-256 digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace korvel::models
