#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace korvel::codeloom {

// Where each document line sits vertically: every line has a number of view lines (1 unless
// wrapped), hidden lines have none. A Fenwick tree over the counts gives line tops and the line
// at a height in logarithmic time for documents of any size.
class ViewLineLayout {
 public:
  explicit ViewLineLayout(double lineHeight = 1) : _lineHeight(lineHeight) {}

  double lineHeight() const { return _lineHeight; }
  void setLineHeight(double lineHeight) { _lineHeight = lineHeight; }
  std::int64_t lineCount() const { return _lineCount; }
  double defaultCount() const { return _defaultCount; }
  std::int64_t hiddenCount() const { return _hiddenCount; }

  void reset(std::int64_t lineCount);
  // Lines `line` … `line` + `removed` − 1 become `inserted` new, unmeasured lines.
  void splice(std::int64_t line, std::int64_t removed, std::int64_t inserted);
  // Marks the line measured; false when its count did not change.
  bool setCount(std::int64_t line, double count);
  double count(std::int64_t line) const;
  bool isMeasured(std::int64_t line) const;
  // The count every unmeasured line takes; ignored when not positive.
  void setDefaultCount(double count);
  void clearMeasurements();
  // Hides lines [start, end) of each range, and shows every other line.
  void setHidden(const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);
  bool isHidden(std::int64_t line) const;

  // View lines above line `line` (hidden lines count 0).
  double prefix(std::int64_t line);
  double lineTop(std::int64_t line);
  double totalHeight();
  std::int64_t lineAtRow(double rows);
  std::int64_t lineAtY(double y) { return lineAtRow(y / _lineHeight); }
  // The line itself, or the next visible one when it is hidden.
  std::int64_t visibleLine(std::int64_t line);

 private:
  static constexpr std::uint8_t kHidden = 1;
  static constexpr std::uint8_t kMeasured = 2;

  void ensureTree();

  double _lineHeight;
  std::vector<double> _counts;
  std::vector<std::uint8_t> _flags;
  std::vector<double> _tree;
  bool _dirty = true;
  std::int64_t _lineCount = 0;
  double _defaultCount = 1;
  std::int64_t _hiddenCount = 0;
};

}  // namespace korvel::codeloom
