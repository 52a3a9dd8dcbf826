#pragma once

// The order payment page: one panel order, read by its trade number, paid, followed until the
// service is granted, or cancelled. It owns the whole state (reads, polling, pay and cancel, the
// payment address and the QR dialog, the lifecycle and the network) and hands a snapshot of it
// to its view after each change. Payments finish outside the application and results come back
// late, so every step checks that it still belongs to the page before it changes anything.

#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/checkout_outcome.h"
#include "korvel_app/xboard/models/order_summary.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "korvel_app/xboard/models/xb_result.h"
#include "korvel_app/xboard/pages/order_payment_view.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbDomainError;
class XboardService;

// Hands a payment address to the system; whether it was opened.
using PaymentLauncher = std::function<QCoro::Task<bool>(QUrl)>;
// The system's browser or payment application.
PaymentLauncher systemPaymentLauncher();

// Whether the payment page may hand `text` to the system: it parses with a scheme and is an
// address of isOpenablePaymentAddress under this build's panel.
bool mayOpenPaymentAddress(const QString& text);

// What the page knows now.
struct OrderPaymentPageState {
  std::optional<OrderDetail> order;
  bool loading = true;
  // The running load was started as a retry.
  bool reloading = false;
  std::exception_ptr loadError;

  // The last status read failed: pay and cancel stay off until one succeeds.
  bool statusUnconfirmed = false;
  std::exception_ptr statusError;
  bool offlineAtLastRead = false;

  List<PaymentMethodItem> methods;
  bool methodsFailed = false;
  bool methodsLoading = false;
  std::exception_ptr methodsError;
  std::optional<std::string> selectedMethodId;

  bool paying = false;
  bool cancelling = false;
  // From the first tap on pay until the page resets.
  bool payAttempted = false;
  bool manualCheckRunning = false;
  bool pollCheckRunning = false;
  bool recheckRunning = false;
  bool qrDialogShowing = false;
  bool launching = false;
  bool resumedDuringLaunch = false;
  bool paymentPageOpened = false;
  bool settledHandled = false;

  bool appResumed = true;
};

class OrderPaymentPage final : public QWidget {
 public:
  static constexpr std::chrono::seconds kPollInterval{5};
  static constexpr std::chrono::seconds kStatusToast{4};

  struct Props {
    container::ProviderContainer* container = nullptr;
    std::string tradeNo;
    // Default: the container's count of network recoveries.
    XbRecoverySource* recovery = nullptr;
    // Default: the application's.
    XbAppLifecycle* lifecycle = nullptr;
    // The poll's clock. Default: the container's.
    async::Clock* clock = nullptr;
    // Default: systemPaymentLauncher.
    PaymentLauncher launch;
    // The forced subscription sync after an order settles; its failure is ignored. Default:
    // the sync service of the current sign-in.
    std::function<QCoro::Task<void>()> syncSubscription;
  };

  // One order read as it was asked: the versions and service it belongs to, and its answer.
  struct ReadRequest {
    int contextVersion = 0;
    int readVersion = 0;
    std::optional<XbResult<std::optional<OrderDetail>>> result;
    std::shared_ptr<XboardService> service;
    std::string tradeNo;
  };

  explicit OrderPaymentPage(Props props, QWidget* parent = nullptr);
  ~OrderPaymentPage() override;

  // Another order on the same page: everything about the last one goes.
  void setTradeNo(std::string tradeNo);
  const std::string& tradeNo() const { return _props.tradeNo; }

