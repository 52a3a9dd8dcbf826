#pragma once

// The checkout page of one plan: its description, the billing period (or
// renewal length), an optional coupon checked against the panel, and the order
// submission that ends on the new order's payment page. The page belongs to the
// sign-in that stood when it opened: once that sign-in or its panel service is
// gone, it only says so and lets the user go back. Every answer that arrives
// for an older coupon check, another period or a page that moved on is dropped.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "korvel_app/xboard/pages/plan_detail_parts.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/container/widget_watcher.h"
#include "platform/base/subscription.h"
#include "platform/records/datetime.h"

class QBoxLayout;
class QScrollArea;

namespace brisel {
class ScopeWatcher;
class TextField;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XboardService;
class XbBrandScaffold;
class XbGradientAction;
class XbLabel;
class XbRecoverySource;
class XbSelectableOption;
struct XbOrderPage;

class PlanDetailPage final : public QWidget {
 public:
  static constexpr double kWideFrom = 840;
  static constexpr double kWideMaxWidth = 1000;
  static constexpr int kColumnGap = 18;
  static constexpr int kCouponMaxLength = 64;

  struct Props {
    container::ProviderContainer* container = nullptr;
    PlanItem plan;
    // The plan is the user's current one: the purchase extends it.
    bool isRenewal = false;
    // The period picked in the shop; preselected while it is offered.
    models::XbPlanPeriod period = models::XbPlanPeriod::monthly;
    // The current plan as the shop saw it.
    std::optional<std::int64_t> currentPlanId;
    // Make the pages that replace this one: the new order's payment page, and
    // the order list when the order's outcome stays unconfirmed.
    std::function<QWidget*(const std::string& tradeNo)> paymentPage;
    std::function<QWidget*()> orderListPage;
    // Default: the container's count of network recoveries.
    XbRecoverySource* recovery = nullptr;
    // Default: the system time.
    std::function<DateTime()> now;
  };
  // What the page body shows.
  enum class Body { checkout, sessionChanged, periodGone };

  explicit PlanDetailPage(Props props, QWidget* parent = nullptr);
  ~PlanDetailPage() override;

  // The page opened again for a request: another plan, period or current plan
  // picks the period anew and drops the coupon; the same request changes
  // nothing.
  void setRequest(PlanItem plan, bool isRenewal, models::XbPlanPeriod period,
                  std::optional<std::int64_t> currentPlanId);

  Body body() const;
  bool isWide() const { return _wide; }
  XbBrandScaffold* scaffold() const { return _scaffold; }
  const std::optional<PricePlan>& selected() const { return _selected; }
  const std::vector<PricePlan>& offeredPrices() const { return _offered; }
  const std::optional<CouponInfo>& appliedCoupon() const { return _appliedCoupon; }
  const std::optional<QString>& couponMessage() const { return _couponMessage; }
  bool checkingCoupon() const { return _checkingCoupon; }
  bool submitting() const { return _submitting; }
  const QString& submitStage() const { return _submitStage; }
  std::int64_t priceCents() const;
  std::int64_t discountCents() const;
  std::int64_t payableCents() const;

  // The parts a user reaches, for tests and the screens entry.
  const std::vector<XbSelectableOption*>& periodOptions() const { return _options; }
  brisel::TextField* couponField() const { return _couponField; }
  detail::CouponInputSurface* couponSurface() const { return _couponSurface; }
  detail::PlanPageButton* checkButton() const { return _checkButton; }
  // "取消" of the applied-coupon line.
  detail::PlanPageButton* clearButton() const { return _clearButton; }
  detail::PlanPageButton* backButton() const { return _backButton; }
  XbGradientAction* submitButton() const { return _submit; }
  // The two columns of the wide layout (hidden in the narrow one), or null
  // before the first.
  QWidget* leftColumn() const { return _leftHost; }
  QWidget* rightColumn() const { return _rightHost; }
  // The centred line of the changed-session and unavailable-period bodies.
  QString notice() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- session and state ----
  bool _ownerCurrent() const;
  std::shared_ptr<XboardService> _serviceNow() const;
  int _revisionNow() const;
  bool _offline() const;
  DateTime _now() const;
  std::optional<PricePlan> _preselection() const;
  void _invalidateCoupon();
  void _onCouponTextChanged(const QString& text);
  void _clearCoupon();
  void _choosePeriod(const PricePlan& price);
  void _recovered();

  // ---- coupon check and submission ----
  QCoro::Task<void> _checkCoupon();
  QCoro::Task<void> _submitOrder();
  QCoro::Task<bool> _confirmPlanChange(XbDomainSubscription subscription, bool samePlan);
  void _toast(const QString& text);

  // ---- screen ----
  void _build();
  void _buildPeriods();
  void _placeBlocks();
  void _update();
  void _scheduleUpdate();

  Props _props;
  std::vector<PricePlan> _offered;

  std::optional<PricePlan> _selected;
  int _couponGeneration = 0;
  QString _lastCouponText;
  std::optional<CouponInfo> _appliedCoupon;
  std::optional<QString> _couponMessage;
  std::exception_ptr _couponError;
  bool _checkingCoupon = false;
  bool _submitting = false;
  QString _submitStage;
  std::shared_ptr<XboardService> _owner;
  int _ownerRevision = 0;

  std::unique_ptr<XbRecoverySource> _ownRecovery;
  Subscription _recoveryListen;
  container::WidgetWatcher* _watcher = nullptr;
  XbOncePerTurn _updateTurn{this, [this] { _update(); }};
  bool _wide = false;
  bool _placedWide = false;
  bool _placed = false;

  XbBrandScaffold* _scaffold = nullptr;
  QWidget* _noticeBox = nullptr;
  XbLabel* _noticeLabel = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _column = nullptr;
  QWidget* _leftHost = nullptr;
  QWidget* _rightHost = nullptr;
  brisel::ScopeWatcher* _look = nullptr;
  brisel::Color _badgeColor{0xFF000000};
  QWidget* _planCard = nullptr;
  QWidget* _periodSection = nullptr;
  QWidget* _periodGrid = nullptr;
  XbLabel* _periodTitle = nullptr;
  QWidget* _actionBar = nullptr;
  QWidget* _couponSection = nullptr;
  std::vector<XbSelectableOption*> _options;
  std::vector<detail::PeriodOptionContent*> _optionContents;
  brisel::TextField* _couponField = nullptr;
  detail::CouponInputSurface* _couponSurface = nullptr;
  detail::PlanPageButton* _checkButton = nullptr;
  QWidget* _appliedLine = nullptr;
  detail::PlanPageButton* _clearButton = nullptr;
  XbLabel* _messageLabel = nullptr;
  detail::PlanPageButton* _backButton = nullptr;
  XbGradientAction* _submit = nullptr;

  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
