#include "korvel_app/models/yaml_scalar.h"

namespace korvel::models {

namespace {

// Characters a YAML stream may not hold: the C0 controls but tab, DEL, and the C1 controls
// but NEL (in UTF-8, C2 80 to C2 9F). A line break inside the line is one too: the caller
// has split the text into lines, so a scalar here never folds.
bool holdsRefusedCharacter(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < line.size()) {
      const auto next = static_cast<unsigned char>(line[i + 1]);
      if (next >= 0x80 && next <= 0x9F && next != 0x85) return true;
    }
  }
  return false;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character that `digits` hexadecimal digits name; nothing when one is no hex digit or
// the value is a surrogate or past the last code point.
std::optional<char32_t> hexCharacter(std::string_view digits) {
  char32_t value = 0;
  for (char d : digits) {
    int digit = 0;
    if (d >= '0' && d <= '9') digit = d - '0';
    else if (d >= 'a' && d <= 'f') digit = d - 'a' + 10;
    else if (d >= 'A' && d <= 'F') digit = d - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return value;
}

// The character an escape names, the backslash at line[at - 1]; `at` moves past the escape.
std::optional<char32_t> escapedCharacter(std::string_view line, std::size_t& at) {
  if (at >= line.size()) return std::nullopt;
  const char e = line[at++];
  std::size_t digits = 0;
  switch (e) {
    case '0': return U'\0';
    case 'a': return U'\a';
    case 'b': return U'\b';
    case 't':
    case '\t': return U'\t';
    case 'n': return U'\n';
    case 'v': return U'\v';
    case 'f': return U'\f';
    case 'r': return U'\r';
    case 'e': return U'\x1B';
    case ' ': return U' ';
    case '"': return U'"';
    case '/': return U'/';
    case '\\': return U'\\';
    case 'N': return U'\x85';
    case '_': return U'\xA0';
    case 'L': return U'\u2028';
    case 'P': return U'\u2029';
    case 'x': digits = 2; break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default: return std::nullopt;
  }
  if (line.size() - at < digits) return std::nullopt;
  const auto c = hexCharacter(line.substr(at, digits));
  at += digits;
  return c;
}

// Whether what follows a scalar leaves it the whole document: nothing, or white space and
// a comment.
bool onlyComment(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] != ' ' && rest[0] != '\t') return false;
  while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
  return rest.empty() || rest[0] == '#';
}

}  // namespace

std::optional<std::string> readQuotedYamlScalar(std::string_view line) {
  if (line.empty() || (line[0] != '\'' && line[0] != '"')) return std::nullopt;
  if (holdsRefusedCharacter(line)) return std::nullopt;
  const char quote = line[0];
  std::string out;
  std::size_t i = 1;
  while (true) {
    if (i >= line.size()) return std::nullopt;
    const char c = line[i++];
    if (c == quote) {
      if (quote == '\'' && i < line.size() && line[i] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      break;
    }
    if (quote == '"' && c == '\\') {
      const auto escaped = escapedCharacter(line, i);
      if (!escaped) return std::nullopt;
      appendUtf8(out, *escaped);
      continue;
    }
    out += c;
  }
  if (!onlyComment(line.substr(i))) return std::nullopt;
  return out;
}

}  // namespace korvel::models
