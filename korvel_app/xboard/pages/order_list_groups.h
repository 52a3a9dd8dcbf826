#pragma once

// The order list's groups: orders to pay, orders whose data are incomplete, and the history, each
// order drawn as one row with its name, period, date, amount and status.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "korvel_app/xboard/models/order_summary.h"
#include "platform/records/record.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::xboard {

class XbCard;
class XbEmojiText;
class XbGradientAction;

// The list's name of a status: none "状态待核实", then "待支付", "处理中", "已取消", "已完成",
// "已抵扣".
QString xbOrderStatusLabel(std::optional<XbOrderStatus> status);
// Green for completed and discounted, red for cancelled, amber for pending and processing; none
// (the secondary text colour) without a status.
std::optional<brisel::Color> xbOrderStatusColor(std::optional<XbOrderStatus> status);
// The row's period label: a traffic-reset order is a one-time one.
QString orderListPeriodLabel(const OrderSummary& order);
// `ink` as small text on `behind`: its hue at a lightness that reads there with room to spare
// (5.5:1), as smoothed edges of small text lose some of the contrast the colours have.
brisel::Color orderListReadableInk(brisel::Color ink, brisel::Color behind);
// Confirmed and pending.
bool isPayableOrder(const OrderSummary& order);

// The orders split as the list shows them, each group in the panel's order.
struct OrderListGroups {
  std::vector<OrderSummary> payable;
  std::vector<OrderSummary> unverified;
  std::vector<OrderSummary> history;
};
OrderListGroups groupOrders(const List<OrderSummary>& orders);

namespace detail {

// One order: for a payable one a clock badge; the plan name over the period and the date; the
// amount over the status pill or tag.
class OrderSummaryRow : public QWidget {
 public:
  explicit OrderSummaryRow(OrderSummary order, QWidget* parent = nullptr);

  const OrderSummary& order() const { return _order; }
  QString nameText() const;
  QString detailText() const;
  QString amountText() const;
  QString statusText() const;
  // The colour the status is drawn in; none: the secondary text colour.
  std::optional<brisel::Color> statusColor() const;
  bool hasBadge() const { return _badge != nullptr; }

 private:
  void _restyle();

  OrderSummary _order;
  QWidget* _badge = nullptr;
  XbEmojiText* _name;
  QWidget* _detail;
  QWidget* _amount;
  QWidget* _status;
  brisel::ScopeWatcher* _watcher;
};

// A payable order's card: its row and, below, "继续支付"; the card itself takes no tap.
class PendingOrderCard : public QWidget {
 public:
  PendingOrderCard(OrderSummary order, std::function<void()> onTap, QWidget* parent = nullptr);
  OrderSummaryRow* row() const { return _row; }
  XbGradientAction* payButton() const { return _pay; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  XbCard* _card;
  OrderSummaryRow* _row;
  XbGradientAction* _pay;
};

// The history: from 700 wide rows of two cards, an odd last one alone; narrower one rounded
// panel of rows parted by dividers, each row with an ink that follows the panel's corners.
class OrderHistorySection : public QWidget {
 public:
  static constexpr double kWideFrom = 700;
  OrderHistorySection(std::vector<OrderSummary> orders, std::function<void(const OrderSummary&)> onOpen,
                      QWidget* parent = nullptr);

  bool isWide() const { return _wide; }
  // The rows in list order, and the tiles (wide) or panel rows (narrow) that hold them.
  std::vector<OrderSummaryRow*> rows() const;
  const std::vector<QWidget*>& tiles() const { return _tiles; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _build(bool wide);
  int _place(int width, bool apply) const;

  std::vector<OrderSummary> _orders;
  std::function<void(const OrderSummary&)> _onOpen;
  bool _wide = false;
  std::vector<QWidget*> _tiles;
  XbCard* _panel = nullptr;
};

// The three groups, each under its heading, in one column.
class OrderGroups : public QWidget {
 public:
  OrderGroups(const List<OrderSummary>& orders, std::function<void(const OrderSummary&)> onOpen,
              QWidget* parent = nullptr);

  // The headings shown, top to bottom.
  std::vector<QString> groupTitles() const;
  const std::vector<PendingOrderCard*>& pendingCards() const { return _pending; }
  // The cards of the unverified orders (no tap), and their rows.
  const std::vector<XbCard*>& unverifiedCards() const { return _unverified; }
  OrderHistorySection* history() const { return _history; }
  // Every row, in the order shown.
  std::vector<OrderSummaryRow*> rows() const;

 private:
  std::vector<QString> _titles;
  std::vector<PendingOrderCard*> _pending;
  std::vector<XbCard*> _unverified;
  OrderHistorySection* _history = nullptr;
};

}  // namespace detail

}  // namespace korvel::xboard
