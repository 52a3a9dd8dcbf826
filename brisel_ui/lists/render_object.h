#pragma once

// The layout of a variable-extent list inside a scrolling viewport. Only the items in the
// visible area and the cache area are built; every other position comes from the extent
// list. The layout corrects the scroll offset so that what is visible does not jump when
// estimates turn into measurements, keeps the end in place when the list sits at its end,
// and centres a revealed item exactly once it is laid out.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/lists/extent_manager.h"

namespace brisel {

class SliverViewport;
class LayoutPass;

struct SliverConstraints {
  double scrollOffset = 0;
  double precedingScrollExtent = 0;
  double remainingPaintExtent = 0;
  double crossAxisExtent = 0;
  double viewportMainAxisExtent = 0;
  double cacheOrigin = 0;
  double remainingCacheExtent = 0;
};

struct SliverGeometry {
  double scrollExtent = 0;
  double paintExtent = 0;
  double maxPaintExtent = 0;
  double layoutExtent = 0;
  double hitTestExtent = 0;
  double cacheExtent = 0;
  bool visible = false;
  bool hasVisualOverflow = false;
  double scrollOffsetCorrection = 0;
};

// Builds and measures the items of a list: the part of a list that knows its rows.
class SliverChildManager {
 public:
  virtual ~SliverChildManager() = default;
  virtual std::size_t itemCount() const = 0;
  // Builds (or reuses) the item and returns its main-axis extent for the cross-axis extent;
  // none when the item cannot be built.
  virtual std::optional<double> layoutItem(std::size_t index, double crossAxisExtent) = 0;
  // The item is no longer a child of the list.
  virtual void releaseItem(std::size_t /*index*/) {}
};

class RenderSuperSliverList final : public ExtentManagerDelegate {
 public:
  using Estimator = std::function<double(std::optional<std::size_t> index, double crossAxisExtent)>;

  struct Child {
    std::size_t index = 0;
    std::optional<double> offset;  // none: not yet placed
    double extent = 0;
  };

  RenderSuperSliverList(SliverChildManager& childManager, Estimator estimateExtent);
  ~RenderSuperSliverList() override;
  RenderSuperSliverList(const RenderSuperSliverList&) = delete;
  RenderSuperSliverList& operator=(const RenderSuperSliverList&) = delete;

  void setEstimateExtent(Estimator estimateExtent) { _estimateExtent = std::move(estimateExtent); }
  // Attaches the controller (detaching the previous one if it still points here).
  void setListController(ListController* controller);
  // The item count changed: the list lays out again.
  void markNeedsLayout();

  SliverViewport* viewport() const { return _viewport; }
  const std::optional<SliverConstraints>& constraints() const { return _constraints; }
  const SliverGeometry& geometry() const { return _geometry; }
  const std::deque<Child>& children() const { return _children; }
  ExtentManager& extentManager() { return _extentManager; }
  bool didUnderflow() const { return _didUnderflow; }
  bool hasPendingEstimation() const { return _estimation.has_value(); }
  std::optional<double> pendingRevealedOffset() const;

  // Without `corrections` the list takes the scroll offset as it is and reports its extents
  // rather than a correction (the viewport's last try when corrections do not settle).
  void layout(const SliverConstraints& constraints, bool corrections = true);

  double estimateExtentForItem(std::optional<std::size_t> index) override;
  double offsetToRevealItem(std::size_t index) override;
  void cancelReveal() override;

  // Where an item that is not a child would start, asked while a reveal is in progress.
  double placeholderLeadingOffset(std::size_t index);
  // The scroll extent of everything in front of this list in its viewport.
  double precedingExtent() const;
  void dropEstimation() { _estimation.reset(); }

 private:
  friend class SliverViewport;
  struct Estimation {
    std::size_t index = 0;
    double offset = 0;
    double extent = 0;
    double precedingScrollExtent = 0;
    double alignment = 0.5;
    std::optional<double> revealedOffset;
  };

  void performLayout(const SliverConstraints& c, bool corrections);
  bool addTrailingChild(LayoutPass& pass, double cacheStart, double cacheRemaining);
  std::optional<double> layoutChild(std::size_t index, double crossAxisExtent);
  void collectGarbage(std::size_t leading, std::size_t trailing);
  void finishWithZeroGeometry();

  SliverChildManager& _childManager;
  Estimator _estimateExtent;
  ExtentManager _extentManager{*this};
  ListController* _listController = nullptr;
  SliverViewport* _viewport = nullptr;

  std::deque<Child> _children;
  std::optional<SliverConstraints> _constraints;
  std::optional<SliverConstraints> _previousConstraints;
  std::optional<Estimation> _estimation;
  SliverGeometry _geometry;
  bool _didUnderflow = false;
};

}  // namespace brisel
