#pragma once

#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <functional>

class QWidget;

namespace brisel {

// A picture of `widget` and its subtree as they are laid out now, for a transition to paint
// while the real widget is hidden. Works on hidden widgets. It never moves or resizes the
// widget: lay it out first.
//
// Taking a picture delivers the window's pending resizes, so it must never run inside a
// resize, a paint or the building of widgets: a widget that snapshots in its resize is sent
// the same resize again from inside the picture, and so on until the stack overflows; one
// being built is sent its resize before its members are there. Such widgets ask a
// DeferredSnapshot for their picture.
QPixmap snapshotOf(QWidget& widget);

// Runs `take` once on the next turn of the event loop, however often it is asked before then,
// and not at all once `owner` is gone: a resize or a paint asks, the picture is taken outside.
class DeferredSnapshot {
 public:
  DeferredSnapshot(QWidget* owner, std::function<void()> take);
  void request();
  bool isPending() const { return _pending; }

 private:
  QPointer<QWidget> _owner;
  std::function<void()> _take;
  bool _pending = false;
};

}  // namespace brisel
