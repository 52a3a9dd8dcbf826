#pragma once

// What the editor reads out of a rope besides its text: words, bracket pairs, foldable blocks
// and indentation guides (their rules: tarn_api/rope_bridge.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/tarn/rope.h"

namespace tarn {

struct LineBlock {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

struct IndentBlock {
  std::uint64_t startLine = 0;
  std::uint64_t endLine = 0;
  std::uint64_t indentLevel = 0;
  std::uint64_t leadingColumns = 0;
};

// Lines from `first` on, each without its "\n", until `visit` answers false.
void forEachLine(const Rope& rope, std::uint64_t first,
                 const std::function<bool(std::uint64_t index, std::string_view text)>& visit);

// Spaces count one column, a tab moves to the next multiple of `indentWidth` (one column
// when that is below 1); the first other character ends the count.
std::uint64_t leadingColumns(std::string_view text, std::uint64_t indentWidth);

std::vector<std::string> documentWords(const Rope& rope);
std::optional<std::uint64_t> matchingBracket(const Rope& rope, std::uint64_t offset);
std::vector<LineBlock> foldBlocks(const Rope& rope, std::uint64_t indentWidth);
std::vector<IndentBlock> guideBlocks(const Rope& rope, std::uint64_t first, std::uint64_t last,
                                     std::uint64_t indentWidth);

// How far guideBlocks looks above and below the lines it is asked for.
inline constexpr std::uint64_t kGuideReach = 1000;

}  // namespace tarn
