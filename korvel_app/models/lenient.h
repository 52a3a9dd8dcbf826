#pragma once

// Lenient reading of stored records. A stored document is decoded strictly first; when that
// fails, the values that stop it from decoding are dropped (defaults take their place) and
// one warning line goes to the damage sink.
//
// The models cannot reach the application's logging sink, so warnings go through a sink
// that the common layer installs (setDamageWarningSink); until one is installed they go to
// standard error. The suppression depth is per thread: while a lenient decoding tests
// candidates, nested lenient decodings stay silent, so one damaged document gives one line.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/records/any_value.h"

namespace korvel::models {

using DamageWarningSink = void (*)(std::string_view text);

// Installs where damage warnings go; returns the sink it replaces (nullptr: standard error).
DamageWarningSink setDamageWarningSink(DamageWarningSink sink);

// Sends `text` to the sink unless a lenient decoding on this thread is testing candidates.
void warnDamaged(std::string_view text);

// "path: message" for decoding failures, the message for other exceptions.
std::string describeDecodeFailure(const std::exception_ptr& error);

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
// "Discarded damaged <label> values <paths>: <first error>". A pruned document that still
// fails passes that failure on.
template <class Decode>
auto decodeDiscardingDamaged(Decode&& decode, const Json& document, std::string_view label) {
  using R = std::remove_cvref_t<std::invoke_result_t<Decode&, const Json&>>;
  std::optional<R> result;
  detail::decodeDiscardingDamaged([&](const Json& candidate) { result.emplace(decode(candidate)); }, document, label);
  return std::move(*result);
}

}  // namespace korvel::models
