// The existing-order question over a panel page: the wide dialog (440) on a desktop window for
// another plan and period, the narrow one (303) at a phone's width for the same choice again.

#include <QPointer>

#include "brisel_ui/app/app.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "platform/async/detach.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;
using models::XbPlanPeriod;

ConfirmedOrderConflict entryConflict(bool same) {
  const ConfirmedOrderQuote quote{.planId = 2,
                                  .planName = "专业套餐 🚀",
                                  .period = XbPlanPeriod::yearly,
                                  .payableAmount = 35910,
                                  .listPrice = 39900};
  if (same) {
    return {.sameSelection = true, .quote = quote, .pendingPlanName = "专业套餐 🚀",
            .pendingPeriod = XbPlanPeriod::yearly, .pendingAmount = 39900};
  }
  return {.sameSelection = false, .quote = quote, .pendingPlanName = "基础套餐",
          .pendingPeriod = XbPlanPeriod::monthly, .pendingAmount = 1990};
}

}  // namespace

bool isPanelOrdersPage(EntryPage page) {
  return page == EntryPage::panelOrderConflictWide || page == EntryPage::panelOrderConflictNarrow;
}

QSize panelOrdersPageSize(EntryPage page) {
  return page == EntryPage::panelOrderConflictWide ? QSize(960, 620) : QSize(390, 720);
}

QWidget* makePanelOrdersPage(EntryPage) {
  return new XbBrandScaffold({.title = QStringLiteral("套餐详情"), .body = new QWidget});
}

void openPanelOrdersOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isPanelOrdersPage(page)) return;
  const bool wide = page == EntryPage::panelOrderConflictWide;
  async::detach([](QPointer<QWidget> at, ConfirmedOrderConflict conflict) -> QCoro::Task<void> {
    if (!at) co_return;
    QCoro::Task<bool> asking = askOrderConflict(XbOrderPage::of(at), std::move(conflict));
    co_await std::move(asking);
  }(&root, entryConflict(!wide)));
}

}  // namespace korvel::screens::entry
