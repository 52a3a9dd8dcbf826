#pragma once

// Moving one item of an ordered list, as the sortable lists of the dashboard editor and the
// services page report it: the old index and the item's final index.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/records/collections.h"

namespace korvel::models {

// A copy of `items` with the item at `from` taken out and put back at `to`; `items` is not
// changed. An index past the end gives an unchanged copy (`from`) or the last place (`to`).
template <class T>
std::vector<T> reorderList(const std::vector<T>& items, std::size_t from, std::size_t to) {
  std::vector<T> out = items;
  if (from >= out.size()) return out;
  T moved = std::move(out[from]);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(from));
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(std::min(to, out.size())), std::move(moved));
  return out;
}

template <class T>
List<T> reorderList(const List<T>& items, std::size_t from, std::size_t to) {
  return List<T>(reorderList(items.items(), from, to));
}

}  // namespace korvel::models
