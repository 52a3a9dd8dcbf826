#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include <QPainter>
#include <QTextLayout>

#include "codeloom/renderer.h"
#include "codeloom/rope.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"

namespace korvel::codeloom {

namespace detail {

// How indent guides are drawn: the caret's guide solid, the others faint.
struct IndentGuideLook {
  double activeWidth = 1.0;
  double otherWidth = 0.5;
  int otherAlpha = 100;
};
const IndentGuideLook kGuideLook;

// The folded descendants of `range` that survive, by `survivor` (which gives a survivor's
// replacement): a child that survives with its own survivors as children, and in place of a
// child that does not, its surviving descendants.
std::vector<FoldRange> survivingDescendants(const FoldRange& range,
                                            const std::function<std::optional<FoldRange>(const FoldRange&)>& survivor) {
  std::vector<FoldRange> out;
  for (const FoldRange& child : range.children) {
    if (auto replaced = survivor(child)) {
      replaced->children = survivingDescendants(child, survivor);
      out.push_back(std::move(*replaced));
    } else {
      auto inner = survivingDescendants(child, survivor);
      out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    }
  }
  return out;
}

bool endsWithOpener(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  if (end == 0) return false;
  const QChar last = text[end - 1];
  return last == QLatin1Char('{') || last == QLatin1Char('(') || last == QLatin1Char('[');
}

}  // namespace detail

bool CodeFieldRenderer::nativeFolding() const { return _controller->lineCount() > kNativeFoldLineCount; }

std::optional<FoldRange> CodeFieldRenderer::detectFold(std::int64_t line) const {
  if (nativeFolding() || !_foldDetector || line < 0 || line >= _controller->lineCount()) return std::nullopt;
  auto range = _foldDetector(*_controller, line);
  if (!range || range->startLine != line || range->endLine <= line) return std::nullopt;
  range->endLine = std::min(range->endLine, _controller->lineCount() - 1);
  range->folded = false;
  range->children.clear();
  return range;
}

bool CodeFieldRenderer::isValidFold(const FoldRange& range) const {
  if (nativeFolding()) return true;
  if (range.startLine >= range.endLine || range.startLine < 0 || range.startLine >= _controller->lineCount()) {
    return false;
  }
  const auto found = detectFold(range.startLine);
  return found && found->endLine == range.endLine;
}

std::optional<FoldRange> CodeFieldRenderer::foldAt(std::int64_t line) {
  if (auto it = _folds.find(line); it != _folds.end()) return it->second;
  if (nativeFolding()) {
    if (!_nativeFoldsRunning && _nativeFoldsVersion != _controller->version() && !_nativeFoldTimer.active()) {
      scheduleNativeFolds();
    }
    return std::nullopt;
  }
  auto range = detectFold(line);
  _folds.emplace(line, range);
  return range;
}

bool CodeFieldRenderer::isFolded(std::int64_t line) const {
  const auto it = _folds.find(line);
  return it != _folds.end() && it->second && it->second->folded;
}

void CodeFieldRenderer::takeOverControllerFolds() {
  for (const auto& [line, range] : _controller->foldStates()) {
    if (!range || !range->folded || range->endLine >= _controller->lineCount()) continue;
    if (isValidFold(*range)) _folds[line] = range;
  }
  std::map<std::int64_t, std::optional<FoldRange>> states;
  for (const auto& [line, range] : _folds) {
    if (range) states.emplace(line, range);
  }
  _controller->setFoldStates(std::move(states));
  _foldsDirty = true;
}

bool CodeFieldRenderer::toggleFold(std::int64_t line) {
  auto range = foldAt(line);
  if (!range || range->startLine >= range->endLine) return false;
  if (!range->folded && !nativeFolding()) {
    // The block may have changed since it was cached.
    const auto current = detectFold(line);
    if (!current) {
      _folds[line] = std::nullopt;
      update();
      return false;
    }
    if (current->endLine != range->endLine) range = current;
  }
  _foldToggleInProgress = true;
  if (range->folded) {
    unfoldRange(*range);
  } else {
    foldRange(*range);
  }
  afterFrame([this] {
    _foldToggleInProgress = false;
    ensureLayout();
    if (_vertical->pixels() > _vertical->maxExtent()) _vertical->jumpTo(_vertical->maxExtent());
  });
  return true;
}

void CodeFieldRenderer::foldRange(FoldRange range) {
  range.children.clear();
  for (auto& [line, inner] : _folds) {
    if (!inner || !inner->folded) continue;
    const bool inside = inner->startLine > range.startLine && inner->endLine <= range.endLine;
    if (!inside) continue;
    FoldRange child = *inner;
    range.children.push_back(child);
    inner->folded = false;
    inner->children.clear();
  }
  range.folded = true;
  _folds[range.startLine] = range;
  const TextSelection selection = _controller->selection();
  const auto hidden = [&](std::int64_t offset) {
    const std::int64_t line = _controller->lineOf(offset);
    return line > range.startLine && line <= range.endLine;
  };
  if (hidden(selection.base) || hidden(selection.extent)) {
    const std::int64_t end = _controller->lineStart(range.startLine) + charLength(_controller->getLineText(range.startLine));
    _controller->setSelection(TextSelection::collapsed(end));
  }
  syncFolds();
}

void CodeFieldRenderer::unfoldRange(FoldRange range) {
  const std::vector<FoldRange> children = std::move(range.children);
  range.folded = false;
  range.children.clear();
  _folds[range.startLine] = range;
  for (FoldRange child : children) {
    if (child.startLine <= range.startLine || child.endLine > range.endLine) continue;
    if (!isValidFold(child)) {
      _folds[child.startLine] = detectFold(child.startLine);
      continue;
    }
    child.folded = true;
    _folds[child.startLine] = child;
  }
  syncFolds();
}

void CodeFieldRenderer::unfoldAround(std::int64_t line) {
  // The controller's copy of the folds answers in one lookup.
  if (!_controller->foldedRangeAt(line)) return;
  bool changed = true;
  bool any = false;
  while (changed) {
    changed = false;
    for (auto& [start, range] : _folds) {
      if (range && range->folded && range->startLine < line && line <= range->endLine) {
        FoldRange copy = *range;
        const std::vector<FoldRange> children = std::move(copy.children);
        range->folded = false;
        range->children.clear();
        for (FoldRange child : children) {
          if (!isValidFold(child)) continue;
          child.folded = true;
          _folds[child.startLine] = child;
        }
        changed = true;
        any = true;
        break;
      }
    }
  }
  if (any) syncFolds();
}

void CodeFieldRenderer::syncFolds() {
  std::map<std::int64_t, std::optional<FoldRange>> states;
  for (const auto& [line, range] : _folds) {
    if (range) states.emplace(line, range);
  }
  _controller->setFoldStates(std::move(states));
  _foldsDirty = true;
  _caretInfos.clear();
  relayout();
}

void CodeFieldRenderer::refreshHiddenLines() {
  if (_layoutResetPending || _layout.lineCount() != _controller->lineCount()) {
    _layout.reset(_controller->lineCount());
    _hiddenSpansStale = true;
    _layoutResetPending = false;
    _needsWrapEstimate = true;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> hidden;
  for (const auto& [line, range] : _folds) {
    if (range && range->folded) hidden.emplace_back(range->startLine + 1, range->endLine + 1);
  }
  _anyLineFolded = !hidden.empty();
  _foldsDirty = false;
  // The same spans over the same lines: the tree stays as it is.
  if (hidden == _hiddenSpans && _layout.lineCount() == _hiddenSpansLineCount && !_hiddenSpansStale) return;
  _layout.setHidden(hidden);
  _hiddenSpans = std::move(hidden);
  _hiddenSpansLineCount = _layout.lineCount();
  _hiddenSpansStale = false;
  _caretInfos.clear();
}

void CodeFieldRenderer::adjustFoldsForEdit(const DirtyLines& dirty) {
  const std::int64_t s = dirty.line;
  const std::int64_t r = dirty.removed;
  const std::int64_t shift = dirty.inserted - dirty.removed;
  const bool oneLine = r == 0 && dirty.inserted == 0;
  const bool native = nativeFolding();
  if (oneLine && native) {
    // The library's next result settles it; an open block starting here may have changed.
    if (auto it = _folds.find(s); it != _folds.end() && (!it->second || !it->second->folded)) _folds.erase(it);
    _foldsDirty = true;
    if (!_nativeFoldsRunning) scheduleNativeFolds();
    return;
  }
  bool unfoldedKept = false;
  const auto moved = [shift](FoldRange range) {
    range.startLine += shift;
    range.endLine += shift;
    return range;
  };
  const auto blankUpTo = [this](std::int64_t from, std::int64_t to) {
    for (std::int64_t line = from; line < to && line < _controller->lineCount(); ++line) {
      if (!_controller->getLineText(line).trimmed().isEmpty()) return false;
    }
    return true;
  };
  // What becomes of a range (a folded block's descendant counts as folded); none drops it.
  const auto replacement = [&](const FoldRange& range, bool descendant) -> std::optional<FoldRange> {
    const bool folded = range.folded || descendant;
    if (range.endLine < s) {
      // Blank lines up to the edit: an indented block may have grown into it.
      if (!native && folded && blankUpTo(range.endLine + 1, s) && !isValidFold(range)) return std::nullopt;
      return range;
    }
    if (range.startLine > s + r) return shift == 0 ? range : moved(range);
    if (!folded) {
      if (range.startLine < s && (oneLine || s + r < range.endLine)) {
        FoldRange kept = range;
        kept.endLine += shift;
        unfoldedKept = unfoldedKept || !native;
        return kept;
      }
      return std::nullopt;
    }
    if (range.startLine < s || oneLine) {
      FoldRange kept = range;
      kept.endLine += shift;
      if (native ? (oneLine || s + r < range.endLine) : isValidFold(kept)) return kept;
      return std::nullopt;
    }
    std::vector<FoldRange> candidates;
    if (shift == 0 || range.startLine == s) candidates.push_back(range);
    if (range.startLine == s + r && shift != 0) candidates.push_back(moved(range));
    std::optional<FoldRange> valid;
    int count = 0;
    for (const auto& candidate : candidates) {
      if (isValidFold(candidate)) {
        valid = candidate;
        ++count;
      }
    }
    return count == 1 ? valid : std::nullopt;
  };
  const auto descendantSurvivor = [&](const FoldRange& range) { return replacement(range, true); };
  bool foldedDropped = false;
  std::map<std::int64_t, std::optional<FoldRange>> next;
  std::vector<FoldRange> refolded;
  for (const auto& [line, range] : _folds) {
    if (!range) {
      // A one-line edit keeps the remembered misses below the edited line.
      if (oneLine && line > s) next.emplace(line, std::nullopt);
      continue;
    }
    auto replaced = replacement(*range, false);
    if (replaced) {
      replaced->children = detail::survivingDescendants(*range, descendantSurvivor);
      next[replaced->startLine] = std::move(*replaced);
      continue;
    }
    if (!range->folded) continue;
    foldedDropped = true;
    // The blocks that were folded inside a lost one stay folded.
    for (FoldRange inner : detail::survivingDescendants(*range, descendantSurvivor)) {
      if (!native && !isValidFold(inner)) continue;
      inner.folded = true;
      refolded.push_back(std::move(inner));
    }
  }
  // Over the open entries the same blocks left in the cache.
  for (FoldRange& inner : refolded) next[inner.startLine] = std::move(inner);
  _folds = std::move(next);
  if (unfoldedKept) scheduleUnfoldedRefresh();
  if (!oneLine || foldedDropped) {
    syncFolds();
  } else {
    _foldsDirty = true;
  }
  if (native && !_nativeFoldsRunning) scheduleNativeFolds();
}

void CodeFieldRenderer::scheduleUnfoldedRefresh() {
  _unfoldedRefreshTimer = _clock->startTimer(kFoldRefreshDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
    if (!alive.lock()) return;
    // Open blocks are found again when next looked up; remembered misses stay.
    std::erase_if(_folds, [](const auto& entry) { return entry.second && !entry.second->folded; });
    update();
  });
}

// The library's blocks, for documents too large to scan here.

void CodeFieldRenderer::scheduleNativeFolds() {
  _nativeFoldTimer = _clock->startTimer(kFoldRefreshDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
    if (alive.lock()) runNativeFolds();
  });
}

