#pragma once

// Lenient decoding of stored data. Stored documents may come from older versions or have
// been edited by hand; a document is decoded strictly first, and when that fails its damaged
// values are dropped, defaults take their place and one warning line is logged. For records,
// the strict decoder is records::recordFromJson (a record's fromJson).

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvel_app/common/print.h"
#include "platform/records/any_value.h"

namespace korvel::common {

// Whether a candidate value may stand in its place of the document being repaired.
using AcceptanceTest = std::function<bool(const Json& candidate)>;

// Logs `text` as a warning unless a lenient decoding on this thread is testing candidates
// (then the outermost decoding writes the one warning).
void warnDamaged(std::string_view text);

// The entries of `source` that survive, in source order, each possibly pruned. The paths of
// what was dropped are appended to `removed` ("a", "a.b", "a.list[3]").
Json pruneDamagedMap(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                     std::string_view prefix);
// The elements of `source` that survive, in order, each possibly pruned; indexes in paths are
// positions in `source`.
Json pruneDamagedList(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                      std::string_view prefix);
// The value itself, a pruned copy of it, or nothing when it is dropped.
std::optional<Json> pruneDamagedValue(const Json& value, const AcceptanceTest& accepts,
                                      std::vector<std::string>& removed, std::string_view path);

namespace detail {

// Raises this thread's warning suppression depth for its lifetime.
class DamageWarningSuppression {
 public:
  DamageWarningSuppression();
  ~DamageWarningSuppression();
  DamageWarningSuppression(const DamageWarningSuppression&) = delete;
  DamageWarningSuppression& operator=(const DamageWarningSuppression&) = delete;
};

// `decode` decodes a document strictly and keeps the result; it throws when it fails.
void decodeDiscardingDamaged(const std::function<void(const Json&)>& decode, const Json& document,
                             std::string_view label);

}  // namespace detail

// The strict decoding of `document`; when that fails, the strict decoding of the document
// with its damaged values dropped, after the warning
// "Discarded damaged <label> values <paths>: <first error>". A pruned document that still
// fails passes that failure on.
template <class Decode>
auto decodeDiscardingDamaged(Decode&& decode, const Json& document, std::string_view label) {
  using R = std::remove_cvref_t<std::invoke_result_t<Decode&, const Json&>>;
  std::optional<R> result;
  detail::decodeDiscardingDamaged([&](const Json& candidate) { result.emplace(decode(candidate)); }, document,
                                  label);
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

}  // namespace korvel::common
