#pragma once

// A small deterministic mutator for the readers of outside input. Mutation `index` of a seed is
// always the same bytes, so a failing input is replayed from the seed and the index alone.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::testing {

enum class FuzzKind {
  bitFlips,
  insertBytes,
  deleteBytes,
  duplicateChunk,
  splice,
  truncate,
  deepNesting,
  repeatedAnchors,
  // The default set is the kinds above; those below are asked for by name.
  count,
  // Aliases that expand a bounded text far past its size: a large scalar aliased many times, or
  // aliased lists of aliased lists.
  aliasBomb,
  // Numbers past what a double holds ("1e400") or in forms the readers may not expect.
  hugeNumbers,
};

inline const char* fuzzKindName(FuzzKind kind) {
  static constexpr const char* kNames[] = {"bit flips",        "byte insert", "byte delete", "chunk duplicate",
                                           "splice",           "truncation",  "deep nesting", "repeated anchors",
                                           "",                 "alias bomb",  "huge numbers"};
  return kNames[static_cast<std::size_t>(kind)];
}

// The default set, with `extra` kinds.
inline std::vector<FuzzKind> defaultFuzzKinds(std::initializer_list<FuzzKind> extra = {}) {
  std::vector<FuzzKind> kinds;
  for (int k = 0; k < static_cast<int>(FuzzKind::count); ++k) kinds.push_back(static_cast<FuzzKind>(k));
  kinds.insert(kinds.end(), extra.begin(), extra.end());
  return kinds;
}

struct FuzzInput {
  std::string bytes;
  FuzzKind kind = FuzzKind::bitFlips;
  std::size_t fixture = 0;
};

// The shared fixtures: $KORVEL_FIXTURES_DIR when set, else `built` (where the build expects them).
inline std::filesystem::path fuzzFixturesDir(const char* built) {
  const char* set = std::getenv("KORVEL_FIXTURES_DIR");
  return set && *set ? std::filesystem::path(set) : std::filesystem::path(built);
}

