#include "korvel_app/xboard/pages/order_list_groups.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/providers/pending_order_provider.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard {

using brisel::Color;

namespace {

constexpr double kGap = 12;
constexpr double kPanelRadius = 16;
constexpr Color kGreen{0xFF16A34A};
constexpr Color kRed{0xFFDC3B2C};
constexpr Color kAmber{0xFFE08A1E};

// A status as a small pill: the label on a faint fill of the status colour (the secondary text
// colour without one). The label keeps the colour's hue at a lightness that reads on that fill:
// the status colours themselves are too light on a light card for text this small.
class StatusTag : public XbPainted {
 public:
  StatusTag(QString label, std::optional<Color> color) : _label(std::move(label)), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_label);
  }
  // The colour the status stands for; none: the secondary text colour.
  std::optional<Color> color() const { return _color; }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(_label) + 18)), int(std::ceil(metrics.height() + 6))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Color ink = _color.value_or(tokens().textSecondary);
    const QColor fill = ink.withOpacity(0.12).toQColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), 8, 8);
    painter.setFont(font());
    const QColor behind = html::compositeOver(fill, tokens().card.toQColor());
    painter.setPen(orderListReadableInk(ink, Color(behind.rgba())).toQColor());
    painter.drawText(rect(), Qt::AlignCenter, _label);
  }

 private:
  QFont font() const {
    return xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), 11, 600, tokens().textSecondary, 1.0)
        .toFont();
  }
  QString _label;
  std::optional<Color> _color;
};

// A history row inside the narrow panel: the press shows an ink clipped to the panel's rounded
// corners where the row is the first or the last.
class PanelRow : public XbPainted {
 public:
  PanelRow(detail::OrderSummaryRow* row, bool first, bool last, std::function<void()> onTap)
      : _row(row), _first(first), _last(last), _onTap(std::move(onTap)) {
    _row->setParent(this);
    _row->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  detail::OrderSummaryRow* row() const { return _row; }
  bool isPressed() const { return _pressed; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _row->heightForWidth(width - 2 * kInsetX) + 2 * kInsetY; }
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _row->setGeometry(kInsetX, kInsetY, std::max(0, width() - 2 * kInsetX), std::max(0, height() - 2 * kInsetY));
  }
  void paintEvent(QPaintEvent*) override {
    if (!_pressed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double top = _first ? kPanelRadius : 0, bottom = _last ? kPanelRadius : 0;
    QPainterPath clip;
    clip.moveTo(box.left() + top, box.top());
    clip.lineTo(box.right() - top, box.top());
    clip.quadTo(box.topRight(), QPointF(box.right(), box.top() + top));
    clip.lineTo(box.right(), box.bottom() - bottom);
    clip.quadTo(box.bottomRight(), QPointF(box.right() - bottom, box.bottom()));
    clip.lineTo(box.left() + bottom, box.bottom());
    clip.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bottom));
    clip.lineTo(box.left(), box.top() + top);
    clip.quadTo(box.topLeft(), QPointF(box.left() + top, box.top()));
    painter.setClipPath(clip);
    painter.fillRect(box, tokens().textPrimary.withOpacity(0.06).toQColor());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  static constexpr int kInsetX = 16;
  static constexpr int kInsetY = 12;
  detail::OrderSummaryRow* _row;
  bool _first;
  bool _last;
  std::function<void()> _onTap;
  bool _pressed = false;
};

// A line between two panel rows.
class PanelDivider : public XbPainted {
 public:
  PanelDivider() {
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().divider.toQColor()); }
};

XbLabel* groupLabel(const QString& title) {
  auto* label = new XbLabel(title, {.size = 15, .weight = 700, .ink = XbInk::textPrimary, .maxLines = 1});
  label->setObjectName(QStringLiteral("order-group-label"));
  label->setAccessibleName(title);
  label->setAccessibleDescription(QStringLiteral("heading"));
  // In line with the cards' boxes, not with the room kept for their shadows.
  const QMarginsF room = XbCard::shadowRoom();
  label->setContentsMargins(int(room.left()), 0, int(room.right()), 0);
  return label;
}

}  // namespace