void CodeFieldRenderer::runNativeFolds() {
  if (!nativeFolding()) return;
  // Typing not in the rope yet: the blocks would be stale at once.
  if (_controller->hasUnflushedEdits()) {
    scheduleNativeFolds();
    return;
  }
  _nativeFoldsRunning = true;
  async::detach(refreshNativeFolds(_controller->version()));
}

QCoro::Task<> CodeFieldRenderer::refreshNativeFolds(std::int64_t version) {
  const std::weak_ptr<bool> alive = _alive;
  std::vector<std::pair<std::int64_t, std::int64_t>> found;
  try {
    auto call = _controller->rope().foldRanges(_controller->indentWidth);
    found = co_await std::move(call);
  } catch (...) {
    if (!alive.lock()) co_return;
    _nativeFoldsRunning = false;
    platformLog(LogSeverity::debug, "Fold ranges failed: " + describeError(std::current_exception()));
    co_return;
  }
  if (!alive.lock()) co_return;
  _nativeFoldsRunning = false;
  if (_controller->version() != version) {
    scheduleNativeFolds();
    co_return;
  }
  std::map<std::int64_t, std::optional<FoldRange>> next;
  for (const auto& [start, end] : found) {
    if (start < end) next[start] = FoldRange{start, end};
  }
  // A block the library found again keeps its state; one inside a lost folded block stays
  // folded when it survived.
  const auto survivor = [&next](const FoldRange& range) -> std::optional<FoldRange> {
    const auto it = next.find(range.startLine);
    if (it == next.end() || !it->second || it->second->endLine != range.endLine) return std::nullopt;
    FoldRange kept = range;
    kept.children.clear();
    return kept;
  };
  bool foldedLost = false;
  std::vector<FoldRange> refolded;
  for (const auto& [line, range] : _folds) {
    if (!range) continue;
    if (auto kept = survivor(*range)) {
      kept->children = detail::survivingDescendants(*range, survivor);
      next[line] = std::move(*kept);
    } else if (range->folded) {
      foldedLost = true;
      for (FoldRange inner : detail::survivingDescendants(*range, survivor)) {
        inner.folded = true;
        refolded.push_back(std::move(inner));
      }
    }
  }
  for (FoldRange& inner : refolded) next[inner.startLine] = std::move(inner);
  _folds = std::move(next);
  _nativeFoldsVersion = version;
  if (foldedLost) {
    syncFolds();
  } else {
    _foldsDirty = true;
    update();
  }
}

