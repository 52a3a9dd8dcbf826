#pragma once

#include <QPixmap>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/sortable.h"

class QPainter;
class QMarginsF;

namespace brisel {

class ListScrollController;
class Color;
struct ColorScheme;

// A kit list view of any length whose items can be reordered, as a SortableList's: by dragging
// a row's handle (or the row in sort mode, a touch after a 500 ms hold) and from the keyboard on
// its handle. Sort mode follows the nearest `SortModeScope`; each row sees its record and its
// place in the group. A dragged row lifts as a picture that follows the pointer while its slot
// stays empty, and the list scrolls by itself while the picture overhangs an end of the view.
// The owner hears of each move through `onReorder` (old index, final index), moves its item
// there, and the rows follow their items. A header and a footer scroll with the items.
class BriselReorderableListView : public QWidget, public ReorderableList {
 public:
  using RowFactory = BriselListView::RowFactory;
  using RowBinder = BriselListView::RowBinder;
  // Paints the lifted row's picture into `rect`; `lift` runs 0 … 1 as the row rises (250 ms)
  // and back to 0 as it drops into its slot.
  using ProxyDecorator = std::function<void(QPainter& painter, const QPixmap& row, const QRectF& rect, double lift)>;

  // How long the lifted row takes to rise, and to fly into its slot when dropped.
  static constexpr std::chrono::milliseconds kProxyAnimationDuration{250};

  // The scroll speed while the lifted row overhangs an end: this many times the overhang, in
  // pixels per second.
  static constexpr double kAutoScrollVelocityScalar = 50;

  explicit BriselReorderableListView(QWidget* parent = nullptr);
  ~BriselReorderableListView() override;

  void setRowFactory(RowFactory factory);
  void setRowBinder(RowBinder binder);
  void setItemCount(std::size_t count);
  void setOnReorder(std::function<void(int from, int to)> onReorder);
  // Without one the lifted row is drawn by reorderProxyDecorator.
  void setProxyDecorator(ProxyDecorator decorator);
  // A drag starts from anywhere on a row, also outside sort mode: a press that moves on past
  // the drag distance lifts it (taps still reach the row).
  void setDragFromRows(bool on);
  bool dragFromRows() const;
  // Owned; null for none.
  void setHeader(QWidget* header);
  void setFooter(QWidget* footer);
  void setItemExtent(std::optional<double> extent);
  void setEstimatedItemExtent(double extent);
  void setCacheExtent(double extent);
  // Space around the header, the items and the footer (see BriselListView::setPadding).
  void setListPadding(const QMarginsF& padding);
  // Not owned; attached to the list until another one is set (null for none).
  void setController(ListScrollController* controller);
  ListScrollController* controller() const;
  // The items changed in place.
  void itemsChanged();

  BriselListView& list() const;
  // The row of an item while it is live, or null.
  QWidget* rowOf(int index) const;
  bool sorting() const;
  std::optional<int> draggedIndex() const;
  // The lifted row's picture in the list's viewport, also while it flies into its slot after
  // the drop; empty when nothing is lifted.
  QRectF proxyRect() const;
  // How far the lifted row has risen (0 … 1); it sinks back to 0 during the drop flight.
  double proxyLift() const;
  // The dropped row's picture is still flying into its slot.
  bool dropping() const;

  int itemCount() const override;
  void reorder(int from, int to) override;
  void startItemDrag(int index, QPointF globalPosition) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// The raised surface under a lifted row: its shadow drawn once, `margin` wider than the row on
// every side.
struct ProxyShadow {
  QPixmap picture;
  double margin = 0;
};

// The shadow's colour in a scheme, and the shadow of a row of `rowSize` at device pixel `ratio`.
Color reorderProxyShadowColor(const ColorScheme& scheme);
ProxyShadow reorderProxyShadow(QSizeF rowSize, qreal ratio, const Color& color);

// How reorderable lists draw a lifted row: it grows from scale 1 to 1.02 along `lift` eased in
// and out, over its shadow fading in with it.
void reorderProxyDecorator(QPainter& painter, const QPixmap& row, const ProxyShadow& shadow, const QRectF& rect,
                           double lift);

}  // namespace brisel