QString xbOrderStatusLabel(std::optional<XbOrderStatus> status) {
  if (!status) return QStringLiteral("状态待核实");
  switch (*status) {
    case XbOrderStatus::pending: return QStringLiteral("待支付");
    case XbOrderStatus::processing: return QStringLiteral("处理中");
    case XbOrderStatus::cancelled: return QStringLiteral("已取消");
    case XbOrderStatus::completed: return QStringLiteral("已完成");
    case XbOrderStatus::discounted: return QStringLiteral("已抵扣");
  }
  return QStringLiteral("状态待核实");
}

std::optional<Color> xbOrderStatusColor(std::optional<XbOrderStatus> status) {
  if (!status) return std::nullopt;
  switch (*status) {
    case XbOrderStatus::completed:
    case XbOrderStatus::discounted: return kGreen;
    case XbOrderStatus::cancelled: return kRed;
    case XbOrderStatus::pending:
    case XbOrderStatus::processing: return kAmber;
  }
  return std::nullopt;
}

QString orderListPeriodLabel(const OrderSummary& order) {
  if (order.period == XbPlanPeriod::resetTraffic) return xbPlanPeriodLabel(XbPlanPeriod::onetime);
  return xbPlanPeriodLabel(order.period);
}

Color orderListReadableInk(Color ink, Color behind) {
  const QColor back = behind.toQColor();
  QColor shown = html::ensureReadableColor(ink.toQColor(), back);
  const bool darker = back.lightnessF() >= 0.5;
  for (int step = 0; step < 30 && html::contrastRatioOver(shown, back) < 5.5; ++step) {
    const double l = std::clamp(shown.lightnessF() + (darker ? -0.03 : 0.03), 0.0, 1.0);
    shown = QColor::fromHslF(std::max(0.0f, shown.hslHueF()), shown.hslSaturationF(), float(l));
  }
  return Color(shown.rgba());
}

bool isPayableOrder(const OrderSummary& order) {
  return !order.isUnverified() && order.status == XbOrderStatus::pending;
}

OrderListGroups groupOrders(const List<OrderSummary>& orders) {
  OrderListGroups groups;
  for (const OrderSummary& order : orders) {
    if (order.isUnverified()) groups.unverified.push_back(order);
    else if (order.status == XbOrderStatus::pending) groups.payable.push_back(order);
    else groups.history.push_back(order);
  }
  return groups;
}

