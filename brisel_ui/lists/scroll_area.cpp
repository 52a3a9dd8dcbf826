#include "brisel_ui/lists/scroll_area.h"

#include <QFocusEvent>

namespace brisel {

// Not QWidget's, which only repaints.
void ScrollArea::focusInEvent(QFocusEvent* event) { event->accept(); }

void ScrollArea::focusOutEvent(QFocusEvent* event) { event->accept(); }

}  // namespace brisel
