#include "korvel_app/xboard/pages/order_payment_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QVBoxLayout>

#include <algorithm>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

using namespace std::chrono_literals;
using models::XbOrderStatus;

namespace {

constexpr const char* kMismatchText = "订单信息不匹配，请重新检测。";
constexpr const char* kUnreadText = "暂未获取到订单信息，请稍后重试。";
constexpr const char* kNoStatusText = "暂未获取到最新订单状态。";

std::shared_ptr<const XbDomainError> offlineFailure() {
  return std::make_shared<XbNetwork>(xbOfflineError());
}

std::exception_ptr asException(const XbDomainError& error) {
  try {
    rethrowDomainError(error);
  } catch (...) {
    return std::current_exception();
  }
}

bool isFinal(std::optional<XbOrderStatus> status) {
  return status == XbOrderStatus::cancelled || status == XbOrderStatus::completed ||
         status == XbOrderStatus::discounted;
}

std::optional<XbOrderStatus> statusOf(const std::optional<OrderDetail>& order) {
  return order ? order->summary.status : std::nullopt;
}

bool isComplete(const OrderSummary& summary) {
  const bool blank = std::all_of(summary.tradeNo.begin(), summary.tradeNo.end(),
                                 [](unsigned char c) { return std::isspace(c); });
  return summary.status && summary.period && summary.totalAmountYuan && !blank;
}

bool isTransient(const std::exception_ptr& error) { return error && isTransientPanelError(error); }
bool noneOrTransient(const std::exception_ptr& error) { return !error || isTransientPanelError(error); }

template <class T>
XbResult<T> failure(std::shared_ptr<const XbDomainError> error) {
  return XbResult<T>(XbFailure{std::move(error)});
}

XbResult<OrderDetail> noStatusFailure() {
  return failure<OrderDetail>(std::make_shared<XbUnexpected>(kNoStatusText, "getOrder"));
}

// A badge with a check inside: the order was settled by a deduction.
const brisel::GlyphPtr& verifiedGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::body, false,
                          brisel::GlyphPath{"M12 2.8l2.4 1.9 3-0.2 0.9 2.9 2.5 1.7-1 2.8 1 2.8-2.5 1.7-0.9 2.9-3-0.2"
                                            "L12 21.2l-2.4-1.9-3 0.2-0.9-2.9-2.5-1.7 1-2.8-1-2.8 2.5-1.7 0.9-2.9 3 0.2z"}),
       brisel::GlyphShape(brisel::GlyphRole::line, false,
                          brisel::GlyphPolyline{{{8.4, 12.2, 0}, {10.9, 14.7, 0}, {15.8, 9.6, 0}}, false})});
  return glyph;
}

// A circle struck through with a cross: the order was cancelled.
const brisel::GlyphPtr& cancelGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::body, false, brisel::GlyphCircle{12, 12, 9}),
       brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPolyline{{{9, 9, 0}, {15, 15, 0}}, false}),
       brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPolyline{{{15, 9, 0}, {9, 15, 0}}, false})});
  return glyph;
}

struct StatusToast {
  const char* title;
  const char* message;
  XbToastTone tone;
  brisel::GlyphPtr icon;
};

StatusToast statusToastFor(const XbResult<OrderDetail>& result) {
  if (!result.isSuccess()) {
    const XbErrorKind kind = result.error().kind();
    const char* message = kind == XbErrorKind::network        ? "请检查网络后重新检测。"
                          : kind == XbErrorKind::unauthorized ? "登录已失效，请重新登录。"
                                                              : "暂未获取到最新状态，请稍后重新检测。";
    return {"检测失败", message, XbToastTone::error, glyphs::cloudOff()};
  }
  switch (result.value().summary.status.value_or(XbOrderStatus::pending)) {
    case XbOrderStatus::discounted:
      return {"订单已折抵", "正在刷新套餐与节点信息。", XbToastTone::success, verifiedGlyph()};
    case XbOrderStatus::completed:
      return {"支付成功", "正在刷新套餐与节点信息。", XbToastTone::success, glyphs::checkCircleOutline()};
    case XbOrderStatus::cancelled:
      return {"订单已取消", "如需购买，请重新创建订单。", XbToastTone::neutral, cancelGlyph()};
    case XbOrderStatus::processing:
      return {"开通中", "付款已确认，正在开通服务，请勿重复支付。", XbToastTone::info, glyphs::hourglass()};
    case XbOrderStatus::pending:
      break;
  }
  return {"订单仍待支付", "若已完成付款，请稍后再试。", XbToastTone::warning, glyphs::schedule()};
}

