#include "korvel_app/models/lenient.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <utility>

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

namespace {

// What judging the working document found; where a decoding failed, its error's path.
struct Verdict {
  bool accepted = false;
  std::optional<std::string> failedAt;
};
using Judge = std::function<Verdict(const Json& document)>;

Judge judgeBy(const AcceptanceTest& accepts) {
  return [&accepts](const Json& document) { return Verdict{accepts(document), std::nullopt}; };
}

// A map's entries: those put back are new keys, appended without a lookup.
Json::object_t& entriesOf(Json& object) { return object.get_ref<Json::object_t&>(); }

// No record has more fields than this. A map of at most this many entries may be a record,
// whose fields can depend on one another (a required one coming later), so each entry is
// judged alone after the kept ones. A larger one is a map of values each read on its own,
// judged in runs as a list is.
constexpr std::size_t kEntriesJudgedAlone = 64;

// Repairs a document in place, without recursion: every value is judged where it stands in
// the one working document, which holds only what was kept before it, so no judgement copies
// what surrounds it. A refused list or map is emptied in its place and its entries are put
// back one after another, each judged again.
class Pruner {
 public:
  Pruner(const Json& root, const Judge& judge, std::vector<std::string>& removed)
      : _root(root), _judge(judge), _removed(removed) {}

  // Judges the entries of `source` as they are put into `container` (the empty working
  // document, or a value in it, of the same kind).
  void run(Json& container, Json source, std::string path) {
    _levels.push_back(levelOf(container, std::move(source), std::move(path), ""));
    while (!_levels.empty()) {
      Level& level = _levels.back();
      if (level.next == level.pending.size()) {
        finishLevel();
      } else if (level.container->is_array() || level.pending.size() > kEntriesJudgedAlone) {
        keepRunThenStep(level);
      } else {
        step(level);
      }
    }
  }

 private:
  struct Level {
    Json* container = nullptr;  // the kept entries, in the working document
    std::vector<std::pair<std::string, Json>> pending;  // the source's entries (no keys in lists)
    std::size_t next = 0;                               // the first one not yet judged
    std::size_t shown = 0;                              // pending entries put in on trial
    std::string path;                                   // in the source: "a.b", "a.list[3]"
    std::string place;                                  // in the working document, as decoding errors say it
    std::size_t removedBefore = 0;
    // A judged-in-runs map's pending positions by key, made when a failure first names one.
    // The views point into `pending`, whose storage stays where it is once filled.
    std::unordered_map<std::string_view, std::size_t> positions;
  };

  Level levelOf(Json& container, Json source, std::string path, std::string place) {
    Level level;
    level.container = &container;
    level.path = std::move(path);
    level.place = std::move(place);
    level.removedBefore = _removed.size();
    level.pending.reserve(source.size());
    if (source.is_object()) {
      for (auto& [key, value] : source.get_ref<Json::object_t&>()) level.pending.emplace_back(key, std::move(value));
    } else {
      for (auto& value : source.get_ref<Json::array_t&>()) level.pending.emplace_back(std::string(), std::move(value));
    }
    return level;
  }

  Verdict judge() const { return _judge(_root); }

  static Json& lastOf(Level& level) {
    if (level.container->is_array()) return level.container->back();
    return entriesOf(*level.container).back().second;
  }
  static void dropLast(Level& level) {
    if (level.container->is_array()) {
      level.container->get_ref<Json::array_t&>().pop_back();
    } else {
      entriesOf(*level.container).pop_back();
    }
  }

  std::string pathOf(const Level& level) const {
    const std::string& key = level.pending[level.next].first;
    if (level.container->is_array()) return level.path + "[" + std::to_string(level.next) + "]";
    return level.path.empty() ? key : level.path + "." + key;
  }
  // The place of the container's last entry.
  static std::string placeOfLast(const Level& level) {
    Json& container = *level.container;
    // Appended piece by piece: GCC 12 misreads the inlined temporaries of "[" + … + "]" at -O3
    // and warns of an impossible copy size.
    std::string place = level.place;
    if (!place.empty()) place += '.';
    if (container.is_array()) {
      place += '[';
      place += std::to_string(container.size() - 1);
      place += ']';
    } else {
      place += entriesOf(container).back().first;
    }
    return place;
  }

