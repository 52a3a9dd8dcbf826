#pragma once

// Our reader of SVG path data ("M10 10 h4 a2 2 0 0 1 2 2 z"): every command of the path
// syntax, absolute and relative, normalised to moves, lines, cubics and closes.

#include <QPointF>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

class QPainterPath;

namespace brisel {

struct SvgPathCommand {
  enum class Kind { move, line, cubic, close };
  Kind kind = Kind::move;
  // move and line: the end point in p3; cubic: controls p1, p2 and end p3.
  QPointF p1;
  QPointF p2;
  QPointF p3;
  friend bool operator==(const SvgPathCommand&, const SvgPathCommand&) = default;
};

struct SvgPathError {
  // Offset into the data where reading stopped.
  std::size_t offset = 0;
  QString message;
};

struct SvgPathParse {
  std::vector<SvgPathCommand> commands;
  std::optional<SvgPathError> error;
  bool ok() const { return !error; }
};

// Longer data is refused rather than read.
inline constexpr std::size_t kMaxSvgPathDataLength = 1 << 16;

// Reads the whole text; on malformed data gives an error and no commands. Empty data gives
// no commands and no error.
SvgPathParse parseSvgPathData(std::string_view data);

// The commands written into a path; a malformed text gives an empty path.
QPainterPath svgPathToPainterPath(std::string_view data);
void appendSvgCommands(QPainterPath& path, const std::vector<SvgPathCommand>& commands);

}  // namespace brisel