// The answer of a write asked while no panel service stands: nothing was sent.
template <class T>
QCoro::Task<XbResult<T>> withoutService(std::string operation) {
  co_return failure<T>(std::make_shared<XbUnexpected>("", std::move(operation)));
}

// Runs `run` when the step that made it ends, however it ends.
struct AtEnd {
  std::function<void()> run;
  ~AtEnd() { run(); }
};

// Awaits `task`, whatever it ends with.
template <class T>
QCoro::Task<void> settled(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

PaymentLauncher systemPaymentLauncher() {
  return [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); };
}

bool mayOpenPaymentAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return isOpenablePaymentAddress(text, startup::XboardConfig::current().apiOnLoopbackHttp());
}

OrderPaymentPage::OrderPaymentPage(Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _guard([this] { _publish(); }) {
  container::ProviderContainer& container = *_props.container;
  _lifecycle = _props.lifecycle ? _props.lifecycle : &XbAppLifecycle::shared();
  _clock = _props.clock ? _props.clock : &container.clock();
  if (!_props.recovery) {
    _ownRecovery = std::make_unique<XbPanelRecoverySource>(container);
    _props.recovery = _ownRecovery.get();
  }
  if (!_props.launch) _props.launch = systemPaymentLauncher();
  if (!_props.syncSubscription) {
    _props.syncSubscription = [&container]() -> QCoro::Task<void> {
      std::shared_ptr<XboardSubscriptionService> sync;
      try {
        sync = container.read(subscriptionServiceProvider);
      } catch (...) {
        co_return;
      }
      auto syncing = sync->sync(true);
      co_await std::move(syncing);
    };
  }

  _actions.retry = [this] { async::detach(loadPage(true)); };
  _actions.reloadMethods = [this] { async::detach(_reloadMethods()); };
  _actions.selectMethod = [this](std::string id) { _selectMethod(id); };
  _actions.pay = [this] { async::detach(_pay()); };
  _actions.checkStatus = [this] { async::detach(_checkStatus()); };
  _actions.cancel = [this] { async::detach(_cancel()); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new OrderPaymentView(_actions, this);
  layout->addWidget(_view);

  // A page covered by another skips its ticks: the poll stops there and starts again on return.
  new XbRouteAwareness(this, [this](bool) { syncStatusPolling(); });

  _s.appResumed = _lifecycle->allowsReads();
  _lifecycleListen = _lifecycle->listen([this](XbAppLifecycle::State state) { _lifecycleChanged(state); });
  _service = _currentService();
  _authListen = container.listen(authStateProvider, [this](const AuthState&) {
    resetForContext(std::make_exception_ptr(XbUnauthorized("登录状态已变化，请重新打开订单。")));
  });
  _serviceListen = container.listen(
      xboardServiceProvider, [this](const std::shared_ptr<XboardService>&) { _serviceChanged(); }, false,
      [this](std::exception_ptr) { _serviceChanged(); });
  // The view follows the network; going offline has its own reaction.
  _watcher = new container::WidgetWatcher(this, container, [this] {
    _watcher->watch(isOfflineProvider);
    _publish();
  });
  _offlineListen = container.listen(isOfflineProvider, [this](const bool& offline) { _offlineChanged(offline); });
  _watcher->refreshNow();
  async::detach(loadPage());
}

OrderPaymentPage::~OrderPaymentPage() {
  *_alive = false;
  ++_contextVersion;
  _lifecycleListen = {};
  _authListen = {};
  _serviceListen = {};
  _offlineListen = {};
  _recoveryListen = {};
  _poll = {};
  _afterFrame = {};
  _dismissStatusToast();
}

void OrderPaymentPage::setTradeNo(std::string tradeNo) {
  if (tradeNo == _props.tradeNo) return;
  _props.tradeNo = std::move(tradeNo);
  resetForContext();
  async::detach(loadPage());
}

void OrderPaymentPage::_serviceChanged() {
  const std::shared_ptr<XboardService> now = _currentService();
  if (now == _service) return;
  _service = now;
  resetForContext();
  async::detach(loadPage());
}

bool OrderPaymentPage::_offline() const { return _props.container->read(isOfflineProvider); }

std::shared_ptr<XboardService> OrderPaymentPage::_currentService() const { return xbServiceOrNull(*_props.container); }

bool OrderPaymentPage::_routeCurrent() const { return xbRouteIsCurrent(this); }

bool OrderPaymentPage::_routeCovered() const { return xbEnclosingRoute(this) && !xbRouteIsCurrent(this); }

void OrderPaymentPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The recovery counts only while the page stands; a page over it hides it.
  _recoveryListen = listenNetworkReadRecovery(this, *_props.recovery, [this] { _recovered(); }, true, *_lifecycle);
}

void OrderPaymentPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!isVisible()) _recoveryListen = {};
}