namespace detail {

OrderSummaryRow::OrderSummaryRow(OrderSummary order, QWidget* parent) : QWidget(parent), _order(std::move(order)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  const bool payable = isPayableOrder(_order);
  const std::optional<Color> color = _order.isUnverified() ? std::nullopt : xbOrderStatusColor(_order.status);
  if (payable) {
    _badge = new XbIconBadge(
        {.icon = glyphs::schedule(), .size = 36, .radius = 10, .background = color->withOpacity(0.12),
         .foreground = *color, .iconSize = 19});
    line->addWidget(_badge, 0, Qt::AlignVCenter);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  _name = new XbEmojiText(nameText(), std::nullopt, 2, Qt::AlignLeft);
  texts->addWidget(_name);
  _detail = new XbLabel(detailText(), {.size = 12.5, .ink = XbInk::textSecondary, .maxLines = 1});
  texts->addWidget(_detail);
  line->addLayout(texts, 1);

  auto* trailing = new QVBoxLayout;
  trailing->setSpacing(6);
  _amount = new XbLabel(amountText(), {.size = 15, .weight = 700, .alignment = Qt::AlignRight, .maxLines = 1});
  _amount->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  trailing->addWidget(_amount, 0, Qt::AlignRight);
  _status = new StatusTag(statusText(), color);
  _status->setObjectName(payable ? QStringLiteral("order-status-pill") : QStringLiteral("order-status-tag"));
  trailing->addWidget(_status, 0, Qt::AlignRight);
  line->addLayout(trailing, 0);

  setAccessibleName(nameText() + QStringLiteral("，") + amountText() + QStringLiteral("，") + statusText());
  _watcher = new brisel::ScopeWatcher(this, [this] { _restyle(); });
  _watcher->refreshNow();
}

void OrderSummaryRow::_restyle() {
  _name->setStyle(xbTextStyle(brisel::Theme::of(*_watcher), screens::measureIn(*_watcher), 15, 600,
                              XbTokens::of(*_watcher).textPrimary));
}

QString OrderSummaryRow::nameText() const {
  return _order.planName && !_order.planName->empty() ? QString::fromStdString(*_order.planName)
                                                      : QStringLiteral("套餐订单");
}
QString OrderSummaryRow::detailText() const {
  return orderListPeriodLabel(_order) + QStringLiteral(" · ") + formatXbDate(_order.createdAt);
}
QString OrderSummaryRow::amountText() const {
  return _order.totalAmountYuan ? formatYuan(double(*_order.totalAmountYuan)) : QStringLiteral("金额待核实");
}
QString OrderSummaryRow::statusText() const {
  return xbOrderStatusLabel(_order.isUnverified() ? std::nullopt : _order.status);
}
std::optional<Color> OrderSummaryRow::statusColor() const {
  return static_cast<StatusTag*>(_status)->color();
}

PendingOrderCard::PendingOrderCard(OrderSummary order, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  _row = new OrderSummaryRow(std::move(order));
  column->addWidget(_row);
  _pay = new XbGradientAction({.onPressed = std::move(onTap), .label = QStringLiteral("继续支付"), .height = 46,
                               .radius = 12});
  _pay->setObjectName(QStringLiteral("order-continue-pay"));
  column->addWidget(_pay);
  _card = new XbCard(body, {}, this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int PendingOrderCard::heightForWidth(int width) const { return _card->heightForWidth(width); }
QSize PendingOrderCard::sizeHint() const { return _card->sizeHint(); }
void PendingOrderCard::resizeEvent(QResizeEvent*) { _card->setGeometry(rect()); }

OrderHistorySection::OrderHistorySection(std::vector<OrderSummary> orders,
                                         std::function<void(const OrderSummary&)> onOpen, QWidget* parent)
    : QWidget(parent), _orders(std::move(orders)), _onOpen(std::move(onOpen)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _build(false);
}

void OrderHistorySection::_build(bool wide) {
  for (QWidget* tile : _tiles) {
    // A tile's own press may be what led here.
    tile->hide();
    tile->deleteLater();
  }
  if (_panel) {
    _panel->hide();
    _panel->deleteLater();
  }
  _tiles.clear();
  _panel = nullptr;
  _wide = wide;
  const auto open = [this](const OrderSummary& order) {
    return [this, order] {
      if (_onOpen) _onOpen(order);
    };
  };
  if (wide) {
    for (std::size_t i = 0; i < _orders.size(); ++i) {
      auto* tile = new XbCard(new OrderSummaryRow(_orders[i]), {.onTap = open(_orders[i])}, this);
      tile->setObjectName(QStringLiteral("order-history-tile"));
      tile->setCursor(Qt::PointingHandCursor);
      tile->show();
      _tiles.push_back(tile);
    }
  } else {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < _orders.size(); ++i) {
      if (i > 0) column->addWidget(new PanelDivider);
      auto* row = new PanelRow(new OrderSummaryRow(_orders[i]), i == 0, i + 1 == _orders.size(), open(_orders[i]));
      row->setObjectName(QStringLiteral("order-history-row"));
      column->addWidget(row);
      _tiles.push_back(row);
    }
    _panel = new XbCard(body, {.inset = {0, 0, 0, 0}, .radius = kPanelRadius}, this);
    _panel->show();
  }
  _place(width(), true);
  updateGeometry();
}

std::vector<OrderSummaryRow*> OrderHistorySection::rows() const {
  std::vector<OrderSummaryRow*> out;
  for (QWidget* tile : _tiles) {
    if (auto* card = dynamic_cast<XbCard*>(tile)) out.push_back(static_cast<OrderSummaryRow*>(card->child()));
    else out.push_back(static_cast<PanelRow*>(tile)->row());
  }
  return out;
}

int OrderHistorySection::_place(int width, bool apply) const {
  if (!_wide) {
    if (!_panel) return 0;
    if (apply) _panel->setGeometry(0, 0, width, _panel->heightForWidth(width));
    return _panel->heightForWidth(width);
  }
  const int cardWidth = std::max(0, int(std::floor((width - kGap) / 2)));
  int y = 0;
  for (std::size_t i = 0; i < _tiles.size(); i += 2) {
    int rowHeight = _tiles[i]->heightForWidth(cardWidth);
    if (i + 1 < _tiles.size()) rowHeight = std::max(rowHeight, _tiles[i + 1]->heightForWidth(cardWidth));
    if (apply) {
      _tiles[i]->setGeometry(0, y, cardWidth, rowHeight);
      if (i + 1 < _tiles.size()) _tiles[i + 1]->setGeometry(int(cardWidth + kGap), y, cardWidth, rowHeight);
    }
    y += rowHeight + int(kGap);
  }
  return std::max(0, y - int(kGap));
}

int OrderHistorySection::heightForWidth(int width) const { return _place(width, false); }
QSize OrderHistorySection::sizeHint() const { return {400, heightForWidth(400)}; }

void OrderHistorySection::resizeEvent(QResizeEvent*) {
  const bool wide = width() >= kWideFrom;
  if (wide != _wide) return _build(wide);
  _place(width(), true);
}

OrderGroups::OrderGroups(const List<OrderSummary>& orders, std::function<void(const OrderSummary&)> onOpen,
                         QWidget* parent)
    : QWidget(parent) {
  OrderListGroups groups = groupOrders(orders);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto heading = [&](const QString& title) {
    if (!_titles.empty()) column->addSpacing(10);
    _titles.push_back(title);
    column->addWidget(groupLabel(title));
  };
  if (!groups.payable.empty()) {
    heading(QStringLiteral("需要处理"));
    for (const OrderSummary& order : groups.payable) {
      auto* card = new PendingOrderCard(order, [onOpen, order] {
        if (onOpen) onOpen(order);
      });
      card->setObjectName(QStringLiteral("order-pending-card"));
      _pending.push_back(card);
      column->addWidget(card);
    }
  }
  if (!groups.unverified.empty()) {
    heading(QStringLiteral("待核实订单"));
    for (const OrderSummary& order : groups.unverified) {
      auto* card = new XbCard(new OrderSummaryRow(order), {});
      card->setObjectName(QStringLiteral("order-unverified-card"));
      _unverified.push_back(card);
      column->addWidget(card);
    }
  }
  if (!groups.history.empty()) {
    heading(QStringLiteral("历史订单"));
    _history = new OrderHistorySection(std::move(groups.history), onOpen);
    column->addWidget(_history);
  }
}

std::vector<QString> OrderGroups::groupTitles() const { return _titles; }

std::vector<OrderSummaryRow*> OrderGroups::rows() const {
  std::vector<OrderSummaryRow*> out;
  for (PendingOrderCard* card : _pending) out.push_back(card->row());
  for (XbCard* card : _unverified) out.push_back(static_cast<OrderSummaryRow*>(card->child()));
  if (_history)
    for (OrderSummaryRow* row : _history->rows()) out.push_back(row);
  return out;
}

}  // namespace detail

}  // namespace korvel::xboard
