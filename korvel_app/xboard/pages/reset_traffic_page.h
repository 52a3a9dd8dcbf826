#pragma once

// "流量重置包购买须知": the dialog in which a signed-in user whose traffic is
// mostly used buys the plan's traffic reset. It belongs to the sign-in and the
// panel service object it was opened with; once either changes it turns inert
// and drops every late answer. A created order closes it with the order's
// payment page as its result, an unconfirmed one with the order list.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"
#include "platform/records/datetime.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbAppLifecycle;
class XbDomainError;
class XbGradientAction;
class XbLabel;
class XbPurchaseActions;
class XbRecoverySource;
class XboardService;

namespace detail {
class ResetTrafficRows;
class ResetTrafficShare;
}  // namespace detail

// What the page knows now.
struct ResetTrafficPageState {
  std::optional<PlanItem> planItem;
  std::optional<std::int64_t> resetPriceCents;
  std::shared_ptr<const XbDomainError> priceError;
  std::optional<XbDomainSubscription> lastSubscription;
  bool priceLoading = true;
  bool priceRetrying = false;
  bool submitting = false;
  int priceRequestSeq = 0;
  bool closing = false;
};

class ResetTrafficPage final : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    std::int64_t planId = 0;
    std::optional<std::string> planName;
    // The subscription that qualified for the dialog.
    XbDomainSubscription subscription;
    // Whether a subscription still qualifies.
    std::function<bool(const XbDomainSubscription&)> eligible;
    std::shared_ptr<XboardService> service;
    // The sign-in's session revision at opening.
    int revision = 0;
    // The pages the dialog may close with.
    std::function<QWidget*(const std::string& tradeNo)> paymentPage;
    std::function<QWidget*()> orderListPage;
    // Default: the container's count of network recoveries.
    XbRecoverySource* recovery = nullptr;
    // Default: the application's.
    XbAppLifecycle* lifecycle = nullptr;
    // Default: the current local time.
    std::function<DateTime()> now;
  };

  // The rows of the tinted box, top to bottom.
  enum class Row { expiry, nextReset, price };

  explicit ResetTrafficPage(Props props, QWidget* parent = nullptr);
  ~ResetTrafficPage() override;

  const ResetTrafficPageState& pageState() const { return _s; }
  const Props& props() const { return _props; }

  // The used share as shown: 100 from the total on, else tenths of a percent
  // truncated; one decimal.
  static QString usedShareText(std::int64_t usedBytes, std::int64_t totalBytes);

  // What the page shows, for tests and the screens entry.
  QString usedText() const;
  QString messageText() const;
  QString statusText() const;
  QString expiredText() const;
  QString noteText() const;
  bool showsRows() const;
  bool showsProgress() const;
  QString rowValue(Row row) const;
  QString rowDetail(Row row) const;
  XbGradientAction* confirmButton() const;
  QWidget* cancelButton() const;
  // "重试", while shown.
  QWidget* retryButton() const;
  bool isRequestCurrent() const { return _isRequestCurrent(); }

  // The price read; with `retry`, nothing while one runs.
  void loadResetPrice(bool retry = false);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool _isRequestCurrent() const;
  bool _offline() const;
  DateTime _now() const;
  std::optional<XbDomainSubscription> _matchingSubscription() const;
  bool _profileLoading() const;
  QCoro::Task<void> _readPrice(int seq, std::int64_t planId, async::Completer<void> done);
  QCoro::Task<void> _submitReset(XbDomainSubscription shown);
  void _retry();
  void _recovered();
  void _close();
  void _closeWith(QWidget* page);
  void _toast(const QString& text);
  void _refresh();
  void _update();

  Props _props;
  ResetTrafficPageState _s;
  std::shared_ptr<XboardService> _ownerService;
  int _ownerRevision = 0;
  std::optional<async::Completer<void>> _priceLoad;
  std::optional<XbDomainSubscription> _shown;
  std::unique_ptr<XbRecoverySource> _ownRecovery;
  XbAppLifecycle* _lifecycle = nullptr;
  Subscription _recoveryListen;

  container::WidgetWatcher* _watcher = nullptr;
  QWidget* _body = nullptr;
  QWidget* _usedBox = nullptr;
  detail::ResetTrafficShare* _used = nullptr;
  XbLabel* _message = nullptr;
  detail::ResetTrafficRows* _rows = nullptr;
  QWidget* _progress = nullptr;
  XbLabel* _status = nullptr;
  XbLabel* _expired = nullptr;
  QWidget* _noteBox = nullptr;
  XbLabel* _note = nullptr;
  QWidget* _retryButton = nullptr;
  XbPurchaseActions* _actions = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
