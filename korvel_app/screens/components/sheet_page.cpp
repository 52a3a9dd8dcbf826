#include "korvel_app/screens/components/sheet_page.h"

#include "brisel_ui/routes/navigator.h"

namespace korvel::screens {

void pushSheetPage(QWidget* from, const std::function<QWidget*()>& page) {
  brisel::Navigator* navigator = from ? brisel::Navigator::of(from) : nullptr;
  if (!navigator || !page) return;
  if (auto* sheet = dynamic_cast<brisel::SheetPagesNavigator*>(navigator)) {
    sheet->push(brisel::PagedSheetRoute(page));
    return;
  }
  if (QWidget* built = page()) navigator->push(built);
}

}  // namespace korvel::screens
