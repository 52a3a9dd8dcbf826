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

void throwWrongType(const Json& value, std::string_view expected, std::string_view path) {
  throw DecodeError("type '" + jsonTypeName(value) + "' is not a subtype of type '" + std::string(expected) + "'",
                    std::string(path));
}

namespace {

// The position of the quote that closes the text opened at `open`, or npos. A plain loop:
// find_first_of of two characters looks each character up in the set by a call of its own.
std::size_t closingQuote(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '"') return i;
    if (text[i] == '\\') ++i;  // the escaped character is no quote
  }
  return std::string_view::npos;
}

}  // namespace

namespace detail {

void throwTypeError(std::string_view expected, const Json& got) { throwWrongType(got, expected); }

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

namespace {
// Finds where the parser gives up, and on what.
struct FailureLocator {
  std::size_t position = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) {
    position = at;
    return false;
  }
};
}  // namespace

void throwAsParseError(std::string_view text, const std::exception& error) {
  FailureLocator locator;
  Json::sax_parse(text, &locator);
  // The library's own prefix ("[json.exception.out_of_range.406] ") gives way to the parse
  // error's, which says where.
  std::string_view message = error.what();
  if (const std::size_t end = message.find("] "); message.starts_with("[json.exception.") && end != message.npos) {
    message.remove_prefix(end + 2);
  }
  throw Json::parse_error::create(101, locator.position, std::string(message), nullptr);
}

void throwNestedTooDeep(std::size_t position) {
  throw Json::parse_error::create(101, position + 1,
                                  "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels", nullptr);
}

std::string offendingText(const Json& j) { return j.is_string() ? j.get<std::string>() : j.dump(); }

std::string keyOf(const KeyRules& rules, std::string_view field) {
  for (std::size_t i = 0; i < rules.renameCount; ++i)
    if (rules.renames[i].first == field) return std::string(rules.renames[i].second);
  if (rules.style == KeyStyle::kebab) return kebabCase(field);
  return std::string(field);
}

bool isRequired(const KeyRules& rules, std::string_view field) {
  for (std::size_t i = 0; i < rules.requiredCount; ++i)
    if (rules.required[i] == field) return true;
  return false;
}

Json writeFields(const KeyRules& rules, const WriteSlot* fieldSlots, std::size_t count) {
  Json out = Json::object();
  for (std::size_t i = 0; i < count; ++i) out[keyOf(rules, fieldSlots[i].name)] = fieldSlots[i].encode(fieldSlots[i].at);
  return out;
}

void readFields(const Json& j, const KeyRules& rules, const ReadSlot* fieldSlots, std::size_t count) {
  if (!j.is_object()) throwTypeError("Map", j);
  for (std::size_t i = 0; i < count; ++i) {
    const ReadSlot& slot = fieldSlots[i];
    if (slot.decode == nullptr) continue;
    const std::string key = keyOf(rules, slot.name);
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) {
      if (!isRequired(rules, slot.name)) continue;
      if (slot.enumValues != nullptr)
        throw DecodeError("A value must be provided. Supported values: " + slot.enumValues(), key);
      throw DecodeError("missing required key \"" + key + "\"", key);
    }
    try {
      slot.decode(*it, slot.at);
    } catch (const DecodeError& e) {
      throw e.within(key);
    }
  }
}

}  // namespace detail
}  // namespace korvel::records
