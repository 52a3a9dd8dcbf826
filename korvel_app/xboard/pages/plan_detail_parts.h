#pragma once

// The money and look rules of the plan detail page: which periods a plan
// offers, the saving of a period against the monthly price, what an applied
// coupon takes off, which coupon answers are usable, the stage texts of the
// submit button and the accent kept readable on its background.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/confirmed_order_records.h"
#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "platform/records/datetime.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

struct XbTokens;

// `wanted` when it reaches a contrast of 4.6 on `background`; else moved 14 %
// toward `fallback` at a time, up to 16 times, and the fallback itself after
// that.
brisel::Color contrastOn(brisel::Color wanted, brisel::Color background, brisel::Color fallback);

namespace detail {

// The periods a plan can be bought for: whole cents above 0, not the traffic
// reset package, in the periods' order.
std::vector<PricePlan> eligiblePlanPrices(const PlanItem& plan);
// The cents of the plan's first monthly price, when it converts.
std::optional<std::int64_t> planMonthlyCents(const PlanItem& plan);
// The saving of a period against `monthlyCents` per month, in whole percent;
// none for a one-month, one-time or reset period, without a monthly reference
// above 0, or when not above 0.
std::optional<int> planSavingPercent(std::optional<std::int64_t> monthlyCents, models::XbPlanPeriod period,
                                     std::int64_t priceCents);
// What an applied coupon takes off `priceCents`: 0 … the price.
std::int64_t couponDiscountCents(const std::optional<CouponInfo>& coupon, std::int64_t priceCents);
// Whether a coupon check's answer can be applied at `now`.
bool couponUsable(const std::optional<CouponInfo>& coupon, DateTime now);
// The submit button's text while the order flow is at `stage`.
QString submitStageText(ConfirmedOrderStage stage);

// What a period option shows: the label over the price, in the accent while
// selected.
class PeriodOptionContent : public QWidget {
 public:
  struct Props {
    QString label;
    QString price;
    bool wide = false;
  };
  explicit PeriodOptionContent(Props props, QWidget* parent = nullptr);
  void setSelected(bool selected);
  const Props& props() const { return _props; }
  // The label's and the price's colour now.
  brisel::Color labelColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _scale() const;
  double _priceLine() const;
  Props _props;
  bool _selected = false;
  brisel::ScopeWatcher* _watcher;
};

// The coupon field's frame: at least 44 high, outlined 2 wide while focused and
// 1 otherwise, in the error colour while a message shows, the primary while
// focused, else the border token.
class CouponInputSurface : public QWidget {
 public:
  explicit CouponInputSurface(QWidget* field, QWidget* parent = nullptr);
  void setError(bool error);
  void setFocused(bool focused);
  bool focused() const { return _focused; }
  double outlineWidth() const { return _focused ? 2 : 1; }
  brisel::Color outlineColor() const;
  // 44, or 1.45 × the scaled 14-point line + 18 when that is taller.
  int minimumBoxHeight() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _field;
  bool _error = false;
  bool _focused = false;
  brisel::ScopeWatcher* _watcher;
};

// A plain text button of the page: its label on a neutral fill (none when
// `flat`), dimmed and inert while disabled.
class PlanPageButton : public QWidget {
 public:
  struct Props {
    QString label;
    std::function<void()> onPressed;
    double height = 46;
    double fontSize = 14;
    bool flat = false;
    // Ink: the accent made readable, else the primary text.
    bool accent = false;
    // At least twice the scaled 14-point size plus 32, and as wide as the
    // widest label it takes, so that it keeps its width when its label changes.
    bool scaledMinWidth = false;
    QString widestLabel;
  };
  explicit PlanPageButton(Props props, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  const QString& label() const { return _props.label; }
  void setActionEnabled(bool enabled);
  bool actionEnabled() const { return _enabled; }
  brisel::Color inkColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Props _props;
  bool _enabled = true;
  bool _pressed = false;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

}  // namespace korvel::xboard
