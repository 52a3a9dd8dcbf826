#include "brisel_ui/lists/list_scroll_controller.h"

#include "brisel_ui/lists/brisel_list.h"

namespace brisel {

void ListScrollController::attach(BriselListView& view) {
  if (_view == &view) return;
  detach();
  _view = &view;
  if (_initialScrollOffset != 0) view.scrollTo(_initialScrollOffset);
}

void ListScrollController::detach() {
  if (_view) _initialScrollOffset = _view->pixels();
  _view = nullptr;
}

double ListScrollController::offset() const { return _view ? _view->pixels() : _initialScrollOffset; }

void ListScrollController::jumpTo(double pixels) {
  if (_view) return _view->scrollTo(pixels);
  _initialScrollOffset = pixels;
}

void ListScrollController::centreOnItem(std::size_t index) {
  if (_view) _view->centreOnItem(index);
}

void ListScrollController::ensureVisible(std::size_t index) {
  if (_view) _view->ensureVisible(index);
}

}  // namespace brisel
