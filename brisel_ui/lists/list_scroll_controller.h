#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>

namespace brisel {

class BriselListView;

// What a caller holds to read and move the scroll position of a kit list view it does not
// own: the offset, a jump, and the reveals of the view. It serves one view at a time; a view
// that goes away leaves it detached.
class ListScrollController : public QObject {
 public:
  explicit ListScrollController(double initialScrollOffset = 0, QObject* parent = nullptr)
      : QObject(parent), _initialScrollOffset(initialScrollOffset) {}

  // Where the next view attached starts.
  double initialScrollOffset() const { return _initialScrollOffset; }
  // The view jumps to the initial offset (as far as its content reaches).
  void attach(BriselListView& view);
  // The view's offset becomes the initial offset of the next one.
  void detach();
  bool hasClients() const { return bool(_view); }
  BriselListView* view() const { return _view; }

  // The view's scroll offset; the initial offset while detached.
  double offset() const;
  // Detached, the jump is kept for the view attached next.
  void jumpTo(double pixels);
  // Nothing while detached, or for an index past the items.
  void centreOnItem(std::size_t index);
  void ensureVisible(std::size_t index);

 private:
  QPointer<BriselListView> _view;
  double _initialScrollOffset;
};

}  // namespace brisel
