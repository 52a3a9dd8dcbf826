#pragma once

// Reading one quoted YAML scalar by hand, for the places that read a line at a time and
// would otherwise start a whole YAML parser per line.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::models {

// The text of a one-line YAML document that is a single-quoted or a double-quoted scalar,
// optionally followed by white space and a comment, read by YAML's rules: '' in a
// single-quoted scalar, the escapes of a double-quoted one. Nothing when YAML would read
// the line as something else or refuse it: no closing quote, anything but a comment after
// it, an unknown escape, an escape that names no character, a control character.
std::optional<std::string> readQuotedYamlScalar(std::string_view line);

}  // namespace korvel::models
