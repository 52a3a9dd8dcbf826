#pragma once

// UTF-8 validation that decodes nothing: whole documents are checked before they are read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvel {

// The offset of the first byte of `text` that is not part of well-formed UTF-8 (no overlong
// forms, surrogates or values past U+10FFFF), or text.size() when all are.
inline std::size_t firstInvalidUtf8(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  while (p < end) {
    // Text is mostly ASCII: skip it sixteen bytes at a time.
    while (end - p >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if ((a | b) & 0x8080808080808080ull) break;
      p += 16;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    std::uint32_t min = 0, code = 0;
    if ((c & 0xe0) == 0xc0) {
      length = 2, min = 0x80, code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, min = 0x800, code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return static_cast<std::size_t>(p - begin);
    }
    if (end - p < length) return static_cast<std::size_t>(p - begin);
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xc0) != 0x80) return static_cast<std::size_t>(p - begin);
      code = (code << 6) | (p[i] & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return static_cast<std::size_t>(p - begin);
    p += length;
  }
  return text.size();
}

inline bool isValidUtf8(std::string_view text) { return firstInvalidUtf8(text) == text.size(); }

}  // namespace korvel
