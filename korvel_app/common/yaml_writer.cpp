#include "korvel_app/common/yaml_writer.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel::common {
namespace {
// Kept apart from the other sources' private names, which share a translation unit with
// these in unity builds.
namespace yaml_form {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The longest key, in written bytes, that readers take in the implicit "key: value" form;
// yaml-cpp counts bytes, PyYAML characters. Longer keys take the explicit "? key" form.
constexpr std::size_t kMaxImplicitKey = 1024;

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;  // bytes taken, at least 1
  bool valid = true;
};

// The code point at `i`. A malformed sequence (which includes encoded surrogates) is
// invalid and takes its maximal valid prefix, at least one byte, so that each such piece
// becomes one replacement character.
CodePoint decodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t trail = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    trail = 1;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    trail = 2;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    trail = 3;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t n = 1;
  for (std::size_t k = 0; k < trail; ++k, ++n) {
    if (i + n >= s.size()) return {0xFFFD, n, false};
    const auto b = static_cast<unsigned char>(s[i + n]);
    if (b < lo || b > hi) return {0xFFFD, n, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, n, true};
}

// Code points that may not appear as they are in the output.
bool needsEscape(char32_t c) {
  return (c < 32 && c != 9 && c != 10) || (c >= 127 && c <= 159) || c == 0x2028 || c == 0x2029 ||
         (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

bool isWhiteSpace(char32_t c) {
  return (c >= 9 && c <= 13) || c == ' ' || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Bytes that the quoted form cannot copy without a look: controls, the quote, the backslash,
// DEL, and every byte of a multi-byte sequence.
constexpr std::array<bool, 256> kQuotedAttention = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = b < 0x20 || b == '"' || b == '\\' || b >= 0x7F;
  return t;
}();

// A code point that needs escaping, or bytes that are no UTF-8.
bool anyNeedsEscape(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x7F) {
      if (b < 0x20 && b != '\t' && b != '\n') return true;
      ++i;
      continue;
    }
    const CodePoint cp = decodeAt(s, i);
    if (!cp.valid || needsEscape(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

// Keys that a reader would take for something other than a text, or misread.
bool unsafePlainKey(std::string_view key) {
  if (key.find('\t') != std::string_view::npos || key.find('\n') != std::string_view::npos) return true;
  if (key.find(": ") != std::string_view::npos || key.back() == ':') return true;
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  if (kIndicators.find(key.front()) != std::string_view::npos) return true;
  bool previousWhite = false;
  for (std::size_t i = 0; i < key.size();) {
    const CodePoint cp = decodeAt(key, i);
    const bool white = cp.valid && isWhiteSpace(cp.value);
    if (white && (i == 0 || i + cp.length == key.size())) return true;
    if (previousWhite && cp.value == '#') return true;
    previousWhite = white;
    i += cp.length;
  }
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool nonStringPlainKey(std::string_view key) {
  static constexpr std::array<std::string_view, 27> kWords = {
      "~",  "null", "Null", "NULL", "y",    "Y",    "yes",   "Yes",   "YES",   "n",   "N",   "no",  "No", "NO",
      "true", "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF", "="};
  for (std::string_view word : kWords) {
    if (key == word) return true;
  }
  std::string_view rest = key;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") return true;
  if (key == ".nan" || key == ".NaN" || key == ".NAN") return true;
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  return !rest.empty() && isDigit(rest.front());
}

// A plain "<<" is the merge key to every reader, which would merge its value into the map.
bool plainKey(std::string_view key) {
  return !key.empty() && key != "<<" && !unsafePlainKey(key) && !nonStringPlainKey(key) && !anyNeedsEscape(key);
}

// Whether a text is written as a literal block rather than quoted.
bool literalBlock(std::string_view s) {
  const std::size_t lineFeed = s.find('\n');
  if (lineFeed == std::string_view::npos || lineFeed == 0) return false;
  if (s.ends_with("\n\n")) return false;
  if (s.front() == ' ' || s.front() == '\t') return false;
  return !anyNeedsEscape(s);
}

// One document's writer; never shared.
class YamlWriter {
 public:
  YamlWriter() { _out.reserve(4096); }

  std::string write(const Json& value) && {
    if (nonEmptyMap(value)) {
      writeMap(value, 0, false);
    } else if (nonEmptyList(value)) {
      writeList(value, 0, false);
    } else {
      writeScalar(value, 2);
    }
    return std::move(_out);
  }

 private:
  static bool nonEmptyMap(const Json& v) { return v.is_object() && !v.empty(); }
  static bool nonEmptyList(const Json& v) {
    return (v.is_array() && !v.empty()) || (v.is_binary() && !v.get_binary().empty());
  }

  void writeMap(const Json& map, std::size_t indent, bool firstInline) {
    bool first = true;
    for (const auto& [key, value] : map.get_ref<const Json::object_t&>()) {
      if (!first || !firstInline) _out += indentation(indent);
      first = false;
      const std::size_t keyStart = _out.size();
      writeKey(key);
      if (_out.size() - keyStart > kMaxImplicitKey) {
        _out.insert(keyStart, "? ");
        _out += '\n';
        _out += indentation(indent);
      }
      _out += ':';
      if (nonEmptyMap(value)) {
        _out += '\n';
        writeMap(value, indent + 2, false);
      } else if (nonEmptyList(value)) {
        _out += '\n';
        writeList(value, indent + 2, false);
      } else {
        _out += ' ';
        writeScalar(value, indent + 2);
      }
    }
  }

  void writeList(const Json& list, std::size_t indent, bool firstInline) {
    if (list.is_binary()) {
      // Bytes are written as the list of their numbers.
      Json numbers = Json::array();
      for (const std::uint8_t byte : list.get_binary()) numbers.push_back(byte);
      writeList(numbers, indent, firstInline);
      return;
    }
    bool first = true;
    for (const Json& item : list) {
      if (!first || !firstInline) _out += indentation(indent);
      first = false;
      _out += "- ";
      if (nonEmptyMap(item)) {
        writeMap(item, indent + 2, true);
      } else if (nonEmptyList(item)) {
        writeList(item, indent + 2, true);
      } else {
        writeScalar(item, indent + 2);
      }
    }
  }

  void writeScalar(const Json& v, std::size_t indent) {
    switch (v.type()) {
      case Json::value_t::string: {
        const auto& text = v.get_ref<const std::string&>();
        if (literalBlock(text)) {
          writeLiteral(text, indent);
        } else {
          writeQuoted(text);
        }
        break;
      }
      case Json::value_t::object: _out += "{}"; break;
      case Json::value_t::array:
      case Json::value_t::binary: _out += "[]"; break;
      case Json::value_t::boolean: _out += v.get<bool>() ? "true" : "false"; break;
      case Json::value_t::number_integer: writeInteger(v.get<std::int64_t>()); break;
      case Json::value_t::number_unsigned: writeInteger(v.get<std::uint64_t>()); break;
      case Json::value_t::number_float: writeReal(v.get<double>()); break;
      case Json::value_t::null:
      case Json::value_t::discarded: _out += "null"; break;
    }
    _out += '\n';
  }

  void writeKey(const std::string& key) {
    auto [it, added] = _plainKeys.try_emplace(std::string_view(key), false);
    if (added) it->second = plainKey(key);
    if (it->second) {
      _out += key;
    } else {
      writeQuoted(key);
    }
  }

  // The closing line feed is the caller's.
  void writeLiteral(std::string_view text, std::size_t indent) {
    if (text.back() == '\n') {
      _out += '|';
      text.remove_suffix(1);
    } else {
      _out += "|-";
    }
    const std::string& blanks = indentation(indent);
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
      _out += '\n';
      if (!line.empty()) {
        _out += blanks;
        _out += line;
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  void writeQuoted(std::string_view text) {
    _out += '"';
    std::size_t copied = 0;  // start of the bytes not yet written
    std::size_t i = 0;
    while (i < text.size()) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (!kQuotedAttention[b]) {
        ++i;
        continue;
      }
      CodePoint cp{b, 1, true};
      if (b >= 0x80) {
        cp = decodeAt(text, i);
        if (cp.valid && !needsEscape(cp.value)) {
          i += cp.length;
          continue;
        }
      }
      _out.append(text.data() + copied, i - copied);
      if (cp.valid) {
        writeEscape(cp.value);
      } else {
        _out += kReplacement;
      }
      i += cp.length;
      copied = i;
    }
    _out.append(text.data() + copied, text.size() - copied);
    _out += '"';
  }

  void writeEscape(char32_t c) {
    switch (c) {
      case 0: _out += "\\0"; return;
      case 7: _out += "\\a"; return;
      case 8: _out += "\\b"; return;
      case 9: _out += "\\t"; return;
      case 10: _out += "\\n"; return;
      case 11: _out += "\\v"; return;
      case 12: _out += "\\f"; return;
      case 13: _out += "\\r"; return;
      case 27: _out += "\\e"; return;
      case '"': _out += "\\\""; return;
      case '\\': _out += "\\\\"; return;
      case 0x85: _out += "\\N"; return;
      case 0x2028: _out += "\\L"; return;
      case 0x2029: _out += "\\P"; return;
      default: break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const int digits = c > 255 ? 4 : 2;
    _out += c > 255 ? "\\u" : "\\x";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) _out += kHex[(c >> shift) & 0xFu];
  }

  template <typename Integer>
  void writeInteger(Integer value) {
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    _out.append(buffer, result.ptr);
  }

  // The shortest decimal that reads back to the value; exponent form from 1e21 up and below
  // 1e-6, and ".0" after integral values otherwise.
  void writeReal(double value) {
    if (std::isnan(value)) {
      _out += ".nan";
      return;
    }
    if (std::isinf(value)) {
      _out += value > 0 ? ".inf" : "-.inf";
      return;
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude >= 1e21 || magnitude < 1e-6)) {
      const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::scientific);
      // The library pads the exponent to two digits ("1e-07"); the form here has none.
      const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
      const std::size_t e = text.find('e');
      _out.append(text.substr(0, e + 2));  // mantissa, "e" and the sign
      std::string_view exponent = text.substr(e + 2);
      while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
      _out += exponent;
      return;
    }
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    _out += text;
    if (text.find('.') == std::string_view::npos) _out += ".0";
  }

  const std::string& indentation(std::size_t depth) {
    while (_indentations.size() <= depth) _indentations.emplace_back(_indentations.size(), ' ');
    return _indentations[depth];
  }

  std::string _out;
  std::vector<std::string> _indentations{std::string()};
  // Keyed by views into the written value, which outlives the writer.
  std::unordered_map<std::string_view, bool> _plainKeys;
};

}  // namespace yaml_form
}  // namespace

std::string encodeYaml(const Json& value) { return yaml_form::YamlWriter().write(value); }

}  // namespace korvel::common
