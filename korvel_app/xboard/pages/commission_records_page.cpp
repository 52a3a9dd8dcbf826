#include "korvel_app/xboard/pages/commission_records_page.h"

#include <QVBoxLayout>
#include <vector>

#include "korvel_app/xboard/pages/commission_glyphs.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "platform/container/container.h"

namespace korvel::xboard {

CommissionRecordsPage::CommissionRecordsPage(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("commission-records-page"));
  container::ProviderContainer* c = &container;
  _view = new CommissionReadView<List<XbCommissionRecord>>(
      container, watchCommissionRead(commissionRecordsProvider),
      [](const List<XbCommissionRecord>& records, QWidget*) { return makeContent(records); },
      {.refresh = [c] { return reloadCommissionRead(c, commissionRecordsProvider); },
       .errorLabel = QStringLiteral("加载返佣记录失败"),
       .skeletonKind = models::XbSkeletonKind::list});
  _scaffold = new XbBrandScaffold({.title = QStringLiteral("返佣记录"), .body = _view}, this);
}

void CommissionRecordsPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

QWidget* CommissionRecordsPage::makeContent(const List<XbCommissionRecord>& records) {
  if (records.empty()) {
    return new XbEmptyState({.icon = commissionglyphs::receipt(),
                             .title = QStringLiteral("暂无返佣记录"),
                             .message = QStringLiteral("邀请好友下载注册并成功购买套餐后，返佣记录会显示在这里。")});
  }
  std::vector<QWidget*> rows;
  rows.reserve(records.size());
  for (const XbCommissionRecord& record : records) rows.push_back(new detail::RecordRow(record));
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("commission-records"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 12, 16, 24);
  column->addWidget(new XbListCard(std::move(rows)));
  column->addStretch(1);
  return box;
}

}  // namespace korvel::xboard
