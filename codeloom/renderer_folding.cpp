#include <algorithm>

#include "codeloom/renderer.h"

namespace korvel::codeloom {

std::optional<FoldRange> CodeFieldRenderer::detectFold(std::int64_t line) const {
  if (!_foldDetector || line < 0 || line >= _controller->lineCount()) return std::nullopt;
  auto range = _foldDetector(*_controller, line);
  if (!range || range->startLine != line || range->endLine <= line) return std::nullopt;
  range->endLine = std::min(range->endLine, _controller->lineCount() - 1);
  range->folded = false;
  range->children.clear();
  return range;
}

bool CodeFieldRenderer::isValidFold(const FoldRange& range) const {
  if (range.startLine >= range.endLine || range.startLine < 0 || range.startLine >= _controller->lineCount()) {
    return false;
  }
  const auto found = detectFold(range.startLine);
  return found && found->endLine == range.endLine;
}

std::optional<FoldRange> CodeFieldRenderer::foldAt(std::int64_t line) {
  if (auto it = _folds.find(line); it != _folds.end()) return it->second;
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
  if (!range->folded) {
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
  bool foldedDropped = false;
  const auto replacement = [&](const FoldRange& range) -> std::optional<FoldRange> {
    if (range.endLine < s) return range;
    if (range.startLine > s + r) {
      FoldRange moved = range;
      moved.startLine += shift;
      moved.endLine += shift;
      return moved;
    }
    if (!range.folded) {
      if (range.startLine < s && (oneLine || s + r < range.endLine)) {
        FoldRange kept = range;
        kept.endLine += shift;
        return kept;
      }
      return std::nullopt;
    }
    if (range.startLine < s || oneLine) {
      FoldRange kept = range;
      kept.endLine += shift;
      if (isValidFold(kept)) return kept;
      return std::nullopt;
    }
    std::vector<FoldRange> candidates;
    if (shift == 0 || range.startLine == s) candidates.push_back(range);
    if (range.startLine == s + r && shift != 0) {
      FoldRange moved = range;
      moved.startLine += shift;
      moved.endLine += shift;
      candidates.push_back(moved);
    }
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
  std::map<std::int64_t, std::optional<FoldRange>> next;
  for (const auto& [line, range] : _folds) {
    if (!range) {
      // A one-line edit keeps the remembered misses below the edited line.
      if (oneLine && line > s) next.emplace(line, std::nullopt);
      continue;
    }
    auto moved = replacement(*range);
    if (!moved) {
      if (range->folded) foldedDropped = true;
      continue;
    }
    std::vector<FoldRange> children;
    for (const auto& child : moved->children) {
      if (auto c = replacement(child)) children.push_back(*c);
    }
    moved->children = std::move(children);
    next[moved->startLine] = *moved;
  }
  _folds = std::move(next);
  if (!oneLine || foldedDropped) {
    syncFolds();
  } else {
    _foldsDirty = true;
  }
}

}  // namespace korvel::codeloom
