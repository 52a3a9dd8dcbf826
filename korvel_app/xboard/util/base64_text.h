#pragma once

// Base64 as the panel's documents carry it: both alphabets, padding required.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::xboard {

// `text` without leading and trailing Unicode white space.
std::string trimmedUnicode(std::string_view text);
// `text` without ASCII white space at its ends; none when an end beyond ASCII remains, which
// may be Unicode white space.
std::optional<std::string_view> asciiTrimmedView(std::string_view text);

// The bytes of `text`, standard or URL-safe base64 padded to a multiple of four characters,
// or none for any other character, a missing pad or a pad inside.
std::optional<std::string> decodeStrictBase64(std::string_view text);
// The same after trimming Unicode white space off both ends.
std::optional<std::string> decodeTrimmedBase64(std::string_view text);

}  // namespace korvel::xboard
