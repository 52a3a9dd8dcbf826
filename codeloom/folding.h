#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QStringList>
#include <QStringView>

#include "codeloom/controller.h"

namespace korvel::codeloom {

// Above this many lines the library finds the blocks, in the background; the editor never
// scans such a text for them itself.
inline constexpr std::int64_t kNativeFoldLineCount = 10000;

// The indentation of a text in columns: a space is one, a tab moves to the next multiple of
// `indentWidth` (one column when it is below 1); the first other character ends it.
std::int64_t leadingColumns(QStringView text, std::int64_t indentWidth);

// Lines [first, end) of a document.
using FoldLineSource = std::function<QStringList(std::int64_t first, std::int64_t end)>;

// The block that starts on `line`: from an opening bracket the line leaves open to the line
// that closes it, or from a line ending in ":" over the more indented lines after it (the
// nearer end when both apply). Lines after `line` are read lazily, in growing batches.
std::optional<FoldRange> computeFoldBlock(std::int64_t line, std::int64_t lineCount, std::int64_t indentWidth,
                                          const FoldLineSource& lines);

// computeFoldBlock over the controller's document, with its indent width.
std::optional<FoldRange> detectFoldBlock(const CodeLoomController& controller, std::int64_t line);

}  // namespace korvel::codeloom
