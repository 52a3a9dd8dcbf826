#include "korvel_app/xboard/pages/order_list_page.h"

#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <stdexcept>
#include <vector>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/status/loading.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/order_list_groups.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/pending_order_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

constexpr std::int64_t kPageSize = 100;
const QString kStaleNotice = QStringLiteral("订单未更新，显示上次记录");
// The last records' status: the notice and its link close together, the list further down.
constexpr int kStatusGap = 4;
constexpr int kStatusToList = 24;
const QString kRefreshingLabel = QStringLiteral("正在刷新订单");

// Every page of the order list, 100 a page; the service answers the later pages from the copy
// the forced first read made. None once `current` no longer holds after a wait.
QCoro::Task<List<OrderSummary>> fetchAllOrders(std::shared_ptr<XboardService> service, std::function<bool()> current) {
  if (!current()) co_return List<OrderSummary>{};
  // Not a panel failure: the page shows its own fallback text.
  if (!service) throw std::logic_error("the panel service is not ready");
  std::vector<OrderSummary> collected;
  for (std::int64_t page = 1;; ++page) {
    auto reading = service->getOrders(page == 1, page, kPageSize);
    const XbResult<XbPagedList<OrderSummary>> result = co_await std::move(reading);
    if (!current()) co_return List<OrderSummary>{};
    if (!result.isSuccess()) rethrowDomainError(result.error());
    const XbPagedList<OrderSummary>& answer = result.value();
    collected.insert(collected.end(), answer.items.begin(), answer.items.end());
    if (std::int64_t(collected.size()) >= answer.total) co_return List<OrderSummary>(std::move(collected));
    if (answer.items.empty() || answer.page != page) throw std::logic_error("订单列表未加载完整");
  }
}

void clearBackground(QWidget* widget) {
  widget->setAutoFillBackground(false);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::transparent);
  palette.setColor(QPalette::Base, Qt::transparent);
  widget->setPalette(palette);
}

// A line of muted text in the middle of the room it is given.
QWidget* centredText(const QString& text) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  column->addWidget(new XbLabel(text, {.size = 14, .weight = 500, .ink = XbInk::textSecondary,
                                       .alignment = Qt::AlignHCenter}));
  column->addStretch(1);
  box->setAccessibleName(text);
  return box;
}

// The asynchronous view inside the scrolling column: as tall as its data when they need more
// room than the viewport, else the room it is given.
class AsyncSlot : public QWidget {
 public:
  explicit AsyncSlot(XbAsyncView::Props props) {
    _view = new XbAsyncView(std::move(props), this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  XbAsyncView* view() const { return _view; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    QWidget* content = _view->content();
    if (_view->state() != XbAsyncView::State::data || !content || !content->hasHeightForWidth()) return 0;
    return content->heightForWidth(width);
  }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _view->setGeometry(rect()); }

 private:
  XbAsyncView* _view;
};

// Clears the opening mark however the opening ends.
struct OpeningMark {
  QPointer<detail::OrderListPageState> list;
  bool* mark;
  ~OpeningMark() {
    if (list) *mark = false;
  }
};

}  // namespace

