#pragma once

// A list the user is reading while newer values of it arrive: the entries that have left the
// newest value stay in front of it.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvel::screens {

// The entries of `held` before the first entry of `next` (matched by key), then `next`, cut to
// the last `limit`. `next` itself when either list is empty or `held` starts with that entry;
// all of `held` in front when the entry is not in it.
template <class T, class KeyOf>
std::vector<T> mergeHeldList(const std::vector<T>& held, const std::vector<T>& next, std::size_t limit, KeyOf keyOf) {
  if (held.empty() || next.empty()) return next;
  const auto first = keyOf(next.front());
  const auto at = std::find_if(held.begin(), held.end(), [&](const T& entry) { return keyOf(entry) == first; });
  if (at == held.begin()) return next;
  std::vector<T> merged(held.begin(), at);
  merged.insert(merged.end(), next.begin(), next.end());
  if (merged.size() > limit) merged.erase(merged.begin(), merged.end() - std::ptrdiff_t(limit));
  return merged;
}

}  // namespace korvel::screens
