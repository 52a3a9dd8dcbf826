#pragma once

// How a scroll view inside a snap sheet shares the user's input with the sheet.
//
// A page inside a snap sheet asks SheetScrollScope for a ScrollController and feeds it its
// input; the controller answers what the content itself should do with it:
//   - press:   beginDrag(hasScrollRoom) once the pointer goes down on the content;
//   - move:    updateDrag(fingerUp, hasScrollRoom) with the finger's move (positive upwards);
//              scroll the content by what it returns (same units and sign);
//   - release: endDrag(velocityUp) and fling the content with what it returns (0: no fling);
//              cancelDrag() when the gesture is taken away;
//   - wheel:   wheel(pixels, hasScrollRoom, axisReversed) with the pixels the content would
//              scroll (positive towards its end); scroll only when it answers true;
//   - scrollbar: setHeldByScrollbar(true) while the thumb is pressed (the content then gets
//              every drag and wheel), false when it is released.
// "hasScrollRoom": the content is away from its start edge (for a reversed axis, its end).
// While `settling()` is true the sheet springs to a detent; the content may ignore pointers.
// `expanded()` tells whether the sheet stands at (or is heading for) its top detent: a list may
// keep its scrollbar hidden until then.
// A controller outliving its sheet answers as if there were no sheet: the content scrolls.
//
// coupleScrollArea() does all of this for a plain QAbstractScrollArea (vertical).

#include <functional>
#include <memory>

#include "platform/base/subscription.h"

class QAbstractScrollArea;

namespace brisel {

namespace detail {
class SheetModel;
class SheetContentDrag;
}  // namespace detail

class ScrollController final {
 public:
  ScrollController(std::weak_ptr<detail::SheetModel> model, double initialScrollOffset = 0);
  ~ScrollController();

  double initialScrollOffset() const { return _initialScrollOffset; }
  bool bound() const { return !_model.expired(); }

  void beginDrag(bool hasScrollRoom);
  double updateDrag(double fingerUp, bool hasScrollRoom);
  double endDrag(double velocityUp);
  void cancelDrag();
  bool dragging() const { return bool(_drag); }

  bool wheel(double pixels, bool hasScrollRoom, bool axisReversed = false);

  void setHeldByScrollbar(bool held) { _heldByScrollbar = held; }
  bool heldByScrollbar() const { return _heldByScrollbar; }

  bool settling() const;
  // Told each time `settling` changes.
  korvel::Subscription addSettlingListener(std::function<void(bool)> listener);
  bool expanded() const;
  // Told each time `expanded` changes.
  korvel::Subscription addExpandedListener(std::function<void(bool)> listener);

 private:
  std::weak_ptr<detail::SheetModel> _model;
  double _initialScrollOffset;
  bool _heldByScrollbar = false;
  std::unique_ptr<detail::SheetContentDrag> _drag;
};

// Binds a vertical scroll area to the sheet through `controller` (the area takes it over):
// drags on its viewport move the sheet or scroll the area, wheel scrolls step the sheet while
// the area has nothing to scroll, and a pressed scrollbar keeps the sheet still. The area
// starts at the controller's initial offset.
void coupleScrollArea(QAbstractScrollArea* area, std::unique_ptr<ScrollController> controller);

}  // namespace brisel
