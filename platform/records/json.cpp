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

namespace detail {

void throwTypeError(std::string_view expected, const Json& got) {
  throw DecodeError("type '" + jsonTypeName(got) + "' is not a subtype of type '" + std::string(expected) + "'");
}

void throwRangeError(const Json& got) {
  throw DecodeError("the number " + got.dump() + " is out of range for an integer");
}

std::string offendingText(const Json& j) { return j.is_string() ? j.get<std::string>() : j.dump(); }

}  // namespace detail
}  // namespace korvel::records
