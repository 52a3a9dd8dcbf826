#pragma once

// One purchasable plan of the shop as a card: its name, the periods it is sold for as chips, the
// chosen period's price, the purchase button and the plan's details; and the grey card shown in
// its place while the catalog loads. A card keeps no state: the shop tab owns the choice.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/widgets/xb_notices.h"

namespace korvel::xboard {

class XbCard;

namespace detail {

// The text and accent colour of a period's chip.
brisel::Color planPeriodTone(models::XbPlanPeriod period, bool dark);
// "¥19.90" for 1990 cents.
QString planPriceText(std::int64_t cents);
// What follows the price: "一次性" for a one-time price, else "/ 月", "/ 季" and so on.
QString planPeriodSuffix(models::XbPlanPeriod period);
// "当前套餐不可续费" when blocked, else "续费" or "购买" and the plan's name.
QString planPurchaseLabel(const QString& planName, bool current, bool renewalBlocked);

// A (cents, period) of an offer.
using PlanOption = std::pair<std::int64_t, models::XbPlanPeriod>;

class PlanTitle;
class PeriodChip;
class PurchaseButton;
class PriceLine;

// A card frame filling the widget; its height follows its width.
class FramedCard : public QWidget {
 public:
  XbCard* frame() const { return _frame; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  explicit FramedCard(QWidget* parent) : QWidget(parent) {}
  void resizeEvent(QResizeEvent* event) override;
  // The content, made with this as its parent, in the frame of a plan card.
  void frameContent(QWidget* content);

 private:
  XbCard* _frame = nullptr;
};

class PlanCard : public FramedCard {
 public:
  struct Props {
    PlanOffer offer;
    PlanOption selected;
    bool current = false;
    bool renewalBlocked = false;
    std::function<void(models::XbPlanPeriod)> onPeriodSelected;
    // None: the button is off.
    std::function<void()> onPurchase;
    // Where the details' links lead.
    std::optional<QString> apiBase;
    UrlLauncher launch;
  };
  explicit PlanCard(Props props, QWidget* parent = nullptr);

  std::int64_t planId() const { return _props.offer.plan.id; }
  // Takes the focus the shop gives it when a shop intent names this plan (it then shows tinted).
  QWidget* title() const;
  std::vector<PeriodChip*> chips() const { return _chips; }
  QWidget* chip(models::XbPlanPeriod period) const;
  QWidget* purchaseButton() const;
  QString priceText() const;
  QString purchaseLabel() const;
  bool purchaseEnabled() const;
  bool titleHighlighted() const;

 private:
  Props _props;
  PlanTitle* _title;
  std::vector<PeriodChip*> _chips;
  PriceLine* _price;
  PurchaseButton* _button;
};

// The loading placeholder in the frame of a plan card: grey bars where the title, the chips, the
// price, the button and the detail lines will be.
class CatalogSkeleton : public FramedCard {
 public:
  explicit CatalogSkeleton(QWidget* parent = nullptr);
};

}  // namespace detail
}  // namespace korvel::xboard
