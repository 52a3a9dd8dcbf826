// A bare payment view for the page's tests until the drawn one is linked: it keeps the state it
// was given and draws nothing.

#include "korvel_app/xboard/pages/order_payment_view.h"

#include <QLabel>

namespace korvel::xboard {

struct OrderPaymentView::Private {
  OrderPaymentViewActions actions;
  OrderPaymentViewState state;
};

OrderPaymentView::OrderPaymentView(OrderPaymentViewActions actions, QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  _d->actions = std::move(actions);
}
OrderPaymentView::~OrderPaymentView() = default;
void OrderPaymentView::setState(const OrderPaymentViewState& state) { _d->state = state; }
const OrderPaymentViewState& OrderPaymentView::state() const { return _d->state; }
bool OrderPaymentView::isWide() const { return width() >= kWideFrom; }
QWidget* OrderPaymentView::methodSection() const { return nullptr; }
QWidget* OrderPaymentView::firstMethodTile() const { return nullptr; }
QWidget* OrderPaymentView::reloadButton() const { return nullptr; }
void OrderPaymentView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
QWidget* makeOrderQrContent(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

}  // namespace korvel::xboard