  QCoro::Task<void> loadPage(bool retry = false);
  QCoro::Task<ReadRequest> loadOrder();
  bool isRequestCurrent(const ReadRequest& request) const;
  // A status read without the page's spinner; none when its answer was dropped.
  QCoro::Task<std::optional<XbResult<OrderDetail>>> refreshOrder();
  // A status read that drops the answers of the reads already under way.
  QCoro::Task<std::optional<XbResult<OrderDetail>>> readFresh();
  QCoro::Task<void> recheckAfterReturn();
  void syncStatusPolling();
  void onOrderSettled();
  void showStatusResult(const XbResult<OrderDetail>& result);
  void resetForContext(std::exception_ptr error = nullptr);
  // The incoming order, unless it would move the status back.
  static OrderDetail mergeOrder(const std::optional<OrderDetail>& current, const OrderDetail& incoming);

  QCoro::Task<void> applyCheckoutOutcome(CheckoutOutcomeUi outcome);
  QCoro::Task<void> showQrDialog(QString code);
  QCoro::Task<void> openPaymentUrl(QString url);

  bool isInteractionLocked() const;
  bool canActOnOrder() const;
  bool canPay() const;

  const OrderPaymentPageState& pageState() const { return _s; }
  const std::optional<OrderDetail>& order() const { return _s.order; }
  bool submitting() const { return _guard.submitting(); }
  bool pollingActive() const { return _poll.active(); }
  int contextVersion() const { return _contextVersion; }
  OrderPaymentView* view() const { return _view; }
  // What the view's controls do.
  const OrderPaymentViewActions& viewActions() const { return _actions; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QCoro::Task<void> _loadPage(bool retry, async::Completer<void> done, int flight);
  QCoro::Task<void> _loadOrder(async::Completer<ReadRequest> done, int flight);
  QCoro::Task<void> _reloadMethods();
  QCoro::Task<void> _runReloadMethods(async::Completer<void> done, int flight);
  QCoro::Task<void> _checkStatus();
  QCoro::Task<void> _pollCheck();
  QCoro::Task<void> _pay();
  QCoro::Task<void> _payGuarded(int version, std::string method);
  QCoro::Task<void> _cancel();
  QCoro::Task<void> _cancelGuarded(int version);
  // Tells of a failed pay or cancel; an unconfirmed one is followed by a fresh read.
  QCoro::Task<void> _writeFailed(std::shared_ptr<const XbDomainError> error, QString prefix);
  QCoro::Task<void> _recoveryReload(std::function<bool()> current);
  QCoro::Task<void> _syncAfterSettle();

  void _armPoll();
  void _lifecycleChanged(XbAppLifecycle::State state);
  void _offlineChanged(bool offline);
  void _recovered();
  void _serviceChanged();
  void _selectMethod(const std::string& id);
  // Clears a flag its step set, while the step's context stands.
  void _endFlag(bool OrderPaymentPageState::*flag, int version);
  void _dismissStatusToast();
  void _showShortToast(const QString& text);
  void _publish();

  bool _offline() const;
  std::shared_ptr<XboardService> _currentService() const;
  bool _routeCurrent() const;
  bool _routeCovered() const;

  Props _props;
  std::unique_ptr<XbRecoverySource> _ownRecovery;
  XbAppLifecycle* _lifecycle;
  async::Clock* _clock;
  OrderPaymentPageState _s;
  XbSubmitGuard _guard;
  OrderPaymentViewActions _actions;
  OrderPaymentView* _view = nullptr;
  container::WidgetWatcher* _watcher = nullptr;

  int _contextVersion = 0;
  int _readVersion = 0;
  int _loadGeneration = 0;
  std::optional<async::Completer<void>> _runningLoad;
  std::optional<async::Completer<ReadRequest>> _runningRead;
  std::optional<async::Completer<void>> _runningMethods;
  // Which run of each single-flight operation is the running one.
  int _flights = 0;
  int _loadFlight = 0;
  int _readFlight = 0;
  int _methodsFlight = 0;
  std::shared_ptr<XboardService> _service;

  Subscription _poll;
  Subscription _afterFrame;
  std::function<void()> _statusToast;
  Subscription _lifecycleListen;
  Subscription _authListen;
  Subscription _serviceListen;
  Subscription _offlineListen;
  Subscription _recoveryListen;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
