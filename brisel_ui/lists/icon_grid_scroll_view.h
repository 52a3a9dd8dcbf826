#pragma once

// The scroll view of the icon pickers: a header, the icon grid and a footer as rows of the
// kit's list. Until its route has arrived it builds only what is in view; then it builds ahead
// by the default cache extent. It always takes scroll input, also while its content fits, so
// the wheel over a short grid never scrolls a page around it.

#include "brisel_ui/lists/brisel_list.h"

namespace brisel {

class IconGridScrollView : public BriselListView {
 public:
  explicit IconGridScrollView(QWidget* parent = nullptr);
};

}  // namespace brisel
