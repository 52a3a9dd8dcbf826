#include "korvel_app/xboard/util/base64_text.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>

#include <QString>

namespace korvel::xboard {

namespace {

bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of each character of either alphabet; 64 and above: none.
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> out{};
  out.fill(0xFF);
  for (int i = 0; i < 26; ++i) {
    out['A' + i] = static_cast<std::uint8_t>(i);
    out['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) out['0' + i] = static_cast<std::uint8_t>(52 + i);
  out['+'] = out['-'] = 62;
  out['/'] = out['_'] = 63;
  return out;
}();

// Each character's value already shifted to its place in a group of four, one table per
// place; a character of no alphabet sets bit 24, which no value reaches.
constexpr std::uint32_t kNoValue = 1u << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> kPlaced = [] {
  std::array<std::array<std::uint32_t, 256>, 4> out{};
  for (std::size_t place = 0; place < 4; ++place)
    for (std::size_t c = 0; c < 256; ++c)
      out[place][c] = kValues[c] == 0xFF ? kNoValue : std::uint32_t{kValues[c]} << (18 - 6 * place);
  return out;
}();

std::uint32_t groupOf(const unsigned char* from) {
  return kPlaced[0][from[0]] | kPlaced[1][from[1]] | kPlaced[2][from[2]] | kPlaced[3][from[3]];
}

}  // namespace

std::optional<std::string_view> asciiTrimmedView(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && isAsciiSpace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && isAsciiSpace(static_cast<unsigned char>(text[last - 1]))) --last;
  const std::string_view inner = text.substr(first, last - first);
  if (!inner.empty() && (static_cast<unsigned char>(inner.front()) >= 0x80 || static_cast<unsigned char>(inner.back()) >= 0x80))
    return std::nullopt;
  return inner;
}

std::string trimmedUnicode(std::string_view text) {
  // Most texts end in ASCII on both sides: trimmed without a round trip through UTF-16.
  if (const auto inner = asciiTrimmedView(text)) return std::string(*inner);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::optional<std::string> decodeTrimmedBase64(std::string_view text) {
  if (const auto inner = asciiTrimmedView(text)) return decodeStrictBase64(*inner);
  return decodeStrictBase64(trimmedUnicode(text));
}

std::optional<std::string> decodeStrictBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  const std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const std::size_t body = text.size() - pad;
  std::string out;
  out.resize(text.size() / 4 * 3);
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  // Whole groups of four characters, then the last group with its padding. Invalid characters
  // are gathered and judged once at the end: no branch in the loop.
  std::uint32_t bad = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four bytes stored a group, the fourth overwritten by the next group: all but the last.
    for (; i + 8 <= body; i += 4) {
      const std::uint32_t group = groupOf(from + i);
      bad |= group;
      const std::uint32_t bytes = __builtin_bswap32(group << 8);
      std::memcpy(to, &bytes, 4);
      to += 3;
    }
  }
  for (; i + 4 <= body; i += 4) {
    const std::uint32_t group = groupOf(from + i);
    bad |= group;
    to[0] = static_cast<unsigned char>(group >> 16);
    to[1] = static_cast<unsigned char>(group >> 8);
    to[2] = static_cast<unsigned char>(group);
    to += 3;
  }
  if (bad & kNoValue) return std::nullopt;
  if (pad) {
    const std::uint32_t a = kValues[from[i]], b = kValues[from[i + 1]];
    const std::uint32_t c = pad == 1 ? kValues[from[i + 2]] : 0;
    if ((a | b | c) & 0xC0) return std::nullopt;
    const std::uint32_t group = a << 18 | b << 12 | c << 6;
    *to++ = static_cast<unsigned char>(group >> 16);
    if (pad == 1) *to++ = static_cast<unsigned char>(group >> 8);
  }
  out.resize(static_cast<std::size_t>(to - reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

}  // namespace korvel::xboard
