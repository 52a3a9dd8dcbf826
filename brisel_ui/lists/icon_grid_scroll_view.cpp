#include "brisel_ui/lists/icon_grid_scroll_view.h"

namespace brisel {

IconGridScrollView::IconGridScrollView(QWidget* parent) : BriselListView(parent) { setWaitsForArrival(true); }

}  // namespace brisel
