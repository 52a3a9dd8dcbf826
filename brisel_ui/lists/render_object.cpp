#include "brisel_ui/lists/render_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "brisel_ui/lists/layout_pass.h"

namespace brisel {
namespace {

constexpr double kTolerance = 1e-10;

bool significant(double correction) { return std::abs(correction) > kTolerance; }

// The part of from .. to that lies inside the painted range of the constraints.
double paintOffsetBetween(const SliverConstraints& c, double from, double to) {
  const double a = c.scrollOffset;
  const double b = c.scrollOffset + c.remainingPaintExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingPaintExtent);
}

}  // namespace

RenderSuperSliverList::RenderSuperSliverList(SliverChildManager& childManager, Estimator estimateExtent)
    : _childManager(childManager), _estimateExtent(std::move(estimateExtent)) {}

RenderSuperSliverList::~RenderSuperSliverList() {
  setListController(nullptr);
  if (_viewport) _viewport->removeSliver(*this);
}

void RenderSuperSliverList::setListController(ListController* controller) {
  if (controller == _listController) return;
  if (_listController && _listController->extentManager() == &_extentManager)
    _listController->setExtentManager(nullptr);
  _listController = controller;
  if (_listController) _listController->setExtentManager(&_extentManager);
}

void RenderSuperSliverList::markNeedsLayout() {
  if (_viewport) _viewport->markNeedsLayout();
}

void RenderSuperSliverList::cancelReveal() { _estimation.reset(); }

std::optional<double> RenderSuperSliverList::pendingRevealedOffset() const {
  return _estimation ? _estimation->revealedOffset : std::nullopt;
}

double RenderSuperSliverList::estimateExtentForItem(std::optional<std::size_t> index) {
  if (!_constraints) throw std::logic_error("RenderSuperSliverList: constraints read before the first layout");
  return _estimateExtent(index, _constraints->crossAxisExtent);
}

double RenderSuperSliverList::offsetToRevealItem(std::size_t index) {
  if (index >= _extentManager.extentList().length())
    throw std::out_of_range("RenderSuperSliverList: no item " + std::to_string(index) + " to reveal");
  const double extent = _extentManager.extentList()[index];
  if (!_viewport) throw std::logic_error("RenderSuperSliverList: a reveal needs a viewport");
  return _viewport->offsetToRevealWithContext(*this, index, extent);
}

double RenderSuperSliverList::precedingExtent() const {
  if (!_viewport) return 0;
  // The viewport's leading padding lies in front of its first list like a sliver of its own.
  double sum = _viewport->leadingPadding();
  for (const RenderSuperSliverList* list : _viewport->slivers()) {
    if (list == this) break;
    sum += list->geometry().scrollExtent;
  }
  return sum;
}

double RenderSuperSliverList::placeholderLeadingOffset(std::size_t index) {
  const double preceding = precedingExtent();
  if (!_constraints) throw std::logic_error("RenderSuperSliverList: constraints read before the first layout");
  Estimation estimation;
  estimation.index = index;
  estimation.offset = _extentManager.offsetOf(index);
  estimation.extent = _extentManager.extentList()[index];
  estimation.precedingScrollExtent = preceding;
  _estimation = estimation;
  _viewport->addRevealCallback([this](double revealed) {
    if (!_estimation || !_viewport) return;
    if (revealed >= _viewport->minScrollExtent() && revealed <= _viewport->maxScrollExtent())
      _estimation->revealedOffset = revealed;
  });
  // Every list in front of this one loses its reveal; they and this one lay out again.
  for (RenderSuperSliverList* list : _viewport->slivers()) {
    list->markNeedsLayout();
    if (list == this) break;
    list->dropEstimation();
  }
  return estimation.offset;
}

void RenderSuperSliverList::layout(const SliverConstraints& constraints, bool corrections) {
  _constraints = constraints;
  _geometry = {};
  performLayout(constraints, corrections);
}

std::optional<double> RenderSuperSliverList::layoutChild(std::size_t index, double crossAxisExtent) {
  std::optional<double> extent = _childManager.layoutItem(index, crossAxisExtent);
  if (!extent) _didUnderflow = true;
  return extent;
}

void RenderSuperSliverList::collectGarbage(std::size_t leading, std::size_t trailing) {
  for (std::size_t i = 0; i < leading && !_children.empty(); ++i) {
    _childManager.releaseItem(_children.front().index);
    _children.pop_front();
  }
  for (std::size_t i = 0; i < trailing && !_children.empty(); ++i) {
    _childManager.releaseItem(_children.back().index);
    _children.pop_back();
  }
}

void RenderSuperSliverList::finishWithZeroGeometry() {
  _geometry = {};
  _didUnderflow = true;
}

