#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/route_arrivals.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/xb_format.h"

namespace korvel::xboard {

namespace {

using brisel::Color;

struct DialogStyle {
  QMargins padding{22, 24, 22, 18};
  double radius = 28;
  double titleSize = 18;
  double subtitleSize = 13.5;
  double noteSize = 12.5;
  double buttonFontSize = 13;
  int afterTitle = 8;
  int afterSubtitle = 16;
  int afterBox = 12;
  int afterNote = 18;
  // Kept from the sides of a narrow screen at least.
  int narrowSideRoom = 8;
  int narrowEndRoom = 24;
};
constexpr DialogStyle kDialog;

struct BoxStyle {
  double radius = 12;
  QMargins padding{14, 4, 14, 4};
  QMargins rowPadding{0, 10, 0, 10};
  double labelSize = 12.5;
  double nameSize = 14;
  double lineSize = 12.5;
  int nameToLine = 2;
  int labelToValue = 12;
  // The new order's row stands out by a wash of the brand colour.
  double newRowWash = 0.06;
};
constexpr BoxStyle kBox;

const QString kTitle = QStringLiteral("已有待支付订单");
const QString kSameSelection = QStringLiteral("本次套餐和周期与原订单相同。");
const QString kOtherSelection = QStringLiteral("本次选择与原订单不同");
const QString kPendingLabel = QStringLiteral("待支付订单");
const QString kNewLabel = QStringLiteral("本次下单");
const QString kNote = QStringLiteral("确认后，将取消原订单，按本次选择重新下单。");
const QString kKeep = QStringLiteral("再想想");
const QString kReplace = QStringLiteral("取消旧单并下单");

// One order of the comparison: its label on the left; the plan's name over the period and the
// amount on the right.
class OrderRow : public QWidget {
 public:
  OrderRow(const QString& label, const QString& name, const QString& line, bool isNew) : _isNew(isNew) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kBox.rowPadding);
    row->setSpacing(kBox.labelToValue);
    auto* labelText = new XbLabel(label, {.size = kBox.labelSize, .ink = XbInk::textSecondary});
    row->addWidget(labelText, 0, Qt::AlignTop);
    auto* values = new QVBoxLayout;
    values->setSpacing(kBox.nameToLine);
    _name = new XbEmojiText(name, std::nullopt, 2, Qt::AlignRight);
    values->addWidget(_name);
    _line = new XbLabel(line, {.size = kBox.lineSize, .ink = XbInk::textSecondary, .alignment = Qt::AlignRight});
    values->addWidget(_line);
    row->addLayout(values, 1);
    _texts = {label, name, line};
    _watcher = new brisel::ScopeWatcher(this, [this] { refresh(); });
    _watcher->refreshNow();
  }
  const QStringList& texts() const { return _texts; }
  bool isNew() const { return _isNew; }

 private:
  void refresh() {
    const XbTokens& t = XbTokens::of(*_watcher);
    const brisel::ColorScheme& s = brisel::Theme::colorSchemeOf(*_watcher);
    brisel::TextStyle style = xbTextStyle(brisel::Theme::of(*_watcher), nullptr, kBox.nameSize, 700, t.textPrimary);
    // Brand ink for the new order, drawn toward the text colour so that it reads on the row's wash.
    if (_isNew) style.color = Color::lerp(s.primary, t.textPrimary, s.isDark() ? 0.4 : 0.25);
    _name->setStyle(style);
  }

  bool _isNew;
  XbEmojiText* _name;
  XbLabel* _line;
  QStringList _texts;
  brisel::ScopeWatcher* _watcher;
};

