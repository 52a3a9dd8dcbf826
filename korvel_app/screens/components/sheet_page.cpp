#include "korvel_app/screens/components/sheet_page.h"

#include "brisel_ui/routes/navigator.h"

namespace korvel::screens {

void pushSheetPage(QWidget* from, const std::function<QWidget*()>& page) {
  brisel::Navigator* navigator = from ? brisel::Navigator::of(from) : nullptr;
  if (!navigator || !page) return;
  QWidget* built = page();
  if (!built) return;
  if (dynamic_cast<brisel::SheetPagesNavigator*>(navigator)) navigator->push(built, brisel::RouteKind::card);
  else navigator->push(built);
}

}  // namespace korvel::screens