void OrderPaymentPage::_publish() {
  if (!_view) return;
  OrderPaymentViewState view;
  view.loading = _s.loading && !_s.reloading;
  view.reloading = _s.loading && _s.reloading;
  view.loadError = _s.loadError;
  view.order = _s.order;
  view.offline = _offline();
  view.methods = _s.methods;
  view.methodsLoading = _s.methodsLoading;
  view.methodsFailed = _s.methodsFailed;
  view.selectedMethodId = _s.selectedMethodId;
  view.paying = _s.paying;
  view.cancelling = _s.cancelling;
  view.payAttempted = _s.payAttempted;
  view.statusReadRunning = _s.pollCheckRunning || _s.manualCheckRunning;
  view.recheckRunning = _s.recheckRunning;
  view.statusUnconfirmed = _s.statusUnconfirmed;
  view.statusErrorTransient = noneOrTransient(_s.statusError);
  view.interactionLocked = isInteractionLocked();
  view.canActOnOrder = canActOnOrder();
  view.canPay = canPay();
  _view->setState(view);
}

void OrderPaymentPage::_endFlag(bool OrderPaymentPageState::*flag, int version) {
  if (version != _contextVersion) return;
  _s.*flag = false;
  _publish();
}

void OrderPaymentPage::_dismissStatusToast() {
  if (auto dismiss = std::exchange(_statusToast, nullptr)) dismiss();
}

void OrderPaymentPage::_showShortToast(const QString& text) {
  if (*_alive) showShortToastIfMounted(this, text);
}

// ---- context ----

void OrderPaymentPage::resetForContext(std::exception_ptr error) {
  _runningMethods.reset();
  _runningLoad.reset();
  ++_contextVersion;
  ++_readVersion;
  ++_loadGeneration;
  _runningRead.reset();
  _poll = {};
  _dismissStatusToast();
  const bool resumed = _s.appResumed;
  _s = OrderPaymentPageState{};
  _s.appResumed = resumed;
  _s.loadError = std::move(error);
  _s.loading = false;
  _publish();
}

OrderDetail OrderPaymentPage::mergeOrder(const std::optional<OrderDetail>& current, const OrderDetail& incoming) {
  if (!current) return incoming;
  const std::optional<XbOrderStatus> was = current->summary.status;
  const std::optional<XbOrderStatus> next = incoming.summary.status;
  if (isFinal(was) && !isFinal(next)) return *current;
  if (was == XbOrderStatus::processing && next == XbOrderStatus::pending) return *current;
  return incoming;
}

bool OrderPaymentPage::isRequestCurrent(const ReadRequest& request) const {
  return *_alive && request.contextVersion == _contextVersion && request.readVersion == _readVersion &&
         request.tradeNo == _props.tradeNo && _currentService() == request.service;
}

// ---- reads ----

QCoro::Task<void> OrderPaymentPage::loadPage(bool retry) {
  if (_runningLoad) return _runningLoad->future();
  async::Completer<void> done;
  _runningLoad = done;
  async::detach(_loadPage(retry, done, ++_flights));
  return done.future();
}

QCoro::Task<void> OrderPaymentPage::_loadPage(bool retry, async::Completer<void> done, int flight) {
  _loadFlight = flight;
  const std::shared_ptr<bool> alive = _alive;
  const int generation = ++_loadGeneration;
  _s.loading = true;
  _s.reloading = retry;
  _s.loadError = nullptr;
  _publish();
  try {
    auto reading = loadOrder();
    const ReadRequest request = co_await std::move(reading);
    if (*alive && isRequestCurrent(request) && _loadGeneration == generation) {
      const XbResult<std::optional<OrderDetail>>& result = *request.result;
      if (!result.isSuccess()) rethrowDomainError(result.error());
      const std::optional<OrderDetail>& received = result.value();
      _s.order = received ? std::optional(mergeOrder(_s.order, *received)) : std::nullopt;
      _s.loading = false;
      _s.reloading = false;
      _s.loadError = nullptr;
      _s.statusUnconfirmed = false;
      _publish();
      onOrderSettled();
      syncStatusPolling();
      if (statusOf(_s.order) == XbOrderStatus::pending) async::detach(_reloadMethods());
    }
  } catch (...) {
    if (*alive && _loadGeneration == generation) {
      _s.loadError = std::current_exception();
      _s.loading = false;
      _s.reloading = false;
      _publish();
    }
  }
  if (*alive && _runningLoad && _loadFlight == flight) _runningLoad.reset();
  done.complete();
}

