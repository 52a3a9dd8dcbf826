#include "korvel_app/common/lenient_decode.h"

#include <nlohmann/json.hpp>

namespace korvel::common {
namespace {

// Raised around every decoding that a lenient decoding runs itself; per thread, because
// decoding runs on the thread of its caller.
thread_local int suppressionDepth = 0;

std::string entryPath(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  std::string path(prefix);
  path += '.';
  path += key;
  return path;
}

}  // namespace

namespace detail {

DamageWarningSuppression::DamageWarningSuppression() { ++suppressionDepth; }
DamageWarningSuppression::~DamageWarningSuppression() { --suppressionDepth; }

void decodeDiscardingDamaged(const std::function<void(const Json&)>& decode, const Json& document,
                             std::string_view label) {
  std::exception_ptr firstError;
  try {
    decode(document);
    return;
  } catch (...) {
    firstError = std::current_exception();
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
  warning += ": " + describeError(firstError);
  warnDamaged(warning);

  DamageWarningSuppression quiet;
  decode(pruned);
}

}  // namespace detail

void warnDamaged(std::string_view text) {
  if (suppressionDepth < 1) commonPrint().log(text, LogLevel::warning);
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
    // Judged with the entries kept so far, not the later ones.
    const AcceptanceTest acceptsHere = [&](const Json& candidate) {
      Json copy = result;
      copy[key] = candidate;
      return accepts(copy);
    };
    if (auto kept = pruneDamagedValue(it.value(), acceptsHere, removed, entryPath(prefix, key))) {
      result[key] = std::move(*kept);
    }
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

}  // namespace korvel::common
