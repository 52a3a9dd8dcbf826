#pragma once

#include <QScrollArea>

namespace brisel {

// A scroll area that draws nothing of its focus, and so is not repainted for it. A click on
// anything inside that takes no focus of its own (a button, a card) gives the area the focus,
// and Qt repaints a widget whole when its focus comes or goes: for a see-through page that is
// all it holds and all below it.
class ScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace brisel
