#pragma once

// The application's one YAML emitter. Every YAML text the application writes comes from it:
// block style only, every text value double-quoted, keys plain where that is safe, literal
// blocks for multi-line texts. The same value always gives the same bytes, which the
// configuration checksum relies on.

#include <string>

#include "platform/records/any_value.h"

namespace korvel::common {

// The YAML text of `value`; always ends with a line feed.
std::string encodeYaml(const Json& value);

}  // namespace korvel::common
