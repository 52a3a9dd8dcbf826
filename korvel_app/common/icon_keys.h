#pragma once

// What icon names are compared by when icons are suggested for a proxy group: the matching key
// a name is reduced to, and the order of scored candidates.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::common {

// The matching key of a name: lower-cased, then every character but a–z and 0–9 removed, so
// that "Hong Kong 01", "hong-kong-01" and "HONG_KONG_01" all give "hongkong01". Letters outside
// ASCII, spaces and punctuation are dropped.
std::string iconMatchKey(std::string_view name);

// Whether candidate `a` ranks before `b`: the higher score first, then the shorter key.
// `Candidate` has the members `score` and `length` (of its key).
template <class Candidate>
bool ranksBefore(const Candidate& a, const Candidate& b) {
  if (a.score != b.score) return a.score > b.score;
  return a.length < b.length;
}

// Sorts candidates into their rank; those equal in score and length keep their order.
template <class Candidate>
void sortByRank(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), ranksBefore<Candidate>);
}

}  // namespace korvel::common
