#pragma once

// What the lists of one viewport share during one frame's layout, and the viewport itself:
// a small scroll view of our own that lays its lists out one after another, applies their
// scroll-offset corrections and answers reveal queries.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

class RenderSuperSliverList;

struct SliverLayoutState {
  bool didStartFromScratch = false;
  bool didCollectGarbage = false;
  bool didRecordConstraints = false;
};

class LayoutPass {
 public:
  // The pass of the list's viewport for this frame, made on first use.
  static LayoutPass& of(RenderSuperSliverList& list);

  bool precedesTarget(const RenderSuperSliverList& list) const;
  SliverLayoutState& stateOf(const RenderSuperSliverList& list) { return states[&list]; }

  std::vector<RenderSuperSliverList*> slivers;
  double initialPixels = 0;
  bool hasTarget = false;
  RenderSuperSliverList* targetSliver = nullptr;
  std::vector<RenderSuperSliverList*> laidOutSlivers;
  std::map<const RenderSuperSliverList*, SliverLayoutState> states;
};

class SliverViewport {
 public:
  static constexpr double kDefaultCacheExtent = 250;
  static constexpr int kMaxLayoutCycles = 10;

  SliverViewport();
  ~SliverViewport();
  SliverViewport(const SliverViewport&) = delete;
  SliverViewport& operator=(const SliverViewport&) = delete;

  // The lists, in order along the main axis.
  void addSliver(RenderSuperSliverList& list);
  void removeSliver(RenderSuperSliverList& list);
  const std::vector<RenderSuperSliverList*>& slivers() const { return _slivers; }

  void setExtent(double mainAxisExtent, double crossAxisExtent);
  void setCacheExtent(double cacheExtent) { _cacheExtent = cacheExtent; }
  // Space before the first list and after the last, along the main axis: it scrolls with the
  // lists and counts in the scroll extent.
  void setPadding(double leading, double trailing);
  double leadingPadding() const { return _leadingPadding; }
  double trailingPadding() const { return _trailingPadding; }
  double mainAxisExtent() const { return _mainAxisExtent; }
  double crossAxisExtent() const { return _crossAxisExtent; }
  double cacheExtent() const { return _cacheExtent; }

  double pixels() const { return _pixels; }
  double minScrollExtent() const { return 0; }
  double maxScrollExtent() const { return _maxScrollExtent; }
  // Moves without animation; layout happens on the next frame.
  void jumpTo(double pixels);
  bool atEnd() const { return _pixels >= _maxScrollExtent - 1e-10; }

  // One frame's layout: every list in order, corrections applied, until it settles. When it
  // has not settled after kMaxLayoutCycles corrections, the lists are laid out once more at
  // the position they had, taking their extents as they are.
  void layout();
  // Something asked for a layout (a reveal, a changed count, a cache area left for later).
  bool needsLayout() const { return _needsLayout; }
  void markNeedsLayout();
  // Told when a layout becomes needed outside a layout (a jump, a reveal, a changed count), so
  // that the owner can schedule one.
  void setOnNeedsLayout(std::function<void()> callback) { _onNeedsLayout = std::move(callback); }
  // Where each list starts on screen after the last layout.
  double paintOffsetOf(const RenderSuperSliverList& list) const;

  // The scroll offset that shows `extent` pixels starting `leadingOffset` into `list` at
  // `alignment` (0.5 centres it); reveal callbacks registered meanwhile run with the answer.
  double offsetToRevealWithContext(RenderSuperSliverList& list, std::size_t index, double extent);
  // Registers a callback with the innermost reveal in progress.
  void addRevealCallback(std::function<void(double)> callback);
  bool revealInProgress() const;

  LayoutPass* currentPass() const { return _pass.get(); }
  LayoutPass& passFor();

 private:
  double attemptLayout(bool corrections);

  std::vector<RenderSuperSliverList*> _slivers;
  std::map<const RenderSuperSliverList*, double> _paintOffsets;
  double _mainAxisExtent = 0;
  double _crossAxisExtent = 0;
  double _cacheExtent = kDefaultCacheExtent;
  double _leadingPadding = 0;
  double _trailingPadding = 0;
  double _pixels = 0;
  double _maxScrollExtent = 0;
  bool _needsLayout = true;
  bool _layoutAfterFrame = false;
  bool _inLayout = false;
  std::function<void()> _onNeedsLayout;
  std::unique_ptr<LayoutPass> _pass;

  friend class RenderSuperSliverList;
  void layoutAfterFrame() { _layoutAfterFrame = true; }
};

}  // namespace brisel
