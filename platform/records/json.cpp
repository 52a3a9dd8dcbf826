#include "platform/records/json.h"

namespace korvel::records {

std::string kebabCase(std::string_view camel) {
  std::string out;
  out.reserve(camel.size() + 4);
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '-';
      out += char(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::string jsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "Null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "double";
    case Json::value_t::string: return "String";
    case Json::value_t::array: return "List";
    case Json::value_t::object: return "Map";
    default: return "unknown";
  }
}

namespace {

// The position of the quote that closes the text opened at `open`, or npos.
std::size_t closingQuote(std::string_view text, std::size_t open) {
  std::size_t i = text.find_first_of("\"\\", open + 1);
  while (i != std::string_view::npos && text[i] == '\\') i = text.find_first_of("\"\\", i + 2);
  return i;
}

}  // namespace

namespace detail {

void throwTypeError(std::string_view expected, const Json& got) {
  throw DecodeError("type '" + jsonTypeName(got) + "' is not a subtype of type '" + std::string(expected) + "'");
}

void throwRangeError(const Json& got) {
  throw DecodeError("the number " + got.dump() + " is out of range for an integer");
}

std::optional<std::size_t> excessNestingAt(std::string_view text) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // Brackets inside texts do not nest; an unclosed text is the parser's to report.
        i = closingQuote(text, i);
        if (i == std::string_view::npos) return std::nullopt;
        break;
      case '[':
      case '{':
        if (++depth > kMaxNestingDepth) return i;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

void throwNestedTooDeep(std::size_t position) {
  throw Json::parse_error::create(101, position + 1,
                                  "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels", nullptr);
}

std::string offendingText(const Json& j) { return j.is_string() ? j.get<std::string>() : j.dump(); }

}  // namespace detail
}  // namespace korvel::records
