#pragma once

// Lenient reading of stored data. Stored documents may come from older versions or have been
// edited by hand; a document is decoded strictly first, and when that fails its damaged values
// are dropped, defaults take their place and one warning line goes to the damage sink.
//
// The models cannot reach the application's logging sink, so warnings go through a sink that
// the common layer installs (setDamageWarningSink); until one is installed they go to standard
// error. The suppression depth is per thread, because decoding runs on its caller's thread:
// while a lenient decoding tests candidates, nested lenient decodings stay silent, so one
// damaged document gives one line.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/describe_error.h"
#include "platform/records/any_value.h"

namespace korvel::models {

using DamageWarningSink = void (*)(std::string_view text);

// Installs where damage warnings go; returns the sink it replaces (nullptr: standard error).
DamageWarningSink setDamageWarningSink(DamageWarningSink sink);

// Sends `text` to the sink unless a lenient decoding on this thread is testing candidates
// (then the outermost decoding writes the one warning).
void warnDamaged(std::string_view text);

// Whether a candidate value may stand in its place of the document being repaired.
using AcceptanceTest = std::function<bool(const Json& candidate)>;

// The entries of `source` that survive, in source order, each possibly pruned; each is judged
// with only the entries kept before it, as the decoder will see them. The paths of what was
// dropped are appended to `removed` ("a", "a.b", "a.list[3]"). A map of more entries than a
// record has fields is taken to hold values each read on its own and is judged in runs, as a
// list is (below).
Json pruneDamagedMap(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                     std::string_view prefix);
// The elements of `source` that survive, in order, each possibly pruned; indexes in paths are
// positions in `source`. A list's elements are taken to be read each on its own: when the
// document accepts a run of them after the kept ones, it accepts each shorter run from the
// same start. So runs are judged at once, and a long list with few damaged elements costs a
// few judgements, not one per element.
Json pruneDamagedList(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                      std::string_view prefix);
// The value itself, a pruned copy of it, or nothing when it is dropped.
std::optional<Json> pruneDamagedValue(const Json& value, const AcceptanceTest& accepts,
                                      std::vector<std::string>& removed, std::string_view path);

// Raises this thread's warning suppression depth for its lifetime.
class DamageWarningSuppression {
 public:
  DamageWarningSuppression();
  ~DamageWarningSuppression();
  DamageWarningSuppression(const DamageWarningSuppression&) = delete;
  DamageWarningSuppression& operator=(const DamageWarningSuppression&) = delete;
};

namespace detail {
// `decode` decodes a document strictly and keeps its result; it throws when it fails.
void decodeDiscardingDamaged(const std::function<void(const Json&)>& decode, const Json& document,
                             std::string_view label);
}  // namespace detail

// The strict decoding of `document`; when that fails, the strict decoding of the document
// with its damaged values dropped, after the warning
// "Discarded damaged <label> values <paths>: <first error>", which the warnings of nested
// decodings that repaired themselves follow. A pruned document that still fails passes that
// failure on.
template <class Decode>
auto decodeDiscardingDamaged(Decode&& decode, const Json& document, std::string_view label) {
  using R = std::remove_cvref_t<std::invoke_result_t<Decode&, const Json&>>;
  std::optional<R> result;
  detail::decodeDiscardingDamaged([&](const Json& candidate) { result.emplace(decode(candidate)); }, document, label);
  return std::move(*result);
}

// What `decode` gives; when it fails, what `fallback` gives, after the warning
// "Discarded damaged <label> and restored defaults: <error>".
template <class Decode, class Fallback>
auto decodeOrDefault(std::string_view label, Decode&& decode, Fallback&& fallback) {
  try {
    return std::forward<Decode>(decode)();
  } catch (...) {
    warnDamaged("Discarded damaged " + std::string(label) +
                " and restored defaults: " + describeError(std::current_exception()));
  }
  return std::forward<Fallback>(fallback)();
}

}  // namespace korvel::models
