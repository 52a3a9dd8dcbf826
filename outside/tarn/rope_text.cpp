#include "outside/tarn/rope_text.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tarn {

namespace {

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool isBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), isWhiteSpace); }

std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

char firstNonSpace(std::string_view text) {
  for (const char c : text) {
    if (!isWhiteSpace(c)) return c;
  }
  return '\0';
}

// The code points that words are made of.
bool isWordChar(std::uint32_t c) {
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 13> kRanges{{
      {48, 57}, {65, 90}, {95, 95}, {97, 122}, {1424, 1535}, {1536, 1791}, {2208, 2303}, {12352, 12447},
      {12448, 12543}, {13312, 19903}, {19968, 40959}, {44032, 55215}, {63744, 64255}}};
  return std::any_of(kRanges.begin(), kRanges.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
}

int bracketKind(char c) {
  switch (c) {
    case '(':
    case ')':
      return 0;
    case '[':
    case ']':
      return 1;
    case '{':
    case '}':
      return 2;
    default:
      return -1;
  }
}

bool isOpener(char c) { return c == '(' || c == '[' || c == '{'; }

}  // namespace

void forEachLine(const Rope& rope, std::uint64_t first,
                 const std::function<bool(std::uint64_t, std::string_view)>& visit) {
  const std::uint64_t from = rope.charToByte(rope.lineToChar(first));
  std::uint64_t index = first;
  std::string pending;  // the start of a line that runs on into the next piece
  bool stopped = false;
  rope.forEachChunk(from, [&](std::string_view chunk) {
    while (!chunk.empty()) {
      const std::size_t newline = chunk.find('\n');
      if (newline == std::string_view::npos) {
        pending.append(chunk);
        return true;
      }
      bool more;
      if (pending.empty()) {
        more = visit(index, chunk.substr(0, newline));
      } else {
        pending.append(chunk.substr(0, newline));
        more = visit(index, pending);
        pending.clear();
      }
      ++index;
      if (!more) {
        stopped = true;
        return false;
      }
      chunk.remove_prefix(newline + 1);
    }
    return true;
  });
  // The last line has no "\n" after it.
  if (!stopped) visit(index, pending);
}

std::uint64_t leadingColumns(std::string_view text, std::uint64_t indentWidth) {
  std::uint64_t columns = 0;
  for (const char c : text) {
    if (c == ' ') {
      ++columns;
    } else if (c == '\t') {
      columns = indentWidth < 1 ? columns + 1 : (columns / indentWidth + 1) * indentWidth;
    } else {
      break;
    }
  }
  return columns;
}

std::vector<std::string> documentWords(const Rope& rope) {
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  std::string word;
  auto finish = [&] {
    if (!word.empty() && !(word.front() >= '0' && word.front() <= '9') && seen.insert(word).second) {
      words.push_back(word);
    }
    word.clear();
  };
  // Pieces end on character boundaries.
  rope.forEachChunk(0, [&](std::string_view chunk) {
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    const auto* end = p + chunk.size();
    while (p < end) {
      std::uint32_t c = *p;
      int length = 1;
      if (c >= 0xf0) {
        c &= 0x07, length = 4;
      } else if (c >= 0xe0) {
        c &= 0x0f, length = 3;
      } else if (c >= 0xc0) {
        c &= 0x1f, length = 2;
      }
      for (int i = 1; i < length && p + i < end; ++i) c = (c << 6) | (p[i] & 0x3f);
      if (isWordChar(c)) {
        word.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      } else {
        finish();
      }
      p += length;
    }
    return true;
  });
  finish();
  return words;
}

std::optional<std::uint64_t> matchingBracket(const Rope& rope, std::uint64_t offset) {
  if (offset >= rope.lenChars()) return std::nullopt;
  const std::uint64_t at = rope.charToByte(offset);
  char bracket = '\0';
  rope.forEachChunk(at, [&](std::string_view chunk) {
    bracket = chunk.front();
    return false;
  });
  const int kind = bracketKind(bracket);
  if (kind < 0) return std::nullopt;
  std::uint64_t depth = 0;
  std::optional<std::uint64_t> found;
  if (isOpener(bracket)) {
    std::uint64_t position = at + 1;
    rope.forEachChunk(at + 1, [&](std::string_view chunk) {
      for (const char c : chunk) {
        if (bracketKind(c) == kind) {
          if (isOpener(c)) {
            ++depth;
          } else if (depth == 0) {
            found = position;
            return false;
          } else {
            --depth;
          }
        }
        ++position;
      }
      return true;
    });
  } else {
    std::uint64_t position = at;
    rope.forEachChunkBackward(at, [&](std::string_view chunk) {
      for (auto it = chunk.rbegin(); it != chunk.rend(); ++it) {
        --position;
        const char c = *it;
        if (bracketKind(c) != kind) continue;
        if (!isOpener(c)) {
          ++depth;
        } else if (depth == 0) {
          found = position;
          return false;
        } else {
          --depth;
        }
      }
      return true;
    });
  }
  if (!found) return std::nullopt;
  return rope.byteToChar(*found);
}