// Indent guides.

double CodeFieldRenderer::measureLeadingIndentWidth(const QString& text, std::int64_t columns) const {
  if (columns <= 0 || text.isEmpty()) return 0;
  const std::int64_t width = _controller->indentWidth;
  std::int64_t reached = 0;
  qsizetype length = 0;
  while (length < text.size() && reached < columns) {
    const QChar c = text[length];
    if (c == QLatin1Char(' ')) {
      ++reached;
    } else if (c == QLatin1Char('\t')) {
      reached = width < 1 ? reached + 1 : (reached / width + 1) * width;
    } else {
      break;
    }
    ++length;
  }
  QTextLayout layout(text.left(length), codeFont());
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(_charAdvance * std::max<std::int64_t>(1, width));
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  return line.isValid() ? line.naturalTextWidth() : 0;
}

void CodeFieldRenderer::addGuide(std::int64_t startLine, std::int64_t endLine, std::int64_t leadingColumns,
                                 std::int64_t indentLevel, const QString& lineText) {
  if (startLine >= endLine) return;
  // A block that opens a bracket ends above the line that closes it.
  if (detail::endsWithOpener(lineText)) endLine = std::clamp(endLine - 1, startLine + 1, endLine);
  double guideX = 0;
  if (const auto it = _guides.find(startLine); it != _guides.end() && !it->second.empty()) {
    guideX = it->second.front().guideX;
  } else if (leadingColumns >= 1) {
    guideX = measureLeadingIndentWidth(lineText, leadingColumns);
  }
  endLine = std::max(endLine, startLine + 2);
  const IndentGuide guide{endLine, guideX, indentLevel, startLine};
  _guides[startLine] = {guide};
  if (!_visibleLines.empty() && endLine >= _visibleLines.front()) _paintedGuides.push_back(guide);
}