QCoro::Task<OrderPaymentPage::ReadRequest> OrderPaymentPage::loadOrder() {
  if (_runningRead) return _runningRead->future();
  async::Completer<ReadRequest> done;
  _runningRead = done;
  async::detach(_loadOrder(done, ++_flights));
  return done.future();
}

QCoro::Task<void> OrderPaymentPage::_loadOrder(async::Completer<ReadRequest> done, int flight) {
  _readFlight = flight;
  const std::shared_ptr<bool> alive = _alive;
  ReadRequest request{.contextVersion = _contextVersion,
                      .readVersion = _readVersion,
                      .result = std::nullopt,
                      .service = _currentService(),
                      .tradeNo = _props.tradeNo};
  using Read = XbResult<std::optional<OrderDetail>>;
  if (_offline()) {
    request.result = failure<std::optional<OrderDetail>>(offlineFailure());
  } else {
    try {
      if (!request.service) throw std::runtime_error("no panel service");
      auto reading = request.service->getOrder(request.tradeNo);
      Read read = co_await std::move(reading);
      if (read.isSuccess() && read.value() &&
          (read.value()->summary.tradeNo != request.tradeNo || !isComplete(read.value()->summary)))
        read = failure<std::optional<OrderDetail>>(std::make_shared<XbUnexpected>(kMismatchText, "getOrder"));
      request.result = std::move(read);
    } catch (...) {
      request.result = failure<std::optional<OrderDetail>>(std::make_shared<XbUnexpected>(kUnreadText, "getOrder"));
    }
  }
  if (*alive && _runningRead && _readFlight == flight) _runningRead.reset();
  done.complete(std::move(request));
}

QCoro::Task<std::optional<XbResult<OrderDetail>>> OrderPaymentPage::refreshOrder() {
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  try {
    auto reading = loadOrder();
    const ReadRequest request = co_await std::move(reading);
    if (!*alive || !isRequestCurrent(request)) co_return std::nullopt;
    const XbResult<std::optional<OrderDetail>>& result = *request.result;
    if (result.isSuccess() && result.value()) {
      _s.order = mergeOrder(_s.order, *result.value());
      _s.statusUnconfirmed = false;
      _s.offlineAtLastRead = _offline();
      _s.statusError = _s.offlineAtLastRead ? asException(*offlineFailure()) : nullptr;
      _s.paymentPageOpened = false;
      _publish();
      onOrderSettled();
      syncStatusPolling();
      co_return XbResult<OrderDetail>(XbSuccess<OrderDetail>{*_s.order});
    }
    _s.statusUnconfirmed = true;
    _s.statusError = result.isSuccess() ? nullptr : asException(result.error());
    _publish();
    syncStatusPolling();
    if (result.isSuccess()) co_return noStatusFailure();
    co_return XbResult<OrderDetail>(result.failure());
  } catch (...) {
    if (!*alive || version != _contextVersion) co_return std::nullopt;
    _s.statusUnconfirmed = true;
    _s.statusError = std::current_exception();
    _publish();
    syncStatusPolling();
    co_return noStatusFailure();
  }
}

QCoro::Task<std::optional<XbResult<OrderDetail>>> OrderPaymentPage::readFresh() {
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  ++_readVersion;
  if (_runningRead) {
    auto running = settled(_runningRead->future());
    co_await std::move(running);
  }
  if (!*alive || version != _contextVersion) co_return std::nullopt;
  auto reading = refreshOrder();
  co_return co_await std::move(reading);
}

// ---- settling and polling ----

void OrderPaymentPage::onOrderSettled() {
  if (_s.settledHandled) return;
  const std::optional<XbOrderStatus> status = statusOf(_s.order);
  if (status != XbOrderStatus::completed && status != XbOrderStatus::discounted) return;
  _s.settledHandled = true;
  container::ProviderContainer& container = *_props.container;
  if (container.read(bootstrapReadyProvider) && container.read(authStateProvider) == AuthState::authenticated)
    async::detach(_syncAfterSettle());
}

QCoro::Task<void> OrderPaymentPage::_syncAfterSettle() {
  // The container outlives the page; the sync goes on when the page has gone.
  container::ProviderContainer* container = _props.container;
  auto syncing = settled(_props.syncSubscription());
  co_await std::move(syncing);
  container->invalidate(userProfileProvider);
}

void OrderPaymentPage::syncStatusPolling() {
  if (!_s.order) return;
  const std::optional<XbOrderStatus> status = _s.order->summary.status;
  const bool wanted = _s.appResumed && !_offline() && noneOrTransient(_s.statusError) &&
                      (_routeCurrent() || _s.qrDialogShowing) &&
                      (status == XbOrderStatus::processing || (status == XbOrderStatus::pending && _s.payAttempted));
  if (!wanted) {
    _poll = {};
    return;
  }
  if (!_poll.active()) _armPoll();
}

