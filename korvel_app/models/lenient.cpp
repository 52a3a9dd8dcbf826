#include "korvel_app/models/lenient.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/base/redact.h"
#include "platform/base/result.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

std::atomic<DamageWarningSink> damageSink{nullptr};

// Raised around every decoding that a lenient decoding runs itself.
thread_local int suppressionDepth = 0;
// While a lenient decoding makes its first, strict attempt, the warnings of the parts that
// repair themselves are held here: they are passed on when the attempt succeeds and
// replaced by the one warning of the whole document when it fails.
thread_local std::vector<std::string>* heldWarnings = nullptr;

class HoldWarnings {
 public:
  HoldWarnings() : _previous(std::exchange(heldWarnings, &_lines)) {}
  ~HoldWarnings() { heldWarnings = _previous; }
  HoldWarnings(const HoldWarnings&) = delete;
  HoldWarnings& operator=(const HoldWarnings&) = delete;
  std::vector<std::string> release() {
    heldWarnings = _previous;
    return std::move(_lines);
  }

 private:
  std::vector<std::string> _lines;
  std::vector<std::string>* _previous;
};

}  // namespace

DamageWarningSink setDamageWarningSink(DamageWarningSink sink) { return damageSink.exchange(sink); }

void warnDamaged(std::string_view text) {
  if (suppressionDepth > 0) return;
  if (heldWarnings) {
    heldWarnings->emplace_back(text);
    return;
  }
  if (auto sink = damageSink.load()) {
    sink(text);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
}

std::string describeDecodeFailure(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const records::DecodeError& e) {
    return e.path().empty() ? std::string(e.what()) : e.path() + ": " + e.what();
  } catch (const std::exception& e) {
    return withoutQuotedInput(e.what());  // a parser's quoted input may be part of a secret
  } catch (const Error& e) {
    return e.toString();
  } catch (...) {
    return "unknown error";
  }
}

std::optional<Json> pruneDamagedValue(const Json& value, const AcceptanceTest& accepts,
                                      std::vector<std::string>& removed, std::string_view path) {
  if (accepts(value)) return value;
  std::vector<std::string> local;
  std::optional<Json> pruned;
  if (value.is_object()) {
    pruned = pruneDamagedMap(value, accepts, local, path);
  } else if (value.is_array()) {
    pruned = pruneDamagedList(value, accepts, local, path);
  }
  if (pruned && !pruned->empty() && accepts(*pruned)) {
    removed.insert(removed.end(), std::make_move_iterator(local.begin()), std::make_move_iterator(local.end()));
    return pruned;
  }
  removed.emplace_back(path);
  return std::nullopt;
}

Json pruneDamagedMap(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                     std::string_view prefix) {
  Json result = Json::object();
  for (auto it = source.begin(); it != source.end(); ++it) {
    const std::string& key = it.key();
    const AcceptanceTest acceptsHere = [&](const Json& candidate) {
      Json copy = result;
      copy[key] = candidate;
      return accepts(copy);
    };
    const std::string path = prefix.empty() ? key : std::string(prefix) + "." + key;
    if (auto kept = pruneDamagedValue(it.value(), acceptsHere, removed, path)) result[key] = std::move(*kept);
  }
  return result;
}

Json pruneDamagedList(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                      std::string_view prefix) {
  Json result = Json::array();
  for (std::size_t i = 0; i < source.size(); ++i) {
    const AcceptanceTest acceptsHere = [&](const Json& candidate) {
      Json copy = result;
      copy.push_back(candidate);
      return accepts(copy);
    };
    const std::string path = std::string(prefix) + "[" + std::to_string(i) + "]";
    if (auto kept = pruneDamagedValue(source[i], acceptsHere, removed, path)) result.push_back(std::move(*kept));
  }
  return result;
}

DamageWarningSuppression::DamageWarningSuppression() { ++suppressionDepth; }
DamageWarningSuppression::~DamageWarningSuppression() { --suppressionDepth; }

namespace detail {

void decodeDiscardingDamaged(const std::function<void(const Json&)>& decode, const Json& document,
                             std::string_view label) {
  std::exception_ptr firstError;
  {
    HoldWarnings held;
    try {
      decode(document);
    } catch (...) {
      firstError = std::current_exception();
    }
    if (!firstError) {
      for (const auto& line : held.release()) warnDamaged(line);
      return;
    }
  }

  const AcceptanceTest acceptsWhole = [&decode](const Json& candidate) {
    if (!candidate.is_object()) return false;
    try {
      decode(candidate);
      return true;
    } catch (...) {
      return false;
    }
  };
  std::vector<std::string> removed;
  Json pruned;
  {
    DamageWarningSuppression quiet;
    pruned = pruneDamagedMap(document.is_object() ? document : Json::object(), acceptsWhole, removed, "");
  }

  std::string warning = "Discarded damaged " + std::string(label) + " values ";
  for (std::size_t i = 0; i < removed.size(); ++i) {
    if (i > 0) warning += ", ";
    warning += removed[i];
  }
  warning += ": " + describeDecodeFailure(firstError);
  warnDamaged(warning);

  // Groups inside that repair themselves report their own damage after this line, which does
  // not name it; when the pruned document fails after all, they say nothing.
  HoldWarnings inner;
  decode(pruned);
  for (const auto& line : inner.release()) warnDamaged(line);
}

}  // namespace detail
}  // namespace korvel::models
