#pragma once

// The floor of every YAML reader: libyaml's event parser over the text, each event deleted as
// it comes, nothing built.

#include <yaml.h>

#include <cstdlib>
#include <string_view>

namespace korvel::bench {

// Parses every event of `text`; aborts on a parse error, as a bench's text is valid.
inline void libyamlParse(std::string_view text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_event_t event;
  bool done = false;
  while (!done) {
    if (!yaml_parser_parse(&parser, &event)) std::abort();
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
}

}  // namespace korvel::bench