std::vector<LineBlock> foldBlocks(const Rope& rope, std::uint64_t indentWidth) {
  const std::uint64_t lineCount = rope.lenLines();
  constexpr std::uint64_t kNone = ~std::uint64_t(0);
  std::vector<std::uint64_t> bracketEnd(lineCount, kNone);
  std::vector<std::uint64_t> indentEnd(lineCount, kNone);
  // One stack of unclosed openers' lines per kind: a closer matches the latest opener of its
  // kind, and the first later line to close one of a line's openers ends that line's block.
  std::array<std::vector<std::uint64_t>, 3> open;
  struct Colon {
    std::uint64_t line;
    std::uint64_t columns;
  };
  std::vector<Colon> colons;  // columns strictly increasing
  std::uint64_t lastNonBlank = 0;
  auto closeColons = [&](std::uint64_t columns) {
    while (!colons.empty() && colons.back().columns >= columns) {
      if (lastNonBlank > colons.back().line) indentEnd[colons.back().line] = lastNonBlank;
      colons.pop_back();
    }
  };
  forEachLine(rope, 0, [&](std::uint64_t index, std::string_view text) {
    for (const char c : text) {
      const int kind = bracketKind(c);
      if (kind < 0) continue;
      auto& stack = open[static_cast<std::size_t>(kind)];
      if (isOpener(c)) {
        stack.push_back(index);
      } else if (!stack.empty()) {
        const std::uint64_t from = stack.back();
        stack.pop_back();
        if (from < index && bracketEnd[from] == kNone) bracketEnd[from] = index;
      }
    }
    if (isBlank(text)) return true;
    const std::uint64_t columns = leadingColumns(text, indentWidth);
    closeColons(columns);
    lastNonBlank = index;
    if (trimEnd(text).back() == ':') colons.push_back({index, columns});
    return true;
  });
  closeColons(0);
  std::vector<LineBlock> blocks;
  for (std::uint64_t line = 0; line < lineCount; ++line) {
    const std::uint64_t end = std::min(bracketEnd[line], indentEnd[line]);
    if (end != kNone) blocks.push_back({line, end});
  }
  return blocks;
}

std::vector<IndentBlock> guideBlocks(const Rope& rope, std::uint64_t first, std::uint64_t last,
                                     std::uint64_t indentWidth) {
  const std::uint64_t lineCount = rope.lenLines();
  if (first > last || first >= lineCount) return {};
  last = std::min(last, lineCount - 1);
  const std::uint64_t from = first > kGuideReach ? first - kGuideReach : 0;
  const std::uint64_t to = std::min(lineCount - 1, last + kGuideReach);
  struct Open {
    std::uint64_t line;
    std::uint64_t columns;
    bool opensBracket;
  };
  std::vector<Open> open;  // columns strictly increasing
  std::vector<IndentBlock> blocks;
  std::uint64_t lastNonBlank = 0;
  auto close = [&](const Open& block, std::uint64_t end) {
    // No more indented line followed, or the guide ends above the lines asked for.
    if (lastNonBlank <= block.line || end <= first) return;
    blocks.push_back({block.line, end, indentWidth < 1 ? block.columns : block.columns / indentWidth, block.columns});
  };
  forEachLine(rope, from, [&](std::uint64_t index, std::string_view text) {
    if (isBlank(text)) return index < to;
    const std::uint64_t columns = leadingColumns(text, indentWidth);
    const char opening = firstNonSpace(text);
    while (!open.empty() && open.back().columns >= columns) {
      const Open block = open.back();
      open.pop_back();
      // A block that opens a bracket takes the line that closes it.
      const bool closes =
          block.opensBracket && columns == block.columns && bracketKind(opening) >= 0 && !isOpener(opening);
      close(block, closes ? index + 1 : lastNonBlank + 1);
    }
    lastNonBlank = index;
    if (index <= last) {
      const std::string_view trimmed = trimEnd(text);
      open.push_back({index, columns, isOpener(trimmed.back())});
    }
    return index < to;
  });
  // Blocks still open run to the end of the text, or past where the look ended.
  const std::uint64_t end = to == lineCount - 1 ? lastNonBlank + 1 : to + 1;
  while (!open.empty()) {
    close(open.back(), end);
    open.pop_back();
  }
  std::sort(blocks.begin(), blocks.end(), [](const IndentBlock& a, const IndentBlock& b) { return a.startLine < b.startLine; });
  return blocks;
}

}  // namespace tarn
