// The rope against a plain string of code points, over random edits.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport/event_loop.h"
#include "tarn_api/rope_bridge.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::tarn {
namespace {

using korvel::testing::runUntilComplete;

std::string utf8Of(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// What the rope should answer, the slow way.
struct ModelText {
  std::u32string text;

  std::vector<std::size_t> lineStarts() const {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'\n') starts.push_back(i + 1);
    }
    return starts;
  }
  std::string line(std::size_t index) const {
    const auto starts = lineStarts();
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] - 1 : text.size();
    return utf8Of(std::u32string_view(text).substr(starts[index], end - starts[index]));
  }
  std::size_t lineOf(std::size_t offset) const {
    std::size_t line = 0;
    for (std::size_t i = 0; i < offset; ++i) line += text[i] == U'\n';
    return line;
  }
};

// Pieces the edits are made of: line breaks of both kinds, a lone "\r", characters of one to
// four UTF-8 bytes (a surrogate pair in UTF-16), brackets.
const std::u32string kPieces[] = {U"a",  U"bc", U"\n", U"\r\n", U"\r", U"\u00e9", U"\u4e2d\u6587",
                                  U"\U0001F600", U"\U00010348x", U"{", U"}", U"  ", U"word_1 "};

std::u32string randomText(std::mt19937_64& random, std::size_t maxPieces) {
  std::u32string out;
  const std::size_t pieces = std::uniform_int_distribution<std::size_t>(1, maxPieces)(random);
  for (std::size_t i = 0; i < pieces; ++i) {
    out += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(random)];
  }
  return out;
}

std::size_t below(std::mt19937_64& random, std::size_t bound) {
  return std::uniform_int_distribution<std::size_t>(0, bound)(random);
}

void expectSame(const RopeBridge& rope, const ModelText& model, std::mt19937_64& random) {
  ASSERT_EQ(rope.lenChars(), model.text.size());
  const auto starts = model.lineStarts();
  ASSERT_EQ(rope.lenLines(), starts.size());
  for (int probe = 0; probe < 4; ++probe) {
    const std::size_t offset = below(random, model.text.size());
    EXPECT_EQ(rope.charToLine(offset), model.lineOf(offset)) << "offset " << offset;
    const std::size_t line = below(random, starts.size() - 1);
    EXPECT_EQ(rope.lineToChar(line), starts[line]) << "line " << line;
    EXPECT_EQ(rope.line(line), model.line(line)) << "line " << line;
    const std::size_t end = offset + below(random, model.text.size() - offset);
    EXPECT_EQ(rope.slice(offset, end), utf8Of(std::u32string_view(model.text).substr(offset, end - offset)));
  }
  const std::size_t first = below(random, starts.size() - 1);
  const std::size_t last = first + below(random, std::min<std::size_t>(starts.size() - first, 40));
  std::vector<std::string> lines;
  for (std::size_t i = first; i < last; ++i) lines.push_back(model.line(i));
  EXPECT_EQ(rope.lines(first, last), lines);
}