// The file's bytes; a missing fixture fails loudly rather than fuzzing nothing.
inline std::string readFuzzFixture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The named files of `dir`; none when the folder is absent (a checkout without the shared
// fixtures), for the test to skip.
inline std::vector<std::string> readFuzzFixtures(const std::filesystem::path& dir,
                                                 std::initializer_list<const char*> names) {
  std::vector<std::string> fixtures;
  if (!std::filesystem::exists(dir)) return fixtures;
  for (const char* name : names) fixtures.push_back(readFuzzFixture(dir / name));
  return fixtures;
}

class FuzzMutator {
 public:
  // Inputs never grow past `maxBytes`. `kinds` limits the mutations used (all when empty).
  FuzzMutator(std::vector<std::string> fixtures, std::uint32_t seed, std::size_t maxBytes,
              std::vector<FuzzKind> kinds = {})
      : _fixtures(std::move(fixtures)), _seed(seed), _maxBytes(maxBytes), _kinds(std::move(kinds)) {
    if (_fixtures.empty()) throw std::invalid_argument("no fixtures");
    if (_kinds.empty()) _kinds = defaultFuzzKinds();
  }

  std::uint32_t seed() const { return _seed; }

  FuzzInput input(std::size_t index) const {
    std::seed_seq seq{_seed, static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
    std::mt19937 rng(seq);
    FuzzInput out;
    out.fixture = pick(rng, _fixtures.size());
    out.kind = _kinds[pick(rng, _kinds.size())];
    out.bytes = _fixtures[out.fixture].substr(0, _maxBytes);
    // A few rounds stack mutations, as one change alone seldom passes the first checks.
    const std::size_t rounds = 1 + pick(rng, 3);
    for (std::size_t r = 0; r < rounds; ++r) mutate(rng, out.kind, out.bytes);
    if (out.bytes.size() > _maxBytes) out.bytes.resize(_maxBytes);
    return out;
  }

 private:
  static std::size_t pick(std::mt19937& rng, std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  }

  // Bytes that mean something to YAML, JSON and the line formats.
  static char tokenByte(std::mt19937& rng) {
    static constexpr std::string_view kTokens = "{}[]:,\"'&*!|>-#?%@`\\\n\r\t =0\x00\xff\xc3\xe2\x80";
    static constexpr std::string_view kAll(kTokens.data(), kTokens.size() + 1);
    if (pick(rng, 4) == 0) return static_cast<char>(pick(rng, 256));
    return kAll[pick(rng, kAll.size())];
  }

  void mutate(std::mt19937& rng, FuzzKind kind, std::string& s) const {
    const std::size_t at = pick(rng, s.size() + 1);
    switch (kind) {
      case FuzzKind::bitFlips:
        for (std::size_t n = 1 + pick(rng, 8); n > 0 && !s.empty(); --n)
          s[pick(rng, s.size())] ^= static_cast<char>(1u << pick(rng, 8));
        break;
      case FuzzKind::insertBytes: {
        std::string bytes;
        for (std::size_t n = 1 + pick(rng, 16); n > 0; --n) bytes.push_back(tokenByte(rng));
        s.insert(at, bytes);
        break;
      }
      case FuzzKind::deleteBytes:
        s.erase(std::min(at, s.size()), 1 + pick(rng, 64));
        break;
      case FuzzKind::duplicateChunk: {
        if (s.empty()) break;
        const std::size_t from = pick(rng, s.size());
        const std::string chunk = s.substr(from, 1 + pick(rng, 512));
        for (std::size_t n = 1 + pick(rng, 4); n > 0 && s.size() + chunk.size() <= _maxBytes; --n) s.insert(at, chunk);
        break;
      }
      case FuzzKind::splice: {
        const std::string& other = _fixtures[pick(rng, _fixtures.size())];
        s = s.substr(0, at) + other.substr(pick(rng, other.size() + 1));
        break;
      }
      case FuzzKind::truncate:
        s.resize(std::min(at, s.size()));
        break;
      case FuzzKind::deepNesting: {
        // Past the readers' depth limits and below them, in flow and in block style.
        const std::size_t depth = 1 + pick(rng, 600);
        static constexpr std::string_view kOpen[] = {"[", "{\"k\":", "- ", "k:\n "};
        const std::size_t style = pick(rng, std::size(kOpen));
        std::string nested;
        for (std::size_t d = 0; d < depth; ++d) {
          nested += kOpen[style];
          if (style >= 2) nested.append(d, ' ');
        }
        if (style == 0) nested.append(depth, ']');
        if (style == 1) nested += "1" + std::string(depth, '}');
        s.insert(at, nested + "\n");
        break;
      }
      case FuzzKind::repeatedAnchors: {
        // A few anchors and aliases of small nodes, some used before they are defined or twice:
        // the reader's alias handling, without the expansion of large nodes.
        const std::size_t anchor = pick(rng, 4);
        std::string text = "\na" + std::to_string(anchor) + ": &x" + std::to_string(anchor) + " {p: [1, 2], q: r}\n";
        for (std::size_t n = pick(rng, 32); n > 0; --n)
          text += "b" + std::to_string(n) + ": *x" + std::to_string(pick(rng, 5)) + "\n";
        if (pick(rng, 2) == 0) text += "c: &x" + std::to_string(anchor) + " redefined\n<<: *x" + std::to_string(anchor) + "\n";
        s.insert(at, text);
        break;
      }
      case FuzzKind::aliasBomb: {
        std::string text;
        if (pick(rng, 2) == 0) {
          text = "\nbomb: &s " + std::string(std::min<std::size_t>(_maxBytes / 4, 32 * 1024), 'x') + "\nmany: [";
          for (std::size_t n = 0; n < 1000; ++n) text += "*s,";
          text += "*s]\n";
        } else {
          text = "\nl0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
          for (int level = 1; level < 9; ++level) {
            const std::string below = "*l" + std::to_string(level - 1);
            text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
            for (int n = 0; n < 9; ++n) text += below + ", ";
            text += below + "]\n";
          }
        }
        s.insert(at, text);
        break;
      }
      case FuzzKind::hugeNumbers: {
        static constexpr std::string_view kNumbers[] = {"1e400", "-1e400", "1e-400", "123456789012345678901234567890",
                                                        "-0", "0x7fffffffffffffffff", "1E+99999", ".5e308"};
        const std::string_view number = kNumbers[pick(rng, std::size(kNumbers))];
        // In place of a number or a value of the text, when there is one near.
        const std::size_t digit = s.find_first_of("0123456789", at);
        if (digit == std::string::npos) {
          s.insert(at, number);
        } else {
          const std::size_t end = s.find_first_not_of("0123456789.", digit);
          s.replace(digit, (end == std::string::npos ? s.size() : end) - digit, number);
        }
        break;
      }
      case FuzzKind::count:
        break;
    }
  }

  std::vector<std::string> _fixtures;
  std::uint32_t _seed;
  std::size_t _maxBytes;
  std::vector<FuzzKind> _kinds;
};

// Aborts the test run, naming the input, when one input takes far longer than any should: a hang
// is a failure to report, never something to wait out. Only the failure path looks at time.
class FuzzWatchdog {
 public:
  explicit FuzzWatchdog(std::string reader, std::chrono::seconds limit = std::chrono::seconds(120))
      : _reader(std::move(reader)), _limit(limit), _thread([this] { watch(); }) {}
  ~FuzzWatchdog() {
    {
      std::lock_guard lock(_mutex);
      _done = true;
    }
    _changed.notify_all();
    _thread.join();
  }
  FuzzWatchdog(const FuzzWatchdog&) = delete;
  FuzzWatchdog& operator=(const FuzzWatchdog&) = delete;

  // The input now being read.
  void start(std::uint32_t seed, std::size_t index) {
    {
      std::lock_guard lock(_mutex);
      _seed = seed;
      _index = index;
      ++_generation;
    }
    _changed.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(_mutex);
    while (!_done) {
      const std::uint64_t generation = _generation;
      if (_changed.wait_for(lock, _limit, [&] { return _done || _generation != generation; })) continue;
      std::fprintf(stderr, "%s: input hangs: seed %u, mutation %zu\n", _reader.c_str(), _seed, _index);
      std::abort();
    }
  }

  std::string _reader;
  std::chrono::seconds _limit;
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _done = false;
  std::uint64_t _generation = 0;
  std::uint32_t _seed = 0;
  std::size_t _index = 0;
  std::thread _thread;
};

// The replay line of a failing input.
inline std::string fuzzTrace(const FuzzMutator& mutator, std::size_t index, const FuzzInput& input) {
  return "seed " + std::to_string(mutator.seed()) + ", mutation " + std::to_string(index) + " (" +
         fuzzKindName(input.kind) + " of fixture " + std::to_string(input.fixture) + ", " +
         std::to_string(input.bytes.size()) + " bytes)";
}

// The failure text of an exception that no reader of outside input should throw.
inline std::string untypedFailure(const std::exception& e) {
  return std::string("untyped ") + typeid(e).name() + ": " + e.what();
}

// Runs `read`; empty when it ends, or ends in one of the `Typed` exceptions, else untypedFailure.
template <class... Typed, class Read>
std::string untypedFailureOf(Read&& read) {
  try {
    read();
  } catch (const std::exception& e) {
    if ((dynamic_cast<const Typed*>(&e) || ...)) return {};
    return untypedFailure(e);
  }
  return {};
}

// The loop of a fuzz test: mutation 0 to `count` - 1 of `mutator`, each handed to `read`, which
// answers an empty text when the input ended well (its reader's typed errors included) and what
// went wrong otherwise. A wrong ending fails the test with the input's replay line; an input that
// hangs aborts the run through a watchdog named after `reader`.
template <class Read>
void forEachFuzzInput(const FuzzMutator& mutator, std::size_t count, std::string reader, Read&& read) {
  FuzzWatchdog watchdog(std::move(reader));
  for (std::size_t i = 0; i < count; ++i) {
    watchdog.start(mutator.seed(), i);
    FuzzInput input = mutator.input(i);
    const std::string failure = read(input);
    EXPECT_EQ(failure, "") << fuzzTrace(mutator, i, input);
  }
}

}  // namespace korvel::testing