namespace detail {

OrderListPageState::OrderListPageState(container::ProviderContainer& container, std::shared_ptr<XboardService> service,
                               int revision, OrderPaymentPageFactory paymentPage, QWidget* parent)
    : QWidget(parent),
      _container(&container),
      _service(std::move(service)),
      _revision(revision),
      _paymentPage(std::move(paymentPage)) {
  setObjectName(QStringLiteral("order-list"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  _scroll = makeXbScrollArea(body);
  _pull = new XbPullToRefresh(_scroll, [this] { return reload(); }, this, {.displacement = 40, .strokeWidth = 2.5});
  layout->addWidget(_pull);
  _recovery = std::make_unique<XbPanelRecoverySource>(container);
  // The read starts before the first build, which finds it running.
  _ordersFuture = _loadOrders();
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

OrderListPageState::~OrderListPageState() { *_alive = false; }

void OrderListPageState::retire() {
  _retired = true;
  _recoveryListen = {};
}

bool OrderListPageState::_isCurrent() const {
  if (_retired) return false;
  if (_container->read(authStateProvider) != AuthState::authenticated) return false;
  if (xbSessionRevision(*_container) != _revision) return false;
  return xbServiceOrNull(*_container) == _service;
}

std::shared_ptr<OrderListPageState::Read> OrderListPageState::_loadOrders() {
  auto read = std::make_shared<Read>();
  // Runs at once up to its first wait: the loading mark is set, and an offline read has failed.
  async::detach(_runLoad(read));
  return read;
}

QCoro::Task<void> OrderListPageState::_runLoad(std::shared_ptr<Read> read) {
  QPointer<OrderListPageState> self(this);
  _loading = true;
  std::exception_ptr failure;
  List<OrderSummary> orders;
  try {
    if (_container->read(isOfflineProvider))
      throw xbOfflineError();
    auto fetching = fetchAllOrders(_service, [self] { return self && self->_isCurrent(); });
    orders = co_await std::move(fetching);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    if (_isCurrent()) {
      if (failure) {
        _lastError = failure;
        if (!isTransientPanelError(failure)) _lastOrders.reset();
      } else {
        _lastOrders = orders;
        _lastError = nullptr;
      }
    }
    _loading = false;
    _scheduleRefresh();
  }
  read->finished = true;
  read->error = failure;
  if (failure) {
    read->done.completeError(failure);
  } else {
    read->orders = std::move(orders);
    read->done.complete();
  }
}

QCoro::Task<void> OrderListPageState::reload() {
  if (!_isCurrent()) co_return;
  QPointer<OrderListPageState> self(this);
  if (_loading) {
    // A read runs: this one joins it.
    const std::shared_ptr<Read> running = _ordersFuture;
    try {
      co_await running->done.future();
    } catch (...) {
    }
    co_return;
  }
  const std::shared_ptr<Read> read = _loadOrders();
  _refreshing = true;
  _ordersFuture = read;
  _scheduleRefresh();
  try {
    co_await read->done.future();
  } catch (...) {
    // The view shows the failure.
  }
  if (!self || self->_ordersFuture != read) co_return;
  self->_refreshing = false;
  self->_scheduleRefresh();
}

QCoro::Task<void> OrderListPageState::_openOrder(OrderSummary order) {
  if (!_isCurrent() || _opening || order.isUnverified()) co_return;
  QPointer<OrderListPageState> self(this);
  _opening = true;
  const OpeningMark mark{self, &_opening};
  QWidget* page = _paymentPage ? _paymentPage(order.tradeNo) : nullptr;
  if (page) {
    auto pushing = pushXbPage(this, page, xbBrandColor());
    co_await std::move(pushing);
  }
  if (!self || !self->_isCurrent()) co_return;
  // The payment page may have settled or cancelled the order.
  self->_container->invalidate(pendingOrderProvider);
  auto reloading = self->reload();
  co_await std::move(reloading);
}

QString OrderListPageState::notice() const {
  if (_shown.view != View::lastRecords) return QString();
  return _shown.refreshing ? kRefreshingLabel : kStaleNotice;
}

void OrderListPageState::_scheduleRefresh() {
  _refreshTurn.request();
}

void OrderListPageState::_refresh() {
  Shown shown;
  shown.offline = _watcher->watch(isOfflineProvider);
  shown.refreshing = _refreshing;
  shown.read = _ordersFuture;
  shown.finished = _ordersFuture->finished;
  shown.error = _ordersFuture->error;
  if (_lastOrders && (shown.offline || _lastError || _refreshing)) {
    shown.view = View::lastRecords;
    shown.orders = _lastOrders;
  } else {
    shown.view = View::read;
    shown.orders = _ordersFuture->orders;
  }
  if (_built && shown == _shown) return;
  _build(shown);
}

void OrderListPageState::_build(const Shown& shown) {
  const bool reuse = _built && _async && _shown.view == View::read && shown.view == View::read;
  _shown = shown;
  _built = true;
  _groups = nullptr;
  _emptyText.clear();
  XbAsyncView::Props props;
  if (shown.view == View::read) {
    props = {.loading = !shown.finished && !shown.refreshing,
             .retrying = shown.refreshing,
             .error = shown.finished ? shown.error : nullptr,
             .onRetry = [this] { async::detach(reload()); },
             .builder = [this, orders = shown.orders.value_or(List<OrderSummary>{})] { return _buildGroups(orders); },
             .retryingText = QStringLiteral("正在刷新服务，请稍候…"),
             .errorText = QStringLiteral("加载订单失败"),
             .skeletonKind = XbSkeletonKind::list};
  }
  if (reuse) {
    _async->setProps(std::move(props));
    _async->parentWidget()->updateGeometry();
    return;
  }
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int scrolled = bar->value();
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _requery = nullptr;
  _async = nullptr;
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  if (shown.view == View::lastRecords) {
    rows->setContentsMargins(16, 12, 16, 24);
    rows->setSpacing(0);
    if (shown.refreshing) {
      auto* progress = new brisel::LinearProgressIndicator();
      progress->setAccessibleName(kRefreshingLabel);
      progress->setObjectName(QStringLiteral("order-refresh-progress"));
      rows->addWidget(progress);
    } else {
      auto* notice = new XbLabel(kStaleNotice, {.size = 13, .ink = XbInk::textSecondary});
      notice->setContentsMargins(int(XbCard::shadowRoom().left()), 0, 0, 0);
      rows->addWidget(notice);
    }
    if (!shown.offline && !shown.refreshing) {
      auto* button = new brisel::TextButton(QStringLiteral("重新查询订单"));
      button->setOnPressed([this] { async::detach(reload()); });
      // The brand as text on the page, kept readable.
      auto look = std::make_shared<brisel::ScopeWatcher*>(nullptr);
      *look = new brisel::ScopeWatcher(button, [button, look] {
        brisel::ScopeWatcher& w = **look;
        // Its label in line with the cards' boxes below.
        button->setStyle(brisel::buttonStyleFrom(
            {.foregroundColor = orderListReadableInk(brisel::Theme::colorSchemeOf(w).primary, XbTokens::of(w).background),
             .padding = QMarginsF(XbCard::shadowRoom().left(), 0, 12, 0)}));
      });
      (*look)->refreshNow();
      button->setObjectName(QStringLiteral("order-requery"));
      _requery = button;
      // The way to query again belongs to the notice above it.
      rows->addSpacing(kStatusGap);
      rows->addWidget(button, 0, Qt::AlignLeft);
    }
    // The list stands apart from the status above it, as the sections of a page do.
    rows->addSpacing(kStatusToList);
    if (shown.orders->empty()) {
      _emptyText = QStringLiteral("上次未查询到订单");
      rows->addWidget(centredText(_emptyText), 1);
    } else {
      _groups = new OrderGroups(*shown.orders, [this](const OrderSummary& order) { async::detach(_openOrder(order)); });
      rows->addWidget(_groups);
      rows->addStretch(1);
    }
  } else {
    rows->setContentsMargins(0, 0, 0, 0);
    auto* slot = new AsyncSlot(std::move(props));
    _async = slot->view();
    rows->addWidget(slot, 1);
  }
  _scroll->setWidget(column);
  clearBackground(column);
  bar->setValue(scrolled);
}

QWidget* OrderListPageState::_buildGroups(const List<OrderSummary>& orders) {
  if (orders.empty()) {
    // Inside the pull-to-refresh's scrolling column, so an empty list can be pulled too.
    _emptyText = QStringLiteral("暂无订单记录");
    return centredText(_emptyText);
  }
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 12, 16, 24);
  _groups = new OrderGroups(orders, [this](const OrderSummary& order) { async::detach(_openOrder(order)); });
  column->addWidget(_groups);
  column->addStretch(1);
  return box;
}

void OrderListPageState::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _listenForRecovery();
}

void OrderListPageState::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _listenForRecovery();
}

void OrderListPageState::_listenForRecovery() {
  if (_retired) return;
  // The listener keeps whether the page was on screen when it was made.
  _recoveryListen = listenNetworkReadRecovery(this, *_recovery, [this] { _recovered(); });
}

void OrderListPageState::_recovered() {
  QPointer<OrderListPageState> self(this);
  std::optional<QCoro::Task<void>> pending;
  if (_loading && !_refreshing) {
    // The page's first read: its end decides whether a re-read is wanted.
    pending.emplace([](std::shared_ptr<Read> read) -> QCoro::Task<void> {
      co_await read->done.future();
    }(_ordersFuture));
  }
  async::detach(runWhenPageVisible(
      this, [self] { return self && self->_isCurrent(); }, std::move(pending), [self]() -> QCoro::Task<void> {
        if (!self || self->_loading || !isTransientPanelError(self->_lastError)) co_return;
        auto reloading = self->reload();
        co_await std::move(reloading);
      }));
}

}  // namespace detail