TEST(RopeModel, RandomEditsAndCopiesAgreeWithAPlainString) {
  testing::initTarnLib();
  std::uint64_t seed = 20261220;
  if (const char* text = std::getenv("KORVEL_ROPE_SEED")) seed = std::strtoull(text, nullptr, 10);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KORVEL_ROPE_SEED repeats it)");
  std::mt19937_64 random(seed);

  ModelText model;
  auto rope = RopeBridge::fromText("");
  struct Copy {
    std::unique_ptr<RopeBridge> rope;
    ModelText model;
  };
  std::vector<Copy> copies;

  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int action = static_cast<int>(below(random, 99));
    if (action < 45) {
      // Longer inserts now and then, so that the tree has many levels.
      const std::u32string text = randomText(random, action < 3 ? 3000 : 6);
      const std::size_t at = below(random, model.text.size());
      rope->insert(at, utf8Of(text));
      model.text.insert(at, text);
    } else if (action < 80) {
      const std::size_t start = below(random, model.text.size());
      const std::size_t length = below(random, std::min<std::size_t>(model.text.size() - start, action < 78 ? 12 : 4000));
      rope->remove(start, start + length);
      model.text.erase(start, length);
    } else if (action < 84) {
      if (copies.size() == 4) copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(below(random, 3)));
      copies.push_back({rope->duplicate(), model});
    } else if (action < 88 && !copies.empty()) {
      // A copy is edited on its own.
      Copy& copy = copies[below(random, copies.size() - 1)];
      const std::size_t at = below(random, copy.model.text.size());
      const std::u32string text = randomText(random, 4);
      copy.rope->insert(at, utf8Of(text));
      copy.model.text.insert(at, text);
    } else if (action < 92) {
      // Reads that finish later see the rope as it was when they were made.
      auto bytes = rope->toUtf8();
      const std::string before = utf8Of(model.text);
      const std::size_t at = below(random, model.text.size());
      rope->insert(at, "\xF0\x9F\x98\x80\n");
      model.text.insert(at, U"\U0001F600\n");
      const auto got = runUntilComplete(std::move(bytes));
      EXPECT_EQ(std::string(got.begin(), got.end()), before);
    } else if (action < 96 && !copies.empty()) {
      const Copy& copy = copies[below(random, copies.size() - 1)];
      // The copy with a splice equals the rope exactly when the texts agree: the splice
      // either carries the difference or is random.
      std::size_t start = 0, length = copy.model.text.size();
      std::u32string text = model.text;
      if (below(random, 1) == 0) {
        start = below(random, copy.model.text.size());
        length = below(random, std::min<std::size_t>(copy.model.text.size() - start, 6));
        text = randomText(random, 2);
      }
      std::u32string spliced = copy.model.text;
      spliced.replace(start, length, text);
      EXPECT_EQ(copy.rope->sameText(*rope, start, length, utf8Of(text)), spliced == model.text);
      EXPECT_EQ(copy.rope->sameText(*copy.rope), true);
    } else {
      expectSame(*rope, model, random);
    }
    if (::testing::Test::HasFailure()) break;
  }
  expectSame(*rope, model, random);
  EXPECT_EQ(rope->toText(), utf8Of(model.text));

  // A worker reads its own copy while the original goes on changing.
  {
    const auto copy = rope->duplicate();
    const std::string expected = utf8Of(model.text);
    const std::uint64_t lines = model.lineStarts().size();
    bool same = true;
    std::thread worker([&] {
      for (int round = 0; round < 200 && same; ++round) {
        same = copy->toText() == expected && copy->lenLines() == lines && copy->lines(0, lines).size() == lines;
      }
    });
    for (int round = 0; round < 2000; ++round) {
      const std::size_t at = below(random, model.text.size());
      rope->insert(at, "\xE4\xB8\xAD\n");
      model.text.insert(at, U"\u4e2d\n");
    }
    worker.join();
    EXPECT_TRUE(same);
    EXPECT_EQ(rope->toText(), utf8Of(model.text));
  }

  for (const auto& copy : copies) {
    expectSame(*copy.rope, copy.model, random);
    EXPECT_EQ(copy.rope->toText(), utf8Of(copy.model.text));
  }
}

// A long text opened whole is cut into leaves and counted in one go, and is checked as UTF-8.
TEST(RopeModel, TextOpenedWholeAgreesWithAPlainString) {
  testing::initTarnLib();
  std::mt19937_64 random(20261221);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ModelText model{randomText(random, 4000)};
    const std::string bytes = utf8Of(model.text);
    for (std::size_t at = model.text.find(U"\r\n"); at != std::u32string::npos; at = model.text.find(U"\r\n", at))
      model.text.erase(at, 1);
    const auto rope = runUntilComplete(RopeBridge::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    expectSame(*rope, model, random);
    EXPECT_EQ(rope->toText(), utf8Of(model.text));

    // The same text with one malformed byte somewhere names that byte.
    std::string broken = bytes;
    std::size_t bad = below(random, broken.size() - 1);
    while (bad > 0 && (static_cast<unsigned char>(broken[bad]) & 0xc0) == 0x80) --bad;
    broken.insert(bad, "\xff");
    try {
      runUntilComplete(RopeBridge::fromBytes(std::vector<std::uint8_t>(broken.begin(), broken.end())));
      ADD_FAILURE() << "malformed text opened";
    } catch (const EditorOpenError& e) {
      EXPECT_EQ(e.kind(), EditorOpenErrorKind::notUtf8);
      EXPECT_NE(std::string(e.what()).find("byte " + std::to_string(bad) + " "), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace korvel::tarn
