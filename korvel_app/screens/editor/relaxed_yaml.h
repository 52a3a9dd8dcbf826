#pragma once

// Loose text that is almost YAML (keys in another case, full-width colons and commas, tabs or
// ideographic spaces as indentation, a section header the page does not expect, uneven
// indents, comma-separated lists, "-item") rewritten as the best YAML the page's schema
// suggests. The rewrite never fails; the parser has the last word.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QString>

#include "korvel_app/screens/editor/yaml_schema.h"

namespace korvel::screens {

// The rewritten text, ending in a line break; none when the schema's root is no map (so for
// `rules` and `shareLinks`).
std::optional<QString> relaxYaml(const QString& text, EditorSchema schema);

// `parser` on `text`; when that throws, once more on the relaxed text, if there is one and it
// differs. When there is nothing to retry or the retry throws too, the first error is thrown
// again (the text's own mistake is what the user should read, not the rewrite's).
template <class Parser>
auto callWithRelaxedRetry(const QString& text, EditorSchema schema, Parser&& parser)
    -> std::invoke_result_t<Parser&, const QString&> {
  std::exception_ptr first;
  try {
    return parser(text);
  } catch (...) {
    first = std::current_exception();
  }
  const std::optional<QString> relaxed = relaxYaml(text, schema);
  if (relaxed && *relaxed != text) {
    try {
      return parser(*relaxed);
    } catch (...) {
    }
  }
  std::rethrow_exception(first);
}

}  // namespace korvel::screens
