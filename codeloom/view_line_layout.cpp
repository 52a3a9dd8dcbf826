#include "codeloom/view_line_layout.h"

#include <algorithm>

namespace korvel::codeloom {

void ViewLineLayout::reset(std::int64_t lineCount) {
  _lineCount = std::max<std::int64_t>(0, lineCount);
  _counts.assign(static_cast<std::size_t>(_lineCount), _defaultCount);
  _flags.assign(static_cast<std::size_t>(_lineCount), 0);
  _hiddenCount = 0;
  _dirty = true;
}

void ViewLineLayout::splice(std::int64_t line, std::int64_t removed, std::int64_t inserted) {
  line = std::clamp<std::int64_t>(line, 0, _lineCount);
  removed = std::clamp<std::int64_t>(removed, 0, _lineCount - line);
  inserted = std::max<std::int64_t>(0, inserted);
  const auto first = static_cast<std::ptrdiff_t>(line);
  for (std::int64_t i = line; i < line + removed; ++i) {
    if (_flags[static_cast<std::size_t>(i)] & kHidden) --_hiddenCount;
  }
  _counts.erase(_counts.begin() + first, _counts.begin() + first + removed);
  _flags.erase(_flags.begin() + first, _flags.begin() + first + removed);
  _counts.insert(_counts.begin() + first, static_cast<std::size_t>(inserted), _defaultCount);
  _flags.insert(_flags.begin() + first, static_cast<std::size_t>(inserted), 0);
  _lineCount += inserted - removed;
  _dirty = true;
}

bool ViewLineLayout::setCount(std::int64_t line, double count) {
  if (line < 0 || line >= _lineCount) return false;
  const auto i = static_cast<std::size_t>(line);
  _flags[i] |= kMeasured;
  if (_counts[i] == count) return false;
  const double difference = count - _counts[i];
  _counts[i] = count;
  if (!(_flags[i] & kHidden) && !_dirty) {
    for (auto index = line + 1; index <= _lineCount; index += index & -index) {
      _tree[static_cast<std::size_t>(index)] += difference;
    }
  }
  return true;
}

double ViewLineLayout::count(std::int64_t line) const {
  if (line < 0 || line >= _lineCount) return 0;
  return _counts[static_cast<std::size_t>(line)];
}

bool ViewLineLayout::isMeasured(std::int64_t line) const {
  return line >= 0 && line < _lineCount && (_flags[static_cast<std::size_t>(line)] & kMeasured);
}

void ViewLineLayout::setDefaultCount(double count) {
  if (count <= 0 || count == _defaultCount) return;
  _defaultCount = count;
  for (std::size_t i = 0; i < _counts.size(); ++i) {
    if (!(_flags[i] & kMeasured)) _counts[i] = count;
  }
  _dirty = true;
}

void ViewLineLayout::clearMeasurements() {
  for (std::size_t i = 0; i < _counts.size(); ++i) {
    _flags[i] &= static_cast<std::uint8_t>(~kMeasured);
    _counts[i] = _defaultCount;
  }
  _dirty = true;
}

void ViewLineLayout::setHidden(const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
  for (auto& flag : _flags) flag &= static_cast<std::uint8_t>(~kHidden);
  _hiddenCount = 0;
  for (const auto& [start, end] : ranges) {
    const auto from = std::clamp<std::int64_t>(start, 0, _lineCount);
    const auto to = std::clamp<std::int64_t>(end, 0, _lineCount);
    for (auto line = from; line < to; ++line) {
      auto& flag = _flags[static_cast<std::size_t>(line)];
      if (!(flag & kHidden)) {
        flag |= kHidden;
        ++_hiddenCount;
      }
    }
  }
  _dirty = true;
}

bool ViewLineLayout::isHidden(std::int64_t line) const {
  return line >= 0 && line < _lineCount && (_flags[static_cast<std::size_t>(line)] & kHidden);
}

void ViewLineLayout::ensureTree() {
  if (!_dirty) return;
  const auto n = static_cast<std::size_t>(_lineCount);
  _tree.assign(n + 1, 0);
  for (std::size_t line = 0; line < n; ++line) {
    if (!(_flags[line] & kHidden)) _tree[line + 1] = _counts[line];
  }
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= n) _tree[parent] += _tree[i];
  }
  _dirty = false;
}

double ViewLineLayout::prefix(std::int64_t line) {
  ensureTree();
  double sum = 0;
  for (auto index = std::clamp<std::int64_t>(line, 0, _lineCount); index > 0; index -= index & -index) {
    sum += _tree[static_cast<std::size_t>(index)];
  }
  return sum;
}

double ViewLineLayout::lineTop(std::int64_t line) { return prefix(line) * _lineHeight; }

double ViewLineLayout::totalHeight() { return prefix(_lineCount) * _lineHeight; }

std::int64_t ViewLineLayout::lineAtRow(double rows) {
  if (_lineCount == 0) return 0;
  const double total = prefix(_lineCount);
  double remaining = std::clamp(rows, 0.0, std::max(0.0, total - 0.5));
  std::int64_t step = 1;
  while (step * 2 <= _lineCount) step *= 2;
  std::int64_t position = 0;
  for (; step > 0; step /= 2) {
    const auto next = position + step;
    if (next <= _lineCount && _tree[static_cast<std::size_t>(next)] <= remaining) {
      position = next;
      remaining -= _tree[static_cast<std::size_t>(next)];
    }
  }
  return std::min(position, _lineCount - 1);
}

std::int64_t ViewLineLayout::visibleLine(std::int64_t line) {
  if (_lineCount == 0) return 0;
  line = std::clamp<std::int64_t>(line, 0, _lineCount - 1);
  if (!isHidden(line)) return line;
  return lineAtRow(prefix(line) + 0.5);
}

}  // namespace korvel::codeloom
