// The order payment page over made-up states, 560 and 1280 wide: a pending order with its methods
// loaded, loading and failed, a processing order, a completed one (centred when wide), offline
// with the last order read, a status that could not be confirmed; and over the wide page the QR
// dialog and the cancel confirmation.

#include <QPointer>

#include "brisel_ui/app/app.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/pages/order_payment_view.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"

namespace korvel::screens::entry {

namespace paymententry {

using namespace xboard;
using models::XbPlanPeriod;

enum class Shown { loaded, loading, failed, processing, completed, offline, unconfirmed };

struct PaymentPageCase {
  EntryPage page;
  Shown shown;
  int width;
};
constexpr PaymentPageCase kPaymentPages[] = {
    {EntryPage::panelPaymentLoaded560, Shown::loaded, 560},
    {EntryPage::panelPaymentLoaded1280, Shown::loaded, 1280},
    {EntryPage::panelPaymentLoading560, Shown::loading, 560},
    {EntryPage::panelPaymentLoading1280, Shown::loading, 1280},
    {EntryPage::panelPaymentFailed560, Shown::failed, 560},
    {EntryPage::panelPaymentFailed1280, Shown::failed, 1280},
    {EntryPage::panelPaymentProcessing560, Shown::processing, 560},
    {EntryPage::panelPaymentProcessing1280, Shown::processing, 1280},
    {EntryPage::panelPaymentCompleted560, Shown::completed, 560},
    {EntryPage::panelPaymentCompleted1280, Shown::completed, 1280},
    {EntryPage::panelPaymentOffline560, Shown::offline, 560},
    {EntryPage::panelPaymentOffline1280, Shown::offline, 1280},
    {EntryPage::panelPaymentUnconfirmed560, Shown::unconfirmed, 560},
    {EntryPage::panelPaymentUnconfirmed1280, Shown::unconfirmed, 1280},
    // The dialogs over the pending page.
    {EntryPage::panelPaymentQr, Shown::loaded, 1280},
    {EntryPage::panelPaymentCancel, Shown::loaded, 1280},
};

const PaymentPageCase* caseOf(EntryPage page) { return entryCaseOf(kPaymentPages, page); }

OrderDetail fixtureOrder(XbOrderStatus status) {
  OrderDetail order;
  order.summary.tradeNo = "2026123110452288730194";
  order.summary.planName = "专业套餐 🚀";
  order.summary.period = XbPlanPeriod::yearly;
  order.summary.totalAmountYuan = Real(329.1);
  order.summary.status = status;
  // Written in UTC, so that every machine prints the same time.
  order.summary.createdAt = DateTime::fromMillisecondsSinceEpoch(1798713925000, true);
  order.discountAmountYuan = Real(39.9);
  order.surplusAmountYuan = Real(20);
  order.balanceAmountYuan = Real(10);
  if (status != XbOrderStatus::pending) order.handlingAmountYuan = Real(1.97);
  return order;
}

List<PaymentMethodItem> fixtureMethods() {
  return List<PaymentMethodItem>{
      PaymentMethodItem{.id = "1", .name = "支付宝", .feeFixedYuan = Real(0.3), .feePercent = Real(0.6)},
      PaymentMethodItem{.id = "2", .name = "微信支付", .feeFixedYuan = Real(0), .feePercent = Real(2)},
      PaymentMethodItem{.id = "3", .name = "USDT (TRC20)", .feeFixedYuan = Real(0), .feePercent = Real(0)},
  };
}

OrderPaymentViewState stateOf(Shown shown) {
  OrderPaymentViewState state;
  const XbOrderStatus status = shown == Shown::processing  ? XbOrderStatus::processing
                               : shown == Shown::completed ? XbOrderStatus::completed
                                                           : XbOrderStatus::pending;
  state.order = fixtureOrder(status);
  if (status == XbOrderStatus::pending) {
    state.methods = fixtureMethods();
    state.selectedMethodId = "1";
  }
  state.canActOnOrder = true;
  state.canPay = true;
  switch (shown) {
    case Shown::loading:
      state.methods = {};
      state.selectedMethodId.reset();
      state.methodsLoading = true;
      state.interactionLocked = true;
      state.canActOnOrder = state.canPay = false;
      break;
    case Shown::failed:
      state.methods = {};
      state.selectedMethodId.reset();
      state.methodsFailed = true;
      state.canPay = false;
      break;
    case Shown::processing:
      state.payAttempted = true;
      state.statusReadRunning = true;
      break;
    case Shown::offline:
      state.offline = true;
      state.interactionLocked = true;
      state.statusUnconfirmed = true;
      state.canActOnOrder = state.canPay = false;
      break;
    case Shown::unconfirmed:
      state.payAttempted = true;
      state.statusUnconfirmed = true;
      state.statusErrorTransient = true;
      state.canActOnOrder = state.canPay = false;
      break;
    default: break;
  }
  return state;
}

}  // namespace paymententry

bool isPanelPaymentPage(EntryPage page) { return paymententry::caseOf(page) != nullptr; }

QSize panelPaymentPageSize(EntryPage page) {
  const paymententry::PaymentPageCase* shown = paymententry::caseOf(page);
  return shown && shown->width < 840 ? QSize(shown->width, 1240) : QSize(1280, 860);
}

QWidget* makePanelPaymentPage(EntryPage page) {
  const paymententry::PaymentPageCase* shown = paymententry::caseOf(page);
  auto* view = new xboard::OrderPaymentView({});
  view->resize(panelPaymentPageSize(page));
  view->setState(paymententry::stateOf(shown->shown));
  return view;
}

void openPanelPaymentOverlay(EntryPage page, brisel::BriselApp& root) {
  using namespace xboard;
  if (page == EntryPage::panelPaymentQr) {
    async::detach([](QPointer<QWidget> at) -> QCoro::Task<void> {
      if (!at) co_return;
      co_await showXbDialog(
          at, [] { return makeOrderQrDialog(QStringLiteral("https://pay.example.org/qr/2026123110452288730194")); },
          xbBrandColor());
    }(&root));
  } else if (page == EntryPage::panelPaymentCancel) {
    async::detach([](QPointer<QWidget> at) -> QCoro::Task<void> {
      if (!at) co_return;
      const XbConfirmOptions options{.cancelLabel = QStringLiteral("再想想"), .destructive = true};
      co_await showXbConfirmDialog(at, QStringLiteral("取消订单"), QStringLiteral("确定取消这笔订单吗？"),
                                   QStringLiteral("确定取消"), options);
    }(&root));
  }
}

}  // namespace korvel::screens::entry
