#pragma once

// The kit's list view: a virtual list in which only the rows in view and in the cache area
// exist. Rows are widgets made by a factory and recycled: a row leaving the cache area goes
// to a pool and is bound to the next item that enters. Extents are estimated until a row is
// measured; the list corrects its scroll offset so that what is shown does not jump.

#include <QAbstractScrollArea>
#include <QMarginsF>
#include <QString>
#include <QVariant>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/lists/scroll.h"

namespace brisel {

class ListController;
class SliverViewport;
class RenderSuperSliverList;

class BriselListView : public QAbstractScrollArea {
 public:
  using RowFactory = std::function<QWidget*(QWidget* parent)>;
  // Binds a row to an item; the row's height for the list's width is then its extent.
  using RowBinder = std::function<void(QWidget* row, std::size_t index)>;

  static constexpr double kDefaultEstimatedItemExtent = 64;

  explicit BriselListView(QWidget* parent = nullptr);
  ~BriselListView() override;

  void setRowFactory(RowFactory factory);
  void setRowBinder(RowBinder binder);
  void setItemCount(std::size_t count);
  std::size_t itemCount() const;
  // The gap between consecutive items; 0 for none.
  void setSpacing(double spacing);
  // Every item this tall: rows are not measured.
  void setItemExtent(std::optional<double> extent);
  void setEstimatedItemExtent(double extent);
  // Off-screen area kept built beyond each end of the viewport.
  void setCacheExtent(double extent);
  // Space around the items: above the first and below the last it scrolls with them; at the
  // sides it narrows the rows.
  void setPadding(const QMarginsF& padding);
  QMarginsF padding() const;
  // Builds nothing off-screen while the routes around the list come in (its page route, or
  // the sheet it is shown in, and the sheet around a sheet's own pages), and the cache area
  // once they have arrived and the running animations have settled (at most 500 ms later).
  void setWaitsForArrival(bool waits);
  bool hasArrived() const;
  void setListController(ListController* controller);
  // The items form one group: each row hosts an ItemPositionProvider with its place in it.
  void setGrouped(bool grouped);
  // Whether the list draws its bar (by the platform for `base`), and the insets that keep its
  // track clear of bars floating over the list.
  void setScrollBehavior(ScrollBehaviorKind kind);
  void setTrackInsets(double top, double bottom);
  bool showsScrollbar() const;
  // Keep the thumb shown; otherwise it shows while the list scrolls and fades after 1.2 s.
  void setThumbVisibility(bool visible);

  // A live list: while `shouldFollow` answers true, a list at its end stays at its end as
  // items arrive or grow.
  void setFollowEnd(std::function<bool()> shouldFollow);
  // A feed whose newest items come first: its end, for following and for the end callbacks,
  // is its start, and keyed items that arrive above what is shown leave what is shown in place
  // (unless the list follows its end).
  void setEndAtStart(bool endAtStart);
  // The position is at the end as the list counts it.
  bool atFollowEnd() const;
  // Whether the caller's list follows its end now. Turning it on jumps to the end; the list
  // reports a user scroll towards the start (or one that ends away from the end while
  // following) to `onLeaveEnd`, and one that ends at the end while not following to
  // `onReachEnd`.
  void setScrollToEnd(bool follow, std::function<void()> onLeaveEnd, std::function<void()> onReachEnd);
  // While the thumb is dragged, a pill beside it shows this label for the scroll fraction
  // (0 … 1); none shows no pill.
  using ScrubLabel = std::function<std::optional<QString>(double fraction)>;
  void setScrubLabel(ScrubLabel label);
  const ScrubLabel& scrubLabel() const;
  // The scrub speed while the thumb is dragged (1 at its start), none when the drag ends.
  void setOnScrub(std::function<void(std::optional<double> speed)> onScrub);
  bool scrubPillVisible() const;

  // A scroll the user made (wheel, keys, thumb): as scrollTo, and reported to the end
  // callbacks.
  void userScrollTo(double pixels);
  // The user moves the list: the thumb is held, or at most one frame has run since the last
  // user scroll. A stream of wheel events is one scroll, over once a whole frame passes
  // without one.
  bool isScrolling() const;

  // The items changed: every live row is bound and measured again. With item keys, each live
  // row first moves to the index its item has now (and is dropped when its item is gone), so
  // that a row keeps its widget, its state and its focus when its item moves.
  void itemsChanged();
  using ItemKey = QVariant;
  // `keyOf` names the item at an index; `indexOfKey` finds where the item with a key stands
  // now, none when it is gone.
  void setItemKeys(std::function<ItemKey(std::size_t index)> keyOf,
                   std::function<std::optional<std::size_t>(const ItemKey& key)> indexOfKey);
  // The item at `from` now stands at `to` and those between shift by one: live rows go with
  // their items, and the keyboard's row with its item.
  void moveItem(std::size_t from, std::size_t to);
  // That item's row is laid out but not shown, leaving its slot empty (a lifted row).
  void setPlaceholderItem(std::optional<std::size_t> index);

  // The keyboard's row; none before the first move.
  std::optional<std::size_t> currentIndex() const;
  void setCurrentIndex(std::optional<std::size_t> index);
  // Scrolls as little as needed to show the item whole.
  void ensureVisible(std::size_t index);
  void scrollTo(double pixels);
  double pixels() const;
  double maxScrollExtent() const;
  // Where the item starts in the content and its extent: as laid out, else as estimated.
  std::pair<double, double> itemPlacement(std::size_t index);
  // The thumb is held by a drag: inside a sheet, the wheel then scrolls the list only.
  bool heldByScrollbar() const;
  // The thumb's opacity as a sheet around the list allows it (0 … 1).
  double sheetPresence() const;
  // Centres the item, exactly once it has been laid out.
  void centreOnItem(std::size_t index);

  // The layout runs now rather than on the next turn of the event loop.
  void layoutNow();
  // Live rows changed their heights: they are measured again, without being bound again.
  void remeasure();
  // Runs `change` (items moved: moveItem, or new items found again by key) and then slides
  // every live row that moved from where it was drawn to its new place over `duration`, eased
  // out; a row moved less than 1 pixel does not slide. A slide moves the row's widget alone.
  void animateRowMoves(const std::function<void()>& change, std::chrono::milliseconds duration);
  // How far from its place a row is drawn now by its slide.
  double slideOffsetOf(const QWidget* row) const;
  // Items that have a live row, first and last, or none.
  std::optional<std::pair<std::size_t, std::size_t>> liveItems() const;
  std::size_t liveRowCount() const;
  std::size_t pooledRowCount() const;
  // The live row of an item, or null.
  QWidget* rowOf(std::size_t index) const;
  SliverViewport& sliverViewport();
  RenderSuperSliverList& sliverList();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void reportScrollEnd();

  class Impl;
  std::unique_ptr<Impl> _d;
};

}  // namespace brisel
