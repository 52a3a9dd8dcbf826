#pragma once

// The question the order flow asks when an unpaid order stands in the way of a new one: the two
// orders side by side, and whether to cancel the old one and order anew. The checkout page asks
// it only while it stands, and takes a yes only if it still stands afterwards.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/confirmed_order_records.h"

namespace korvel::xboard {

class XbPurchaseActions;

// The checkout page as the order flow sees it: the page, the route it stood in when the order
// began (none outside every route), and the page's own check.
struct XbOrderPage {
  QPointer<QWidget> page;
  QPointer<QWidget> route;
  bool hadRoute = false;
  std::function<bool()> check;

  // `page` in the route around it now.
  static XbOrderPage of(QWidget* page, std::function<bool()> check = {});
};

// The page is still there, its route (if it had one) is still on its navigator, and its own check
// holds.
bool isOrderPageCurrent(const XbOrderPage& page);

// Shows the existing-order dialog for `conflict` over the window of the page; true only when
// the user chose to cancel the old order and the page is still current. A page that is not
// current is answered false without a dialog; a page that goes away closes the dialog with false.
QCoro::Task<bool> askOrderConflict(XbOrderPage page, ConfirmedOrderConflict conflict);

namespace detail {

// The dialog's content: the title, whether the choice is the same as the old order's, the two
// orders, what confirming does, and the two answers.
class ExistingOrderDialog : public QWidget {
 public:
  static constexpr int kWideWidth = 440;
  static constexpr int kNarrowWidth = 303;
  // Screens from this width on get the wide dialog.
  static constexpr double kWideFrom = 600;

  explicit ExistingOrderDialog(const ConfirmedOrderConflict& conflict, QWidget* parent = nullptr);

  // 440 on a screen at least 600 wide, else 303.
  static int widthFor(double screenWidth);
  XbPurchaseActions* actions() const { return _actions; }
  // The texts shown, top to bottom.
  QStringList texts() const;

 private:
  XbPurchaseActions* _actions;
};

// "月付 · ¥19.90": the period's label and the amount of `cents` in yuan.
QString orderLine(std::optional<models::XbPlanPeriod> period, std::int64_t cents);

}  // namespace detail

}  // namespace korvel::xboard