void CodeFieldRenderer::computeIndentGuides() {
  _paintedGuides.clear();
  if (_visibleLines.empty()) return;
  const std::int64_t first = _visibleLines.front();
  const std::int64_t last = _visibleLines.back();
  const std::int64_t width = _controller->indentWidth;
  std::set<std::int64_t> starts;
  for (const IndentBlock& block : _controller->guideBlocks(first, last, width)) {
    if (block.startLine < 0 || block.startLine >= _controller->lineCount()) continue;
    addGuide(block.startLine, block.endLine, block.leadingColumns, block.indentLevel, lineText(block.startLine));
    starts.insert(block.startLine);
  }
  for (auto it = _folds.lower_bound(std::max<std::int64_t>(0, first - kGuideLookBehind));
       it != _folds.end() && it->first <= last; ++it) {
    if (!it->second || starts.contains(it->first)) continue;
    const FoldRange& range = *it->second;
    const QString& text = lineText(range.startLine);
    const std::int64_t columns = leadingColumns(text, width);
    auto level = _indentLevels.find(range.startLine);
    if (level == _indentLevels.end()) {
      level = _indentLevels.emplace(range.startLine, width < 1 ? columns : columns / width).first;
    }
    addGuide(range.startLine, range.endLine + 1, columns, level->second, text);
  }
}