void RenderSuperSliverList::performLayout(const SliverConstraints& c, bool corrections) {
  // Step 0: the pass of this frame.
  LayoutPass& pass = LayoutPass::of(*this);
  SliverLayoutState& state = pass.stateOf(*this);

  // Step 1: set-up.
  const std::size_t itemCount = _childManager.itemCount();
  while (!_children.empty() && _children.back().index >= itemCount) {
    _childManager.releaseItem(_children.back().index);
    _children.pop_back();
  }
  _extentManager.setLength(itemCount);
  if (_estimation && _estimation->index >= itemCount) _estimation.reset();
  const bool crossAxisChanged = _previousConstraints && _previousConstraints->crossAxisExtent != c.crossAxisExtent;
  if (!state.didRecordConstraints) {
    state.didRecordConstraints = true;
    _previousConstraints = c;
  }
  _didUnderflow = false;
  const double totalBefore = _extentManager.totalExtent();
  const bool anchoredAtEnd =
      (c.precedingScrollExtent > c.viewportMainAxisExtent - c.remainingPaintExtent || c.scrollOffset > 0) &&
      totalBefore <= c.scrollOffset + c.remainingPaintExtent + kTolerance &&
      (!pass.hasTarget || pass.precedesTarget(*this));
  double cacheStart = c.scrollOffset + c.cacheOrigin;
  double cacheRemaining = c.remainingCacheExtent;
  std::optional<std::size_t> anchorIndex;
  double anchorOffsetBefore = 0;
  for (const Child& child : _children) {
    if (child.offset && *child.offset >= c.scrollOffset) {
      anchorIndex = child.index;
      anchorOffsetBefore = *child.offset;
      break;
    }
  }

  // Step 2: lay the existing children out again, stacked from the first placed one.
  {
    std::size_t leading = 0;
    std::size_t trailing = 0;
    const Child* previousLaidOut = nullptr;
    for (std::size_t i = 0; i < _children.size(); ++i) {
      if (trailing > 0) {
        ++trailing;
        continue;
      }
      Child& child = _children[i];
      if (!child.offset && !previousLaidOut) {
        ++leading;
        continue;
      }
      if (!child.offset) child.offset = *previousLaidOut->offset + previousLaidOut->extent;
      const std::optional<double> extent = layoutChild(child.index, c.crossAxisExtent);
      if (!extent) {
        ++trailing;
        continue;
      }
      child.extent = *extent;
      _extentManager.storeExtent(child.index, child.extent);
      if (i + 1 < _children.size()) _children[i + 1].offset.reset();
      previousLaidOut = &child;
      if (*child.offset > cacheStart + cacheRemaining)
        ++trailing;
      else if (cacheStart > *child.offset + child.extent)
        ++leading;
    }
    if (leading > 0 || trailing > 0) state.didCollectGarbage = true;
    collectGarbage(leading, trailing);
  }

  // Step 3: nothing left, start again from the estimated position.
  bool delayCache = false;
  bool firstLaidOut = false;
  if (_children.empty()) {
    state.didStartFromScratch = true;
    const std::size_t startIndex = _extentManager.itemAtOffset(cacheStart).value_or(itemCount);
    if (itemCount == 0 || (!_estimation && (startIndex >= itemCount || c.remainingCacheExtent == 0))) {
      if (itemCount == 0) _didUnderflow = true;
      const double total = _extentManager.totalExtent();
      _geometry = {};
      _geometry.scrollExtent = total;
      _geometry.maxPaintExtent = total;
      return;
    }
    std::size_t index = itemCount - 1;
    if (!anchoredAtEnd) {
      if (const auto at = _extentManager.itemAtOffset(c.scrollOffset)) index = *at;
    }
    const std::optional<double> extent = layoutChild(index, c.crossAxisExtent);
    if (!extent) {
      finishWithZeroGeometry();
      return;
    }
    _children.push_back({index, _extentManager.offsetOf(index), *extent});
    _extentManager.storeExtent(index, *extent);
    firstLaidOut = true;
    delayCache = state.didCollectGarbage && (cacheStart != c.scrollOffset || cacheRemaining != c.remainingPaintExtent);
    if (delayCache) {
      cacheStart = c.scrollOffset;
      cacheRemaining = c.remainingPaintExtent;
      // The next frame fills the cache area of this list and the ones after it.
      _viewport->layoutAfterFrame();
    }
  }

  // Step 4: the first child, and the anchor kept in place after a cross-axis change.
  if (!firstLaidOut) {
    Child& first = _children.front();
    if (const std::optional<double> extent = layoutChild(first.index, c.crossAxisExtent)) {
      first.extent = *extent;
      _extentManager.storeExtent(first.index, first.extent);
    }
  }
  double correction = 0;
  if (crossAxisChanged && !anchoredAtEnd && anchorIndex) {
    for (const Child& child : _children) {
      if (child.index == *anchorIndex && child.offset) correction = *child.offset - anchorOffsetBefore;
    }
  }

  // Step 5: leading fill.
  double target = cacheStart + correction;
  for (;;) {
    const Child& first = _children.front();
    const bool beforeTarget = first.index > 0 && *first.offset > target;
    const bool towardsReveal = _estimation && _estimation->index < first.index;
    if (!beforeTarget && !towardsReveal) break;
    const std::size_t index = first.index - 1;
    const double guess = _extentManager.extentList()[index];
    const double firstOffset = *first.offset;
    const std::optional<double> extent = layoutChild(index, c.crossAxisExtent);
    if (!extent) break;
    _extentManager.storeExtent(index, *extent);
    const double delta = *extent - guess;
    for (Child& child : _children) {
      if (child.offset) *child.offset += delta;
    }
    _children.push_front({index, firstOffset - guess, *extent});
    // A list held at its end takes the whole change of its total below instead; counting
    // these deltas as well would push it past its end.
    if (!anchoredAtEnd || !(state.didStartFromScratch || crossAxisChanged)) {
      if (c.remainingPaintExtent == c.viewportMainAxisExtent) correction += delta;
    }
    if (cacheStart > 0) target += delta;
  }

  // Step 6: item 0 starts at 0.
  if (_children.front().index == 0 && *_children.front().offset != 0) {
    const double shift = *_children.front().offset;
    for (Child& child : _children) {
      if (child.offset) *child.offset -= shift;
    }
    correction -= shift;
  }

  // Step 7: trailing fill.
  while (addTrailingChild(pass, cacheStart, cacheRemaining)) {
  }

  // Step 8: a pending reveal whose item is now laid out moves to the exact centre.
  if (_estimation) {
    const auto found = std::find_if(_children.begin(), _children.end(),
                                    [&](const Child& child) { return child.index == _estimation->index; });
    if (found != _children.end()) {
      const Estimation estimation = *_estimation;
      _estimation.reset();
      const double pixels = _viewport->pixels();
      double fix = (*found->offset - estimation.offset) + (c.precedingScrollExtent - estimation.precedingScrollExtent) +
                   (pass.initialPixels - pixels) + (found->extent - estimation.extent) * estimation.alignment;
      const double newPixels = pixels + fix;
      if (newPixels >= 0) {
        const double maximum = _viewport->maxScrollExtent() - totalBefore + _extentManager.totalExtent() +
                               (c.precedingScrollExtent - estimation.precedingScrollExtent);
        if (newPixels > maximum) fix -= newPixels - maximum;
      } else {
        fix -= newPixels;
      }
      if (corrections && significant(fix)) {
        _geometry = {};
        _geometry.scrollOffsetCorrection = fix;
        return;
      }
      correction = 0;
    }
  }

  // Step 9: a list at its end keeps its end in place.
  const double total = _extentManager.totalExtent();
  if (anchoredAtEnd && (crossAxisChanged || state.didStartFromScratch) && total != totalBefore)
    correction += total - totalBefore;

  // Step 10: geometry.
  if (corrections && significant(correction)) {
    _geometry = {};
    _geometry.scrollOffsetCorrection = correction;
    return;
  }
  const Child& last = _children.back();
  const double end = *last.offset + last.extent;
  double cacheExtent = std::clamp(end - (c.scrollOffset + c.cacheOrigin), 0.0, c.remainingCacheExtent);
  double paintExtent = paintOffsetBetween(c, *_children.front().offset, total);
  if (std::abs(paintExtent - c.remainingPaintExtent) <= kTolerance) paintExtent = c.remainingPaintExtent;
  if (delayCache && paintExtent == c.remainingPaintExtent) cacheExtent = c.remainingCacheExtent;
  _geometry.scrollExtent = total;
  _geometry.paintExtent = paintExtent;
  _geometry.maxPaintExtent = total;
  _geometry.hasVisualOverflow = total > c.remainingPaintExtent || c.scrollOffset > 0;
  _geometry.layoutExtent = paintExtent;
  _geometry.hitTestExtent = paintExtent;
  _geometry.cacheExtent = cacheExtent;
  _geometry.visible = paintExtent > 0;
  if (paintExtent < c.remainingPaintExtent) _didUnderflow = true;
}

bool RenderSuperSliverList::addTrailingChild(LayoutPass& pass, double cacheStart, double cacheRemaining) {
  const Child& last = _children.back();
  if (last.index + 1 >= _childManager.itemCount()) return false;
  const double end = *last.offset + last.extent;
  if (end >= cacheStart + cacheRemaining) {
    if (_estimation && _estimation->index < last.index) return false;
    if (!pass.hasTarget) return false;
    if (!_estimation && !pass.precedesTarget(*this)) return false;
  }
  const std::size_t index = last.index + 1;
  const std::optional<double> extent = layoutChild(index, _constraints->crossAxisExtent);
  if (!extent) return false;
  _extentManager.storeExtent(index, *extent);
  _children.push_back({index, end, *extent});
  return true;
}

}  // namespace brisel