void OrderPaymentPage::_armPoll() {
  // Each tick arms the next: a periodic timer on a clock of one-shot timers.
  _poll = _clock->startTimer(kPollInterval, [this] {
    _armPoll();
    async::detach(_pollCheck());
  });
}

QCoro::Task<void> OrderPaymentPage::_pollCheck() {
  const bool guardBlocks = _guard.submitting() && !_s.paying && !_s.qrDialogShowing;
  if (_s.loading || _s.pollCheckRunning || (!_routeCurrent() && !_s.qrDialogShowing) || guardBlocks ||
      _s.methodsLoading || _s.manualCheckRunning || _s.recheckRunning || _offline() || _runningRead)
    co_return;
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  const std::optional<XbOrderStatus> was = statusOf(_s.order);
  _s.pollCheckRunning = true;
  _publish();
  const AtEnd clear{[this, alive, version] {
    if (*alive) _endFlag(&OrderPaymentPageState::pollCheckRunning, version);
  }};
  auto reading = refreshOrder();
  const std::optional<XbResult<OrderDetail>> result = co_await std::move(reading);
  if (*alive && version == _contextVersion && result && result->isSuccess()) {
    const std::optional<XbOrderStatus> now = result->value().summary.status;
    // Under its own QR dialog the page is covered, yet the settle toast shows over it.
    if (isFinal(now) && now != was && (_routeCurrent() || _s.qrDialogShowing)) showStatusResult(*result);
  }
}

QCoro::Task<void> OrderPaymentPage::_checkStatus() {
  if (isInteractionLocked() || _s.pollCheckRunning || _s.manualCheckRunning || _s.recheckRunning) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  _dismissStatusToast();
  _s.manualCheckRunning = true;
  _publish();
  auto reading = refreshOrder();
  const std::optional<XbResult<OrderDetail>> result = co_await std::move(reading);
  if (!*alive || version != _contextVersion) co_return;
  _s.manualCheckRunning = false;
  _s.statusUnconfirmed = result && !result->isSuccess();
  _publish();
  if (result) showStatusResult(*result);
}

void OrderPaymentPage::showStatusResult(const XbResult<OrderDetail>& result) {
  if (!*_alive || !_s.appResumed) return;
  const StatusToast toast = statusToastFor(result);
  _dismissStatusToast();
  _statusToast = XbCenterToast::show(this, QString::fromUtf8(toast.message),
                                     {.duration = kStatusToast,
                                      .icon = toast.icon,
                                      .screenCentered = false,
                                      .title = QString::fromUtf8(toast.title),
                                      .tone = toast.tone});
}

// ---- payment methods ----

QCoro::Task<void> OrderPaymentPage::_reloadMethods() {
  if (_runningMethods) return _runningMethods->future();
  async::Completer<void> done;
  _runningMethods = done;
  async::detach(_runReloadMethods(done, ++_flights));
  return done.future();
}

QCoro::Task<void> OrderPaymentPage::_runReloadMethods(async::Completer<void> done, int flight) {
  _methodsFlight = flight;
  const std::shared_ptr<bool> alive = _alive;
  auto finish = [this, alive, done, flight]() mutable {
    if (*alive && _runningMethods && _methodsFlight == flight) _runningMethods.reset();
    done.complete();
  };
  if (_offline()) {
    _s.methodsFailed = true;
    _s.methodsError = asException(*offlineFailure());
    _publish();
    finish();
    co_return;
  }
  if (isInteractionLocked() || statusOf(_s.order) != XbOrderStatus::pending) {
    finish();
    co_return;
  }
  const int version = _contextVersion;
  bool movedFocus = false;
  QWidget* reload = _view->reloadButton();
  QWidget* focused = QApplication::focusWidget();
  if (reload && focused && (focused == reload || reload->isAncestorOf(focused)) && _view->methodSection()) {
    _view->methodSection()->setFocus(Qt::OtherFocusReason);
    movedFocus = true;
  }
  _s.methodsLoading = true;
  _publish();
  bool succeeded = false;
  std::shared_ptr<XboardService> service = _currentService();
  try {
    if (!service) throw std::runtime_error("no panel service");
    auto reading = service->getPaymentMethods();
    const XbResult<List<PaymentMethodItem>> result = co_await std::move(reading);
    if (*alive && version == _contextVersion) {
      if (result.isSuccess()) {
        _s.methods = result.value();
        _s.methodsFailed = false;
        _s.methodsError = nullptr;
        _s.selectedMethodId = _s.methods.empty() ? std::nullopt : std::optional(_s.methods.front().id);
        succeeded = true;
      } else {
        _s.methodsFailed = true;
        _s.methodsError = asException(result.error());
      }
    }
  } catch (...) {
    if (*alive && version == _contextVersion) {
      _s.methodsFailed = true;
      _s.methodsError = std::current_exception();
    }
  }
  if (*alive && version == _contextVersion) {
    _s.methodsLoading = false;
    _publish();
    if (movedFocus) {
      // After the next frame, once the tiles or the button stand again.
      _afterFrame = _clock->startTimer(0ms, [this, succeeded] {
        QWidget* section = _view->methodSection();
        QWidget* focused = QApplication::focusWidget();
        if (!section || !focused || (focused != section && !section->isAncestorOf(focused))) return;
        QWidget* target = succeeded ? _view->firstMethodTile() : _view->reloadButton();
        if (target) target->setFocus(Qt::TabFocusReason);
      });
    }
  }
  finish();
}