OrderListPage::OrderListPage(container::ProviderContainer& container, Props props, QWidget* parent)
    : QWidget(parent), _container(&container), _props(std::move(props)) {
  setObjectName(QStringLiteral("order-list-page"));
  _host = new QWidget;
  auto* layout = new QVBoxLayout(_host);
  layout->setContentsMargins(0, 0, 0, 0);
  _scaffold = new XbBrandScaffold({.title = QStringLiteral("我的订单"), .body = _host, .maxWidth = kMaxWidth}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  _watcher->refreshNow();
}

OrderListPage::~OrderListPage() = default;

void OrderListPage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void OrderListPage::_refresh() {
  const AuthState auth = _watcher->watch(authStateProvider);
  std::shared_ptr<XboardService> service;
  try {
    service = _watcher->watch(xboardServiceProvider);
  } catch (...) {
    // No service yet: the list made now has none either and fails its read.
  }
  const int revision = xbSessionRevision(*_container);
  const auto drop = [](QWidget* widget) {
    widget->hide();
    widget->deleteLater();
  };
  if (auth != AuthState::authenticated) {
    if (_list) {
      _list->retire();
      drop(_list);
      _list = nullptr;
    }
    if (!_signedOut) {
      _signedOut = centredText(QStringLiteral("请先登录后查看订单"));
      _host->layout()->addWidget(_signedOut);
    }
    return;
  }
  if (_signedOut) {
    drop(_signedOut);
    _signedOut = nullptr;
  }
  if (_list && _list->service() == service && _list->revision() == revision) return;
  if (_list) {
    // Another sign-in or service: a fresh list, and the old one's late results go nowhere.
    _list->retire();
    drop(_list);
  }
  _list = new detail::OrderListPageState(*_container, std::move(service), revision, _props.paymentPage);
  _host->layout()->addWidget(_list);
}

}  // namespace korvel::xboard