void CodeFieldRenderer::paintIndentGuides(QPainter& painter) {
  if (_visibleLines.empty() || _visibleLines.back() - _visibleLines.front() >= kGuideLineLimit) {
    _paintedGuides.clear();
    return;
  }
  computeIndentGuides();
  if (_paintedGuides.empty()) return;
  const std::int64_t caretLine = _controller->lineOf(_controller->selection().extent);
  const IndentGuide* active = nullptr;
  for (const IndentGuide& guide : _paintedGuides) {
    if (guide.startLine <= caretLine && caretLine < guide.endLine &&
        (!active || guide.endLine - guide.startLine < active->endLine - active->startLine)) {
      active = &guide;
    }
  }
  const double viewport = height();
  const std::int64_t lines = _controller->lineCount();
  const QColor code = codeColor();
  QColor faint = code;
  faint.setAlpha(detail::kGuideLook.otherAlpha);
  painter.save();
  for (const IndentGuide& guide : _paintedGuides) {
    const double x = textOriginX() + guide.guideX;
    const double top = screenY(_layout.lineTop(std::min(guide.startLine + 1, lines)));
    const double bottom = screenY(_layout.lineTop(std::min(guide.endLine, lines)));
    if (bottom < 0 || top > viewport || x < _gutterWidth || x > width()) continue;
    const bool isActive = &guide == active;
    painter.setPen(QPen(isActive ? code : faint,
                        isActive ? detail::kGuideLook.activeWidth : detail::kGuideLook.otherWidth));
    painter.drawLine(QPointF(x, std::clamp(top, 0.0, viewport)), QPointF(x, std::clamp(bottom, 0.0, viewport)));
  }
  painter.restore();
}

}  // namespace korvel::codeloom