void OrderPaymentPage::_selectMethod(const std::string& id) {
  if (isInteractionLocked()) return;
  const bool known = std::any_of(_s.methods.begin(), _s.methods.end(),
                                 [&](const PaymentMethodItem& method) { return method.id == id; });
  if (!known || _s.selectedMethodId == id) return;
  _s.selectedMethodId = id;
  _publish();
}

// ---- pay and cancel ----

QCoro::Task<void> OrderPaymentPage::_pay() {
  if (!canPay()) co_return;
  const int version = _contextVersion;
  const std::string method = *_s.selectedMethodId;
  auto running = _guard.runGuarded([this, version, method] { return _payGuarded(version, method); });
  co_await std::move(running);
}

QCoro::Task<void> OrderPaymentPage::_payGuarded(int version, std::string method) {
  const std::shared_ptr<bool> alive = _alive;
  _s.paying = true;
  _s.payAttempted = true;
  _publish();
  syncStatusPolling();
  const AtEnd clear{[this, alive, version] {
    if (*alive) _endFlag(&OrderPaymentPageState::paying, version);
  }};
  const std::shared_ptr<XboardService> service = _currentService();
  auto paying = service ? service->checkout(_props.tradeNo, method) : withoutService<CheckoutOutcomeUi>("checkout");
  const XbResult<CheckoutOutcomeUi> result = co_await std::move(paying);
  if (!*alive || version != _contextVersion) co_return;
  if (!result.isSuccess()) {
    auto telling = _writeFailed(result.failure().error, QStringLiteral("支付失败："));
    co_await std::move(telling);
  } else if (!isFinal(statusOf(_s.order))) {
    auto applying = applyCheckoutOutcome(result.value());
    co_await std::move(applying);
  }
}

QCoro::Task<void> OrderPaymentPage::_writeFailed(std::shared_ptr<const XbDomainError> error, QString prefix) {
  // An unconfirmed outcome says so itself, and the order is read again.
  const bool unconfirmed = error->kind() == XbErrorKind::unconfirmed;
  _showShortToast(unconfirmed ? QString::fromStdString(error->message())
                              : prefix + QString::fromStdString(error->userMessage("请稍后重试")));
  if (!unconfirmed) co_return;
  auto reading = readFresh();
  co_await std::move(reading);
}

QCoro::Task<void> OrderPaymentPage::applyCheckoutOutcome(CheckoutOutcomeUi outcome) {
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  if (const auto* failed = std::get_if<CheckoutFailed>(&outcome)) {
    _showShortToast(QStringLiteral("支付失败：") + QString::fromStdString(failed->message));
  } else if (std::holds_alternative<CheckoutPaid>(outcome)) {
    auto reading = readFresh();
    const std::optional<XbResult<OrderDetail>> result = co_await std::move(reading);
    if (*alive && result && version == _contextVersion) showStatusResult(*result);
  } else if (const auto* qr = std::get_if<CheckoutQrCode>(&outcome)) {
    auto showing = showQrDialog(QString::fromStdString(qr->code));
    co_await std::move(showing);
  } else if (const auto* redirect = std::get_if<CheckoutRedirect>(&outcome)) {
    auto opening = openPaymentUrl(QString::fromStdString(redirect->url));
    co_await std::move(opening);
  }
}

