#include "korvel_app/screens/components/sheet_page.h"

#include "brisel_ui/overlays/sheet_scopes.h"
#include "korvel_app/screens/components/list_item.h"
#include "platform/async/detach.h"

namespace korvel::screens {

namespace {

brisel::SheetPagesNavigator* sheetPagesOf(QWidget* from) {
  return from ? dynamic_cast<brisel::SheetPagesNavigator*>(brisel::Navigator::of(from)) : nullptr;
}

}  // namespace

void pushSheetPage(QWidget* from, const std::function<QWidget*()>& page) {
  brisel::Navigator* navigator = from ? brisel::Navigator::of(from) : nullptr;
  if (!navigator || !page) return;
  if (brisel::SheetPagesNavigator* sheet = sheetPagesOf(from)) {
    async::detach(sheet->push(brisel::PagedSheetRoute(page)));
    return;
  }
  if (QWidget* built = page()) navigator->push(built);
}

QCoro::Task<QVariant> openSheetPage(QWidget* from, brisel::PagedSheetRoute::ClosablePageBuilder page) {
  // Each task is named before it is awaited: GCC 12 destroys a temporary of a co_await
  // expression twice.
  if (brisel::SheetPagesNavigator* sheet = sheetPagesOf(from)) {
    brisel::PagedSheetRoute route([page = std::move(page)](brisel::PageClose close) -> QWidget* {
      QWidget* built = page ? page(std::move(close)) : nullptr;
      // Laid out as a full page, with its back button and its search in the bar, as openItemPage
      // shows its full pages.
      if (built) new brisel::SheetProvider(built, brisel::SheetFacts{.type = brisel::SheetType::page});
      return built;
    });
    QCoro::Task<QVariant> pushed = sheet->push(std::move(route));
    co_return co_await std::move(pushed);
  }
  QCoro::Task<QVariant> opened = openItemPage(from, std::move(page), {.forceFull = true});
  co_return co_await std::move(opened);
}

}  // namespace korvel::screens
