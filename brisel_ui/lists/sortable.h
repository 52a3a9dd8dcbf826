#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

// An item's place in its sortable list and whether the list is sorting.
struct SortableItemRecord {
  int index = 0;
  bool sorting = false;
  friend bool operator==(const SortableItemRecord&, const SortableItemRecord&) = default;
};

namespace detail {
// The record of the SortableItem around a widget.
class SortableItemScope final : public InheritedValue<SortableItemScope, SortableItemRecord> {
 public:
  using InheritedValue::InheritedValue;
};
}  // namespace detail

// The nearest item record, followed; none outside a SortableItem.
std::optional<SortableItemRecord> sortableItemOf(ScopeWatcher& watcher);

// The list a sort handle reorders: its length and its reorder (old index → final index), and
// the start of a pointer drag of an item.
class ReorderableList {
 public:
  virtual ~ReorderableList() = default;
  virtual int itemCount() const = 0;
  virtual void reorder(int from, int to) = 0;
  virtual void startItemDrag(int index, QPointF globalPosition) = 0;
};

// The three values a trailing slot draws at controller value `v` (0 normal … 1 sort mode),
// entering sort mode or leaving it.
struct SortableSlotProgress {
  double trailingScale = 1;
  double handleProgress = 0;
  double widthBlend = 0;
};
SortableSlotProgress sortableSlotProgress(double v, bool sorting);

// The row's trailing area: its own controls normally, a grip handle in sort mode, with the
// controls shrinking away and the handle springing in from the end edge. Trailing controls
// take neither focus nor pointer in sort mode.
class SortableTrailing : public QWidget {
 public:
  // Takes ownership of `child` (may be null).
  explicit SortableTrailing(QWidget* child, QWidget* parent = nullptr);
  ~SortableTrailing() override;

  // The controller value, 0 … 1.
  double value() const;
  bool sorting() const;
  // The handle while sorting or leaving sort mode; null otherwise.
  QWidget* handle() const;
  SortableSlotProgress progress() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

// The grip that carries its row: pointer drags start a reorder, and from the keyboard Space or
// a select key lifts the row, the arrows move it, Escape or another Space puts it down.
class SortHandle : public QWidget {
 public:
  explicit SortHandle(QWidget* parent = nullptr);
  ~SortHandle() override;

  int index() const;
  bool lifted() const;
  bool focusedNow() const;
  // The alpha of the circle under the grip, as drawn now.
  double fillAlpha() const;
  QSize sizeHint() const override { return {48, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void refreshFill();
  struct Private;
  std::unique_ptr<Private> d;
};

// Wraps each item of a reorderable list: hands its child the item's record (index, sorting)
// and its place in the group, and in sort mode covers the child with a drag-start listener
// that starts the item's drag (a mouse press at once, a touch after a 500 ms hold). Lists
// that reorder without a sort mode let a press that moves on anywhere in the item lift it.
class SortableItem final : public QWidget {
 public:
  using StartDrag = std::function<void(SortableItem* item, QPointF globalPosition)>;

  explicit SortableItem(StartDrag startDrag, QWidget* parent = nullptr);
  ~SortableItem() override;

  // Owned; replaces the previous child.
  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  int index() const;
  void setPlace(int index, int count, bool sorting);
  // This host shows the lifted copy of a row: the row draws itself as a drag proxy.
  void markAsProxy();
  // A press anywhere in the item that moves past the drag distance starts its drag, also
  // outside sort mode. The press may land on a control: its move is what lifts the row once
  // the control lets it go (pressables give up a press that moves).
  void setDragFromAnywhere(bool on);
  bool dragFromAnywhere() const { return _dragFromAnywhere; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  StartDrag _startDrag;
  bool _dragFromAnywhere = false;
  QPointer<QWidget> _child;
  QWidget* _dragStart;
  detail::SortableItemScope* _item;
  ItemPositionProvider* _position;
};

// Where a dragged row drops: after every other row whose resting middle lies above the dragged
// row's middle. `restingMiddleOf` grows with the index.
int reorderDropIndex(int from, int count, double middle, const std::function<double(int index)>& restingMiddleOf);

// How a carried row is kept in view: scrolling forwards until its trailing edge meets the end
// of the viewport, or backwards until its leading edge meets the start.
enum class KeepVisibleAt { start, end };

// Scrolls the nearest scroll area around `target` on the frame clock over `duration` (at once
// when zero) so that the target shows as `keep` says; a new call retargets a running scroll.
void ensureVisibleAnimated(QWidget* target, KeepVisibleAt keep, std::chrono::microseconds duration);

// A plain vertical list whose rows can be reordered: by dragging a row's handle (or the row,
// in sort mode) and from the keyboard on its handle. Sort mode follows the nearest
// `SortModeScope`. Each row sees its record and its place in the group. It moves its own rows
// and then tells `onReorder`.
class SortableList : public QWidget, public ReorderableList {
 public:
  explicit SortableList(QWidget* parent = nullptr);
  ~SortableList() override;

  // Owned; replaces the rows.
  void setRows(std::vector<QWidget*> rows);
  const std::vector<QWidget*>& rows() const;
  bool sorting() const;
  void setOnReorder(std::function<void(int from, int to)> onReorder);
  // A drag starts from anywhere on a row, also outside sort mode (SortableItem).
  void setDragFromRows(bool on);

  int itemCount() const override;
  void reorder(int from, int to) override;
  void startItemDrag(int index, QPointF globalPosition) override;
  // The row being dragged, or none.
  std::optional<int> draggedIndex() const;
  // How far the carried row's picture has risen (0 … 1); 0 when nothing is carried.
  double liftProgress() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace brisel