QCoro::Task<void> OrderPaymentPage::showQrDialog(QString code) {
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  _s.qrDialogShowing = true;
  std::exception_ptr thrown;
  try {
    auto showing = showXbDialog(this, [code] { return makeOrderQrDialog(code); }, xbBrandColor());
    co_await std::move(showing);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (*alive && version == _contextVersion) _s.qrDialogShowing = false;
  if (thrown && *alive) std::rethrow_exception(thrown);
  if (!*alive || version != _contextVersion) co_return;
  auto reading = readFresh();
  const std::optional<XbResult<OrderDetail>> result = co_await std::move(reading);
  if (*alive && result && version == _contextVersion) showStatusResult(*result);
}

QCoro::Task<void> OrderPaymentPage::openPaymentUrl(QString url) {
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  _s.launching = true;
  _s.resumedDuringLaunch = false;
  bool opened = false;
  // Only https (or plain http to a stand-in panel on this machine) leaves the application.
  if (mayOpenPaymentAddress(url)) {
    try {
      auto launching = _props.launch(QUrl(url.trimmed(), QUrl::StrictMode));
      const bool launched = co_await std::move(launching);
      opened = launched && *alive && version == _contextVersion;
    } catch (const std::exception&) {
      opened = false;
    } catch (...) {
      if (*alive && version == _contextVersion) _s.launching = false;
      throw;
    }
  }
  if (!*alive || version != _contextVersion) co_return;
  _s.launching = false;
  const bool resumedMeanwhile = std::exchange(_s.resumedDuringLaunch, false);
  if (opened) {
    ++_readVersion;
    _s.paymentPageOpened = true;
    _publish();
    if (!resumedMeanwhile) _showShortToast(QStringLiteral("已打开支付页面，完成后返回点「检查支付状态」"));
  } else {
    _showShortToast(QStringLiteral("无法打开支付页面"));
  }
  if (resumedMeanwhile && _s.appResumed) {
    auto checking = recheckAfterReturn();
    co_await std::move(checking);
  }
}

QCoro::Task<void> OrderPaymentPage::_cancel() {
  if (!canActOnOrder()) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  auto asking = showXbConfirmDialog(this, QStringLiteral("取消订单"), QStringLiteral("确定取消这笔订单吗？"),
                                    QStringLiteral("确定取消"),
                                    XbConfirmOptions{.cancelLabel = QStringLiteral("再想想"), .destructive = true});
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !*alive || version != _contextVersion || !canActOnOrder()) co_return;
  auto running = _guard.runGuarded([this, version] { return _cancelGuarded(version); });
  co_await std::move(running);
}

QCoro::Task<void> OrderPaymentPage::_cancelGuarded(int version) {
  const std::shared_ptr<bool> alive = _alive;
  _s.cancelling = true;
  _publish();
  const AtEnd clear{[this, alive, version] {
    if (*alive) _endFlag(&OrderPaymentPageState::cancelling, version);
  }};
  const std::shared_ptr<XboardService> service = _currentService();
  auto cancelling = service ? service->cancelOrder(_props.tradeNo) : withoutService<bool>("cancelOrder");
  const XbResult<bool> result = co_await std::move(cancelling);
  if (!*alive || version != _contextVersion) co_return;
  if (!result.isSuccess()) {
    auto telling = _writeFailed(result.failure().error, QStringLiteral("取消失败："));
    co_await std::move(telling);
  } else if (!result.value()) {
    _showShortToast(QStringLiteral("取消失败，请稍后重试"));
  } else {
    if (_s.order) _s.order->summary.status = XbOrderStatus::cancelled;
    _publish();
    syncStatusPolling();
    if (_s.order) showStatusResult(XbResult<OrderDetail>(XbSuccess<OrderDetail>{*_s.order}));
    auto reading = readFresh();
    co_await std::move(reading);
  }
}

// ---- predicates ----

bool OrderPaymentPage::isInteractionLocked() const {
  return _guard.submitting() || _s.loading || _s.methodsLoading || _offline();
}

bool OrderPaymentPage::canActOnOrder() const {
  return !isInteractionLocked() && !_s.offlineAtLastRead && !_s.paymentPageOpened && !_s.statusUnconfirmed &&
         statusOf(_s.order) == XbOrderStatus::pending;
}

bool OrderPaymentPage::canPay() const {
  if (!canActOnOrder() || _s.methodsFailed || !_s.selectedMethodId) return false;
  const std::string& selected = *_s.selectedMethodId;
  return std::any_of(_s.methods.begin(), _s.methods.end(), [&](const PaymentMethodItem& method) {
    const bool blank = std::all_of(method.id.begin(), method.id.end(), [](unsigned char c) { return std::isspace(c); });
    return !blank && method.id == selected;
  });
}

// ---- the application and the network ----