  // Judges the next entry alone after the kept ones: kept whole, or emptied in its place with
  // its own entries judged next, or dropped.
  void step(Level& level) {
    auto& [key, value] = level.pending[level.next];
    const bool structured = value.is_structured();
    if (level.container->is_array()) {
      level.container->get_ref<Json::array_t&>().push_back(std::move(value));
    } else {
      entriesOf(*level.container).emplace_back(key, std::move(value));
    }
    if (judge().accepted) {
      ++level.next;
      return;
    }
    if (!structured) {
      dropLast(level);
      _removed.push_back(pathOf(level));
      ++level.next;
      return;
    }
    Json& slot = lastOf(level);
    Json entries = std::exchange(slot, slot.is_object() ? Json::object() : Json::array());
    Level inner = levelOf(slot, std::move(entries), pathOf(level), placeOfLast(level));
    _levels.push_back(std::move(inner));  // `level` is not used after this
  }

  // A level whose entries were all judged: the outermost is the result; any other value stays
  // as pruned when it kept something and the document accepts it, else it goes whole.
  void finishLevel() {
    const Level done = std::move(_levels.back());
    _levels.pop_back();
    if (_levels.empty()) return;
    Level& parent = _levels.back();
    if (done.container->empty() || !judge().accepted) {
      dropLast(parent);
      _removed.resize(done.removedBefore);
      _removed.push_back(done.path);
    }
    ++parent.next;
  }

  // Puts `count` pending entries after the kept ones, on trial.
  static void show(Level& level, std::size_t count) {
    if (level.container->is_array()) {
      auto& items = level.container->get_ref<Json::array_t&>();
      for (; level.shown > count; --level.shown) {
        level.pending[level.next + level.shown - 1].second = std::move(items.back());
        items.pop_back();
      }
      for (; level.shown < count; ++level.shown) {
        items.push_back(std::move(level.pending[level.next + level.shown].second));
      }
      return;
    }
    auto& entries = entriesOf(*level.container);
    for (; level.shown > count; --level.shown) {
      level.pending[level.next + level.shown - 1].second = std::move(entries.back().second);
      entries.pop_back();
    }
    for (; level.shown < count; ++level.shown) {
      auto& [key, value] = level.pending[level.next + level.shown];
      entries.emplace_back(key, std::move(value));
    }
  }
  static void keepShown(Level& level) {
    level.next += level.shown;
    level.shown = 0;
  }

  // Which of the entries on trial the failure names, when it names one.
  static std::optional<std::size_t> failedElement(Level& level, const std::optional<std::string>& failedAt) {
    if (!failedAt) return std::nullopt;
    std::string_view at = *failedAt;
    if (!level.place.empty()) {
      if (!at.starts_with(level.place) || at.size() <= level.place.size() || at[level.place.size()] != '.') {
        return std::nullopt;
      }
      at.remove_prefix(level.place.size() + 1);
    }
    if (level.container->is_object()) return failedEntry(level, at);
    std::size_t index = 0;
    if (!at.starts_with('[')) return std::nullopt;
    const auto [end, error] = std::from_chars(at.data() + 1, at.data() + at.size(), index);
    if (error != std::errc() || end == at.data() + at.size() || *end != ']') return std::nullopt;
    if (end + 1 != at.data() + at.size() && end[1] != '.') return std::nullopt;
    const std::size_t kept = level.container->size() - level.shown;
    if (index < kept || index >= level.container->size()) return std::nullopt;
    return index - kept;
  }

  // The map entry on trial whose key begins `at` (up to its end or a "."). Keys may hold dots,
  // so this is a hint that the caller confirms.
  static std::optional<std::size_t> failedEntry(Level& level, std::string_view at) {
    if (level.positions.empty()) {
      level.positions.reserve(level.pending.size());
      for (std::size_t i = 0; i < level.pending.size(); ++i) level.positions.emplace(level.pending[i].first, i);
    }
    for (std::size_t end = at.find('.');; end = at.find('.', end + 1)) {
      const auto found = level.positions.find(at.substr(0, end));
      if (found != level.positions.end() && found->second >= level.next &&
          found->second < level.next + level.shown) {
        return found->second - level.next;
      }
      if (end == std::string_view::npos) break;
    }
    return std::nullopt;
  }

