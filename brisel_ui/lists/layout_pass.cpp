#include "brisel_ui/lists/layout_pass.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "brisel_ui/lists/render_object.h"

namespace brisel {
namespace {

struct OffsetToRevealContext {
  double alignment = 0.5;
  std::vector<std::function<void(double)>> callbacks;
};

// Reveals may nest; callbacks go to the innermost one.
std::vector<OffsetToRevealContext>& revealContexts() {
  static std::vector<OffsetToRevealContext> contexts;
  return contexts;
}

}  // namespace

LayoutPass& LayoutPass::of(RenderSuperSliverList& list) {
  SliverViewport* viewport = list.viewport();
  if (!viewport) throw std::logic_error("RenderSuperSliverList: a list lays out only inside a viewport");
  LayoutPass& pass = viewport->passFor();
  if (std::find(pass.laidOutSlivers.begin(), pass.laidOutSlivers.end(), &list) == pass.laidOutSlivers.end())
    pass.laidOutSlivers.push_back(&list);
  return pass;
}

bool LayoutPass::precedesTarget(const RenderSuperSliverList& list) const {
  if (!targetSliver) return false;
  const auto target = std::find(laidOutSlivers.begin(), laidOutSlivers.end(), targetSliver);
  if (target == laidOutSlivers.end()) return true;
  const auto self = std::find(laidOutSlivers.begin(), laidOutSlivers.end(), &list);
  return self < target;
}

SliverViewport::SliverViewport() = default;

SliverViewport::~SliverViewport() {
  for (RenderSuperSliverList* list : _slivers) list->_viewport = nullptr;
}

void SliverViewport::markNeedsLayout() {
  _needsLayout = true;
  if (!_inLayout && _onNeedsLayout) _onNeedsLayout();
}

void SliverViewport::addSliver(RenderSuperSliverList& list) {
  _slivers.push_back(&list);
  list._viewport = this;
  _needsLayout = true;
}

void SliverViewport::removeSliver(RenderSuperSliverList& list) {
  std::erase(_slivers, &list);
  list._viewport = nullptr;
  _needsLayout = true;
}

void SliverViewport::setPadding(double leading, double trailing) {
  if (leading == _leadingPadding && trailing == _trailingPadding) return;
  _leadingPadding = std::max(0.0, leading);
  _trailingPadding = std::max(0.0, trailing);
  markNeedsLayout();
}

void SliverViewport::setExtent(double mainAxisExtent, double crossAxisExtent) {
  if (mainAxisExtent == _mainAxisExtent && crossAxisExtent == _crossAxisExtent) return;
  _mainAxisExtent = mainAxisExtent;
  _crossAxisExtent = crossAxisExtent;
  _needsLayout = true;
}

void SliverViewport::jumpTo(double pixels) {
  if (pixels == _pixels) return;
  _pixels = pixels;
  markNeedsLayout();
}

LayoutPass& SliverViewport::passFor() {
  if (_pass) return *_pass;
  _pass = std::make_unique<LayoutPass>();
  _pass->slivers = _slivers;
  _pass->initialPixels = _pixels;
  for (RenderSuperSliverList* list : _slivers) {
    if (!list->hasPendingEstimation()) continue;
    const std::optional<double> revealed = list->pendingRevealedOffset();
    if (revealed && std::abs(*revealed - _pixels) > 1.0) {
      list->dropEstimation();
    } else {
      _pass->hasTarget = true;
      _pass->targetSliver = list;
    }
    break;
  }
  return *_pass;
}

void SliverViewport::layout() {
  _needsLayout = false;
  _layoutAfterFrame = false;
  _inLayout = true;
  const double pixelsBefore = _pixels;
  bool settled = false;
  for (int cycle = 0; cycle < kMaxLayoutCycles && !settled; ++cycle) {
    const double correction = attemptLayout(true);
    settled = correction == 0;
    _pixels += correction;
  }
  if (!settled) {
    _pixels = pixelsBefore;
    attemptLayout(false);
  }
  double total = _leadingPadding + _trailingPadding;
  for (RenderSuperSliverList* list : _slivers) total += list->geometry().scrollExtent;
  _maxScrollExtent = std::max(0.0, total - _mainAxisExtent);
  // The pass covers exactly this frame's layouts.
  _pass.reset();
  _inLayout = false;
  if (_layoutAfterFrame) markNeedsLayout();
}

double SliverViewport::attemptLayout(bool corrections) {
  const double v = _mainAxisExtent;
  const double cache = _cacheExtent;
  double scrollOffset = std::max(0.0, _pixels);
  double remainingPaintExtent = std::clamp(v + std::min(0.0, _pixels), 0.0, v);
  double remainingCacheExtent = std::clamp(v + cache + _pixels, 0.0, v + 2 * cache);
  double cacheOrigin = std::clamp(-_pixels, -cache, 0.0);
  const double initialLayoutOffset = std::max(0.0, -_pixels);
  double layoutOffset = initialLayoutOffset;
  double precedingScrollExtent = 0;
  const auto constraintsHere = [&] {
    const double sliverScrollOffset = std::max(0.0, scrollOffset);
    const double correctedCacheOrigin = std::max(cacheOrigin, -sliverScrollOffset);
    SliverConstraints c;
    c.scrollOffset = sliverScrollOffset;
    c.precedingScrollExtent = precedingScrollExtent;
    c.remainingPaintExtent = std::max(0.0, remainingPaintExtent - layoutOffset + initialLayoutOffset);
    c.crossAxisExtent = _crossAxisExtent;
    c.viewportMainAxisExtent = v;
    c.cacheOrigin = std::min(correctedCacheOrigin, 0.0);
    c.remainingCacheExtent = std::max(0.0, remainingCacheExtent + cacheOrigin - correctedCacheOrigin);
    return c;
  };
  const auto advance = [&](const SliverGeometry& g) {
    const double correctedCacheOrigin = std::max(cacheOrigin, -std::max(0.0, scrollOffset));
    const double cacheExtentCorrection = cacheOrigin - correctedCacheOrigin;
    scrollOffset -= g.scrollExtent;
    precedingScrollExtent += g.scrollExtent;
    layoutOffset += g.layoutExtent;
    if (g.cacheExtent != 0) {
      remainingCacheExtent -= g.cacheExtent - cacheExtentCorrection;
      cacheOrigin = std::min(correctedCacheOrigin + g.cacheExtent, 0.0);
    }
  };
  // The padding takes its share of the paint and cache areas as a list of that fixed extent.
  const auto pad = [&](double extent) {
    if (extent <= 0) return;
    const SliverConstraints c = constraintsHere();
    const double cacheStart = c.scrollOffset + c.cacheOrigin;
    const double cacheEnd = c.scrollOffset + c.remainingCacheExtent;
    SliverGeometry g;
    g.scrollExtent = extent;
    g.layoutExtent = std::clamp(extent - c.scrollOffset, 0.0, c.remainingPaintExtent);
    g.cacheExtent = std::clamp(std::clamp(extent, cacheStart, cacheEnd) - std::clamp(0.0, cacheStart, cacheEnd), 0.0,
                               c.remainingCacheExtent);
    advance(g);
  };
  pad(_leadingPadding);
  for (RenderSuperSliverList* list : _slivers) {
    list->layout(constraintsHere(), corrections);
    const SliverGeometry& g = list->geometry();
    if (g.scrollOffsetCorrection != 0) return g.scrollOffsetCorrection;
    _paintOffsets[list] = layoutOffset;
    advance(g);
  }
  pad(_trailingPadding);
  return 0;
}

double SliverViewport::paintOffsetOf(const RenderSuperSliverList& list) const {
  const auto it = _paintOffsets.find(&list);
  return it == _paintOffsets.end() ? 0 : it->second;
}

double SliverViewport::offsetToRevealWithContext(RenderSuperSliverList& list, std::size_t index, double extent) {
  revealContexts().push_back({});
  double result = 0;
  try {
    const double leading = list.placeholderLeadingOffset(index);
    result = list.precedingExtent() + leading - (_mainAxisExtent - extent) * 0.5;
  } catch (...) {
    revealContexts().pop_back();
    throw;
  }
  OffsetToRevealContext context = std::move(revealContexts().back());
  revealContexts().pop_back();
  for (const auto& callback : context.callbacks) callback(result);
  return result;
}

void SliverViewport::addRevealCallback(std::function<void(double)> callback) {
  revealContexts().back().callbacks.push_back(std::move(callback));
}

bool SliverViewport::revealInProgress() const { return !revealContexts().empty(); }

}  // namespace brisel