// The framed box of the two orders, a divider between them.
class ComparisonBox : public XbPainted {
 public:
  ComparisonBox(OrderRow* pending, OrderRow* fresh) : _pending(pending), _fresh(fresh) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBox.padding);
    column->setSpacing(0);
    column->addWidget(pending);
    _divider = new QWidget;
    _divider->setFixedHeight(1);
    column->addWidget(_divider);
    column->addWidget(fresh);
  }
  QStringList texts() const { return _pending->texts() + _fresh->texts(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const XbTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The wash under the new order runs from the divider to the frame's foot.
    QPainterPath box;
    box.addRoundedRect(frame, kBox.radius, kBox.radius);
    QPainterPath lower;
    lower.addRect(QRectF(frame.left(), _divider->geometry().bottom() + 1, frame.width(), frame.height()));
    painter.fillPath(box.intersected(lower), scheme().primary.withOpacity(kBox.newRowWash).toQColor());
    painter.setPen(QPen(t.border.toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(box);
    painter.fillRect(QRect(0, _divider->y(), width(), 1), t.divider.toQColor());
  }

 private:
  OrderRow* _pending;
  OrderRow* _fresh;
  QWidget* _divider;
};

// A page route is still on its navigator, covered or not; a sheet or an alert is still shown.
bool routeStillPresent(const QWidget* route) {
  if (!route) return false;
  if (auto* navigator = dynamic_cast<brisel::Navigator*>(route->parentWidget())) {
    for (int i = 0; const QWidget* page = navigator->pageAt(i); ++i)
      if (page == route) return true;
  }
  const bool overlay = dynamic_cast<const brisel::ModalRoute*>(route) || dynamic_cast<const brisel::AlertRoute*>(route);
  return overlay && route->isVisible();
}

QCoro::Task<bool> showExistingOrderDialog(QWidget* context, ConfirmedOrderConflict conflict) {
  const double screenWidth = context->window()->width();
  XbDialogFrame frame{.radius = kDialog.radius};
  int width = detail::ExistingOrderDialog::widthFor(screenWidth);
  if (screenWidth < detail::ExistingOrderDialog::kWideFrom) {
    // Closer to the edges than other dialogs, so that 303 fits a phone's width; narrower only
    // where even that does not.
    width = std::min(width, int(screenWidth) - 2 * kDialog.narrowSideRoom);
    const int side = std::max(kDialog.narrowSideRoom, int(screenWidth - width) / 2);
    frame.insets = QMargins(side, kDialog.narrowEndRoom, side, kDialog.narrowEndRoom);
  }
  QPointer<QWidget> content;
  QCoro::Task<QVariant> shown = showXbDialog(
      context,
      [&content, conflict, width] {
        auto* dialog = new detail::ExistingOrderDialog(conflict);
        dialog->setFixedWidth(width);
        content = dialog;
        return dialog;
      },
      xbBrandColor(), true, frame);
  // The page that asked went away: nobody is left to take a yes.
  QMetaObject::Connection gone = QObject::connect(context, &QObject::destroyed, [content] {
    if (content) closeXbSheet(content, false);
  });
  const QVariant answer = co_await std::move(shown);
  QObject::disconnect(gone);
  co_return answer.isValid() && answer.toBool();
}

}  // namespace

XbOrderPage XbOrderPage::of(QWidget* page, std::function<bool()> check) {
  QWidget* route = page ? xbEnclosingRoute(page) : nullptr;
  return {.page = page, .route = route, .hadRoute = route != nullptr, .check = std::move(check)};
}

bool isOrderPageCurrent(const XbOrderPage& page) {
  if (!page.page) return false;
  if (page.hadRoute && !routeStillPresent(page.route)) return false;
  return !page.check || page.check();
}

QCoro::Task<bool> askOrderConflict(XbOrderPage page, ConfirmedOrderConflict conflict) {
  if (!isOrderPageCurrent(page)) co_return false;
  QCoro::Task<bool> shown = showExistingOrderDialog(page.page, std::move(conflict));
  const bool replace = co_await std::move(shown);
  co_return replace && isOrderPageCurrent(page);
}

namespace detail {

QString orderLine(std::optional<models::XbPlanPeriod> period, std::int64_t cents) {
  return xbPlanPeriodLabel(period) + QStringLiteral(" · ") + formatYuan(static_cast<double>(cents) / 100);
}

int ExistingOrderDialog::widthFor(double screenWidth) { return screenWidth >= kWideFrom ? kWideWidth : kNarrowWidth; }

ExistingOrderDialog::ExistingOrderDialog(const ConfirmedOrderConflict& conflict, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kDialog.padding);
  column->setSpacing(0);
  column->addWidget(new XbLabel(kTitle, {.size = kDialog.titleSize, .weight = 700, .alignment = Qt::AlignHCenter}));
  column->addSpacing(kDialog.afterTitle);
  column->addWidget(new XbLabel(conflict.sameSelection ? kSameSelection : kOtherSelection,
                                {.size = kDialog.subtitleSize, .ink = XbInk::textSecondary, .alignment = Qt::AlignHCenter}));
  column->addSpacing(kDialog.afterSubtitle);
  column->addWidget(new ComparisonBox(
      new OrderRow(kPendingLabel, QString::fromStdString(conflict.pendingPlanName),
                   orderLine(conflict.pendingPeriod, conflict.pendingAmount), false),
      new OrderRow(kNewLabel, QString::fromStdString(conflict.quote.planName),
                   orderLine(conflict.quote.period, conflict.quote.payableAmount), true)));
  column->addSpacing(kDialog.afterBox);
  column->addWidget(new XbLabel(kNote, {.size = kDialog.noteSize, .ink = XbInk::textSecondary, .lineHeight = 1.5}));
  column->addSpacing(kDialog.afterNote);
  _actions = new XbPurchaseActions({.confirmLabel = kReplace,
                                    .onConfirm = [this] { closeXbSheet(this, true); },
                                    .onCancel = [this] { closeXbSheet(this, false); },
                                    .cancelLabel = kKeep,
                                    .fontSize = kDialog.buttonFontSize});
  column->addWidget(_actions);
  setObjectName(kTitle);
}

QStringList ExistingOrderDialog::texts() const {
  QStringList out;
  for (QWidget* child : findChildren<QWidget*>()) {
    if (auto* box = dynamic_cast<ComparisonBox*>(child)) out << box->texts();
    else if (auto* label = dynamic_cast<XbLabel*>(child); label && !dynamic_cast<OrderRow*>(label->parentWidget()))
      out << label->text();
  }
  return out;
}

}  // namespace detail

}  // namespace korvel::xboard
