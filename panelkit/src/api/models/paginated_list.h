#pragma once

// One page of a longer list: its items and the length of the whole list.

#include <cstdint>

#include "platform/records/collections.h"

namespace korvel::panelkit {

template <class T>
struct PaginatedList {
  List<T> items;
  std::int64_t total = 0;
};

}  // namespace korvel::panelkit
