#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// `bytes` in the character set ICU knows as `label`, converted to UTF-8. Nothing when the
// label is unknown or, unless `lossy`, when some bytes do not convert; lossy conversion puts
// U+FFFD in their place.
std::optional<std::vector<std::uint8_t>> transcodeToUtf8(const std::vector<std::uint8_t>& bytes,
                                                         const std::string& label, bool lossy);

}  // namespace tarn
