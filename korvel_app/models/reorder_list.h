#pragma once

// Moving one item of an ordered list, as the sortable lists of the dashboard editor and the
// services page report it: the old index and the item's final index. Beside it, flipping one
// value's membership of a selection.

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

// A copy of `set` without `value` when it holds it, else with `value` added at the end.
template <class T>
Set<T> toggleSetMember(const Set<T>& set, const T& value) {
  std::vector<T> out;
  out.reserve(set.size() + 1);
  bool held = false;
  for (const T& item : set) {
    if (item == value) held = true;
    else out.push_back(item);
  }
  if (!held) out.push_back(value);
  return Set<T>(std::move(out));
}

}  // namespace korvel::models