  // A list's elements, and a large map's entries, are read each on its own, so when the
  // document accepts a run of them after the kept ones, it accepts every shorter run too: the
  // longest accepted run is kept at once, found from where the decoding failed (one more
  // judgement to confirm it) or else by halving, and the entry after it is judged alone.
  void keepRunThenStep(Level& level) {
    const std::size_t rest = level.pending.size() - level.next;
    if (rest > 1) {
      show(level, rest);
      const Verdict all = judge();
      if (all.accepted) {
        keepShown(level);
        return;
      }
      std::size_t good = 0;  // this many are accepted
      std::size_t bad = rest;  // this many are refused
      if (const auto failed = failedElement(level, all.failedAt)) {
        if (*failed == 0) {
          bad = 1;
        } else {
          show(level, *failed);
          if (judge().accepted) {
            good = *failed;
            bad = good + 1;  // as the failure says; the element is judged alone below
          } else {
            bad = *failed;
          }
        }
      }
      while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        show(level, middle);
        if (judge().accepted) {
          good = middle;
        } else {
          bad = middle;
        }
      }
      show(level, good);
      keepShown(level);
    }
    step(level);
  }

  const Json& _root;
  const Judge& _judge;
  std::vector<std::string>& _removed;
  std::vector<Level> _levels;
};

// Runs the pruner over `source` with `container` (empty, of its kind) as the working document.
Json pruneEntries(const Json& source, Json container, const Judge& judge, std::vector<std::string>& removed,
                  std::string_view prefix) {
  Pruner(container, judge, removed).run(container, source, std::string(prefix));
  return container;
}

}  // namespace

std::optional<Json> pruneDamagedValue(const Json& value, const AcceptanceTest& accepts,
                                      std::vector<std::string>& removed, std::string_view path) {
  if (accepts(value)) return value;
  const std::size_t before = removed.size();
  if (value.is_structured()) {
    Json pruned = pruneEntries(value, value.is_object() ? Json::object() : Json::array(), judgeBy(accepts), removed,
                               path);
    if (!pruned.empty() && accepts(pruned)) return pruned;
  }
  removed.resize(before);
  removed.emplace_back(path);
  return std::nullopt;
}

Json pruneDamagedMap(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                     std::string_view prefix) {
  return pruneEntries(source, Json::object(), judgeBy(accepts), removed, prefix);
}

Json pruneDamagedList(const Json& source, const AcceptanceTest& accepts, std::vector<std::string>& removed,
                      std::string_view prefix) {
  return pruneEntries(source, Json::array(), judgeBy(accepts), removed, prefix);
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

  const Judge decodes = [&decode](const Json& candidate) {
    Verdict verdict;
    if (!candidate.is_object()) return verdict;
    try {
      decode(candidate);
      verdict.accepted = true;
    } catch (const records::DecodeError& e) {
      verdict.failedAt = e.path();
    } catch (...) {
      // refused, at no place it names
    }
    return verdict;
  };
  std::vector<std::string> removed;
  Json pruned;
  {
    DamageWarningSuppression quiet;
    pruned = pruneEntries(document.is_object() ? document : Json::object(), Json::object(), decodes, removed, "");
  }

  std::string warning = "Discarded damaged " + std::string(label) + " values ";
  for (std::size_t i = 0; i < removed.size(); ++i) {
    if (i > 0) warning += ", ";
    warning += removed[i];
  }
  warning += ": " + describeError(firstError);
  warnDamaged(warning);

  // Groups inside that repair themselves report their own damage after this line, which does
  // not name it; when the pruned document fails after all, they say nothing.
  HoldWarnings inner;
  decode(pruned);
  for (const auto& line : inner.release()) warnDamaged(line);
}

}  // namespace detail
}  // namespace korvel::models
