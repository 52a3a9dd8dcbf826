#pragma once

// What the order payment page draws for its state: the frame with the status badge, the order's
// cards with the amount breakdown, the payment-method tiles with their fees, the actions with the
// status hint, and the QR dialog's body. The page's state machine hands it a snapshot of what it
// knows and hears the user's taps back; nothing here reads a provider or the network.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "korvel_app/xboard/models/order_summary.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "platform/records/record.h"

namespace korvel::xboard {

struct XbTokens;

// Everything the view shows, as the page's state has it now.
struct OrderPaymentViewState {
  // The page load: loading (not a retry), reloading (a retry), or its failure.
  bool loading = false;
  bool reloading = false;
  std::exception_ptr loadError;
  // The order, once read; none with no load error: "订单不存在".
  std::optional<OrderDetail> order;
  // The panel is offline: the order shown is the last one read.
  bool offline = false;

  List<PaymentMethodItem> methods;
  bool methodsLoading = false;
  bool methodsFailed = false;
  std::optional<std::string> selectedMethodId;

  bool paying = false;
  bool cancelling = false;
  bool payAttempted = false;
  // A poll, manual or return re-check of the status runs.
  bool statusReadRunning = false;
  bool recheckRunning = false;
  bool statusUnconfirmed = false;
  // The last status read's failure is transient (or there is none).
  bool statusErrorTransient = false;

  // The page's predicates, computed by the page.
  bool interactionLocked = false;
  bool canActOnOrder = false;
  bool canPay = false;
};

// The taps the view reports.
struct OrderPaymentViewActions {
  std::function<void()> retry;
  std::function<void()> reloadMethods;
  std::function<void(std::string id)> selectMethod;
  std::function<void()> pay;
  std::function<void()> checkStatus;
  std::function<void()> cancel;
};

// The page's whole view, the frame included ("订单详情").
class OrderPaymentView : public QWidget {
 public:
  static constexpr double kWideFrom = 840;

  explicit OrderPaymentView(OrderPaymentViewActions actions, QWidget* parent = nullptr);
  ~OrderPaymentView() override;

  // Shows `state`; the same state twice changes nothing on screen.
  void setState(const OrderPaymentViewState& state);
  const OrderPaymentViewState& state() const;
  bool isWide() const;

  // For the page's focus moves around a methods reload: the method section (outside the Tab
  // order), its first tile and the reload button; null while not shown.
  QWidget* methodSection() const;
  QWidget* firstMethodTile() const;
  QWidget* reloadButton() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

// The QR dialog's body: the code of `text` in a 220 × 220 box and "请用支付宝 / 微信扫描二维码完成支付".
QWidget* makeOrderQrContent(const QString& text, QWidget* parent = nullptr);
// The whole QR dialog for showXbDialog: the title "扫码支付", makeOrderQrContent and the one
// action "关闭", which closes the dialog holding it.
QWidget* makeOrderQrDialog(const QString& text, QWidget* parent = nullptr);

// Money of the breakdown in whole cents: yuan × 100 rounded, halves away from zero; none is 0.
std::int64_t orderCents(std::optional<double> yuan);
// The fee of the selected method for a pending order of `totalCents`, in cents.
std::int64_t orderMethodFeeCents(std::int64_t totalCents, const List<PaymentMethodItem>& methods,
                                 const std::optional<std::string>& selectedId);
// A method tile's fee text for an order of `totalCents`: "免手续费", "手续费 0.6% + ¥0.30", …
QString orderMethodFeeText(std::int64_t totalCents, const PaymentMethodItem& method);

// One row of the order card's amounts, top to bottom; the total row is `total`.
struct OrderAmountRow {
  QString label;
  QString value;
  bool total = false;
  bool operator==(const OrderAmountRow&) const = default;
};
// The breakdown of `order` with the fee `feeCents` (the selected method's for a pending order,
// else the order's handling amount).
std::vector<OrderAmountRow> orderAmountRows(const OrderDetail& order, std::int64_t feeCents);

// The status badge's label, its accent (the chip is filled with it at 12 %) and the foreground
// of its icon and label, under `tokens`.
struct OrderStatusLook {
  QString label;
  brisel::Color accent;
  brisel::Color foreground;
};
OrderStatusLook orderStatusLook(XbOrderStatus status, const XbTokens& tokens);

// "-¥" and the absolute amount with two decimals (zero: -¥0.00).
QString formatYuanDeduction(double yuan);
// formatXbDate, a space, then HH:mm:ss.
QString formatOrderTime(const DateTime& time);

}  // namespace korvel::xboard
