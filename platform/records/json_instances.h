#pragma once

// The JSON library, with its parser (for the text types read here) and its writer compiled once,
// in json_instances.cpp (the library korvel_platform_json), instead of in every unit that uses
// them. The documents' own members are left to each unit: at -Og GCC instantiates them anyway,
// to inline them, and compiling them once more here cost more than it saved.
// Every target that sees these declarations links that library; the shared precompiled headers
// include this header, so their users link it too.

#include <nlohmann/json.hpp>
#include <string>

#include "platform/records/any_value.h"

#define KORVEL_JSON_INSTANCES(kind)                                                                \
  kind template class nlohmann::detail::serializer<nlohmann::json>;                                \
  kind template class nlohmann::detail::serializer<korvel::Json>;                        \
  kind template class nlohmann::detail::lexer<nlohmann::json, korvel::json_instances::CharsAdapter>; \
  kind template class nlohmann::detail::parser<nlohmann::json, korvel::json_instances::CharsAdapter>; \
  kind template class nlohmann::detail::lexer<nlohmann::json, korvel::json_instances::StringAdapter>; \
  kind template class nlohmann::detail::parser<nlohmann::json, korvel::json_instances::StringAdapter>; \
  kind template class nlohmann::detail::lexer<korvel::Json, korvel::json_instances::CharsAdapter>; \
  kind template class nlohmann::detail::parser<korvel::Json, korvel::json_instances::CharsAdapter>; \
  kind template class nlohmann::detail::lexer<korvel::Json, korvel::json_instances::StringAdapter>; \
  kind template class nlohmann::detail::parser<korvel::Json, korvel::json_instances::StringAdapter>;

namespace korvel::json_instances {
// What parse() reads through: characters (literals, string views, byte arrays) and strings.
using CharsAdapter = nlohmann::detail::iterator_input_adapter<const char*>;
using StringAdapter = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
}  // namespace korvel::json_instances

KORVEL_JSON_INSTANCES(extern)