void OrderPaymentPage::_lifecycleChanged(XbAppLifecycle::State state) {
  _s.appResumed = state == XbAppLifecycle::State::resumed;
  if (!_s.appResumed) {
    _poll = {};
    _dismissStatusToast();
    return;
  }
  if (_offline()) return;
  if (!_routeCurrent() && !_s.qrDialogShowing) return;
  if (!_s.order || isFinal(_s.order->summary.status)) return;
  if (_s.launching) {
    _s.resumedDuringLaunch = true;
  } else if (!_guard.submitting() && !_s.manualCheckRunning) {
    async::detach(recheckAfterReturn());
  } else if (_s.qrDialogShowing) {
    async::detach(refreshOrder());
  }
  syncStatusPolling();
}

QCoro::Task<void> OrderPaymentPage::recheckAfterReturn() {
  if (_s.recheckRunning) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const int version = _contextVersion;
  _s.recheckRunning = true;
  _publish();
  {
    const AtEnd clear{[this, alive, version] {
      if (*alive) _endFlag(&OrderPaymentPageState::recheckRunning, version);
    }};
    if (!_s.paymentPageOpened && !_guard.submitting()) {
      auto reading = refreshOrder();
      co_await std::move(reading);
    } else {
      auto reading = readFresh();
      co_await std::move(reading);
    }
  }
  if (!*alive || version != _contextVersion || !_s.appResumed) co_return;
  if (_routeCovered()) co_return;
  if (statusOf(_s.order) == XbOrderStatus::pending && isTransient(_s.methodsError)) {
    auto reloading = _reloadMethods();
    co_await std::move(reloading);
  }
}

void OrderPaymentPage::_offlineChanged(bool offline) {
  if (!offline) return;
  _poll = {};
  if (_s.order && !isFinal(_s.order->summary.status) && noneOrTransient(_s.statusError)) {
    _s.statusUnconfirmed = true;
    _s.offlineAtLastRead = true;
    _s.statusError = asException(*offlineFailure());
    _publish();
  }
}

void OrderPaymentPage::_recovered() {
  const int version = _contextVersion;
  const std::shared_ptr<bool> alive = _alive;
  container::ProviderContainer* container = _props.container;
  std::function<bool()> current = [this, alive, version, container] {
    return *alive && version == _contextVersion && _s.appResumed &&
           container->read(authStateProvider) == AuthState::authenticated && !container->read(isOfflineProvider);
  };
  if (!current() || _guard.submitting()) return;
  async::detach(_recoveryReload(std::move(current)));
}

QCoro::Task<void> OrderPaymentPage::_recoveryReload(std::function<bool()> current) {
  const std::shared_ptr<bool> alive = _alive;
  // Whatever runs now ends first, however it ends.
  auto pending = [](std::optional<QCoro::Task<void>> load, std::optional<QCoro::Task<void>> methods,
                    std::optional<QCoro::Task<ReadRequest>> read) -> QCoro::Task<void> {
    if (load) {
      auto waiting = settled(std::move(*load));
      co_await std::move(waiting);
    }
    if (methods) {
      auto waiting = settled(std::move(*methods));
      co_await std::move(waiting);
    }
    if (read) {
      auto waiting = settled(std::move(*read));
      co_await std::move(waiting);
    }
  };
  std::optional<QCoro::Task<void>> load;
  std::optional<QCoro::Task<void>> methods;
  std::optional<QCoro::Task<ReadRequest>> read;
  if (_runningLoad) load.emplace(_runningLoad->future());
  if (_runningMethods) methods.emplace(_runningMethods->future());
  if (_runningRead) read.emplace(_runningRead->future());
  std::optional<QCoro::Task<void>> waiting;
  waiting.emplace(pending(std::move(load), std::move(methods), std::move(read)));
  auto running = runWhenPageVisible(
      this, current, std::move(waiting),
      [this, alive, current]() -> QCoro::Task<void> {
        if (isInteractionLocked()) co_return;
        if (isTransient(_s.loadError)) {
          auto loading = loadPage(true);
          co_await std::move(loading);
          co_return;
        }
        if (_s.statusError && !isTransientPanelError(_s.statusError)) co_return;
        const bool pending = statusOf(_s.order) == XbOrderStatus::pending;
        if (_s.offlineAtLastRead || isTransient(_s.statusError) || (isTransient(_s.methodsError) && pending)) {
          auto reading = refreshOrder();
          const std::optional<XbResult<OrderDetail>> result = co_await std::move(reading);
          if (!result || !result->isSuccess()) co_return;
        }
        if (!*alive || !current()) co_return;
        if (_routeCovered()) co_return;
        if (statusOf(_s.order) == XbOrderStatus::pending && isTransient(_s.methodsError)) {
          auto reloading = _reloadMethods();
          co_await std::move(reloading);
        }
        if (*alive && current()) syncStatusPolling();
      },
      *_lifecycle);
  co_await std::move(running);
}

}  // namespace korvel::xboard
