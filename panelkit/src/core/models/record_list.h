#pragma once

// A JSON list read element by element with a record's own fromJson; a wrong element fails the
// whole list, its place named in the error. Include only in .cpp files.

#include <string>
#include <string_view>
#include <vector>

#include "platform/records/json.h"

namespace korvel::panelkit {

template <class R>
List<R> recordListOf(const Json& list, std::string_view path) {
  if (!list.is_array()) records::throwWrongType(list, "List<dynamic>", path);
  std::vector<R> items;
  items.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      items.push_back(R::fromJson(list[i]));
    } catch (const records::DecodeError& e) {
      throw e.within(std::string(path) + "[" + std::to_string(i) + "]");
    }
  }
  return List<R>(std::move(items));
}

}  // namespace korvel::panelkit
