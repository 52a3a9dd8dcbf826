#pragma once

// "我的订单": every order of the signed-in account, grouped into orders to pay, orders whose data
// are incomplete and the history. A confirmed order opens its payment page. The last list read
// in full stays on screen offline and through transient failures, and is read again when the
// network comes back.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/order_summary.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/container/widget_watcher.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"
#include "platform/records/record.h"

class QScrollArea;

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XboardService;
class XbAsyncView;
class XbBrandScaffold;
class XbPanelRecoverySource;
class XbPullToRefresh;

// Makes the payment page of the order with this trade number; the list pushes it and waits
// until it closes.
using OrderPaymentPageFactory = std::function<QWidget*(const std::string& tradeNo)>;

namespace detail {

class OrderGroups;

// The list of one panel service object and one sign-in: its reads, its last list and what it
// shows. Results that arrive for another sign-in or service are dropped.
class OrderListPageState : public QWidget {
 public:
  // What the list shows: the last list with its notice, or the read's own state.
  enum class View { lastRecords, read };

  OrderListPageState(container::ProviderContainer& container, std::shared_ptr<XboardService> service, int revision,
                 OrderPaymentPageFactory paymentPage, QWidget* parent = nullptr);
  ~OrderListPageState() override;

  const std::shared_ptr<XboardService>& service() const { return _service; }
  int revision() const { return _revision; }
  // The list is no longer the page's: its late results go nowhere.
  void retire();

  View view() const { return _shown.view; }
  bool isLoading() const { return _loading; }
  bool isRefreshing() const { return _refreshing; }
  bool isOpening() const { return _opening; }
  bool hasRead() const { return _ordersFuture != nullptr; }
  const std::optional<List<OrderSummary>>& lastOrders() const { return _lastOrders; }
  const std::exception_ptr& lastError() const { return _lastError; }
  // "订单未更新，显示上次记录", "正在刷新订单" (the bar's label), or empty.
  QString notice() const;
  // "重新查询订单", while shown.
  QWidget* requeryButton() const { return _requery; }
  XbAsyncView* asyncView() const { return _async; }
  // The groups shown (in either view), or null.
  OrderGroups* groups() const { return _groups; }
  // The centred line of an empty list ("暂无订单记录", "上次未查询到订单"), or empty.
  QString emptyText() const { return _emptyText; }
  QScrollArea* scrollArea() const { return _scroll; }
  XbPullToRefresh* pullToRefresh() const { return _pull; }

  // The pull-to-refresh, retry and "重新查询订单" action: starts a read or joins the one running.
  QCoro::Task<void> reload();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Read {
    async::Completer<void> done;
    bool finished = false;
    std::exception_ptr error;
    std::optional<List<OrderSummary>> orders;
  };
  struct Shown {
    View view = View::read;
    bool offline = false;
    bool refreshing = false;
    std::shared_ptr<Read> read;
    bool finished = false;
    std::exception_ptr error;
    std::optional<List<OrderSummary>> orders;
    bool operator==(const Shown&) const = default;
  };

  bool _isCurrent() const;
  std::shared_ptr<Read> _loadOrders();
  QCoro::Task<void> _runLoad(std::shared_ptr<Read> read);
  QCoro::Task<void> _openOrder(OrderSummary order);
  void _scheduleRefresh();
  void _refresh();
  void _build(const Shown& shown);
  QWidget* _buildGroups(const List<OrderSummary>& orders);
  void _listenForRecovery();
  void _recovered();

  container::ProviderContainer* _container;
  std::shared_ptr<XboardService> _service;
  int _revision;
  OrderPaymentPageFactory _paymentPage;
  bool _retired = false;

  std::shared_ptr<Read> _ordersFuture;
  bool _refreshing = false;
  bool _opening = false;
  std::optional<List<OrderSummary>> _lastOrders;
  std::exception_ptr _lastError;
  bool _loading = false;

  container::WidgetWatcher* _watcher;
  std::unique_ptr<XbPanelRecoverySource> _recovery;
  Subscription _recoveryListen;
  XbOncePerTurn _refreshTurn{this, [this] { _watcher->refreshNow(); }};
  bool _built = false;
  Shown _shown;

  XbPullToRefresh* _pull = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _requery = nullptr;
  XbAsyncView* _async = nullptr;
  OrderGroups* _groups = nullptr;
  QString _emptyText;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace detail

// The page: signed out, "请先登录后查看订单"; signed in, the list of the current service object
// and sign-in, made afresh whenever either changes.
class OrderListPage : public QWidget {
 public:
  struct Props {
    OrderPaymentPageFactory paymentPage;
  };
  static constexpr double kMaxWidth = 1000;

  OrderListPage(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~OrderListPage() override;

  // The list shown, or null while signed out.
  detail::OrderListPageState* list() const { return _list; }
  XbBrandScaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _watcher;
  XbBrandScaffold* _scaffold;
  QWidget* _host;
  QWidget* _signedOut = nullptr;
  QPointer<detail::OrderListPageState> _list;
};

}  // namespace korvel::xboard
