#pragma once

// The client-side checks the sign-in endpoints share, as strict as the panel's own.

#include <cstddef>
#include <string_view>

namespace korvel::panelkit {

// Characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view text);

// The whole text is exactly six decimal digits.
bool isSixDigitCode(std::string_view text);

}  // namespace korvel::panelkit
