#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/records/collections.h"

namespace korvel::common {

namespace detail {

// The previous entries before the first one whose key is that of the snapshot's first entry
// (all of them when none is), then the snapshot; none when the snapshot stands as it is (an
// empty side, or a match at the very start).
template <class T, class KeyOf>
std::optional<std::vector<T>> mergedWithHistory(const std::vector<T>& previous, const std::vector<T>& incoming,
                                                KeyOf& keyOf) {
  if (previous.empty() || incoming.empty()) return std::nullopt;
  const auto& firstKey = std::invoke(keyOf, incoming.front());
  const auto match = std::find_if(previous.begin(), previous.end(),
                                  [&](const T& entry) { return std::invoke(keyOf, entry) == firstKey; });
  if (match == previous.begin()) return std::nullopt;
  std::vector<T> merged(previous.begin(), match);
  merged.insert(merged.end(), incoming.begin(), incoming.end());
  return merged;
}

}  // namespace detail

// Merges a fresh snapshot from the core into a list on screen so that entries which left the
// snapshot stay visible: the previous entries before the first one matching the snapshot's
// first entry, then the snapshot, cut to `maxLength`. Entries match when `keyOf` gives equal
// keys (by default, when they are equal). An empty side, or a match at the very start, gives
// the snapshot as it is.
template <class T, class KeyOf = std::identity>
List<T> mergeKeepingHistory(const List<T>& previous, const List<T>& incoming, std::size_t maxLength,
                            KeyOf keyOf = {}) {
  std::optional<std::vector<T>> merged = detail::mergedWithHistory(previous.items(), incoming.items(), keyOf);
  if (!merged) return incoming;
  if (merged->size() > maxLength) merged->resize(maxLength);
  return std::move(*merged);
}

// As mergeKeepingHistory, but a merge longer than `maxLength` keeps its newest entries (the
// list runs oldest first), so that what arrived last is never the part cut off.
template <class T, class KeyOf = std::identity>
std::vector<T> mergeKeepingLatest(const std::vector<T>& previous, const std::vector<T>& incoming,
                                  std::size_t maxLength, KeyOf keyOf = {}) {
  std::optional<std::vector<T>> merged = detail::mergedWithHistory(previous, incoming, keyOf);
  if (!merged) return incoming;
  if (merged->size() > maxLength) merged->erase(merged->begin(), merged->end() - static_cast<std::ptrdiff_t>(maxLength));
  return std::move(*merged);
}

template <class T, class KeyOf = std::identity>
List<T> mergeKeepingLatest(const List<T>& previous, const List<T>& incoming, std::size_t maxLength,
                           KeyOf keyOf = {}) {
  if (previous.empty() || incoming.empty()) return incoming;
  return mergeKeepingLatest(previous.items(), incoming.items(), maxLength, std::move(keyOf));
}

}  // namespace korvel::common
