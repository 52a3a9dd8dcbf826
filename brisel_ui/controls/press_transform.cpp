#include "brisel_ui/controls/press_transform.h"

#include <QChildEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPolygonF>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/motion.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/controls/press_layer.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

QTransform pressMatrix(const QRectF& r, const PressTransformValues& v) {
  const double longest = std::max(r.width(), r.height());
  const double c = longest > 0 ? std::min(v.grow / longest, 0.25) : 0;
  const double k = 1 + v.amount * c;
  const double sx = r.width() > 0 ? (std::abs(v.offset.x()) / r.width() * 0.5 + 1) * k : k;
  const double sy = r.height() > 0 ? (std::abs(v.offset.y()) / r.height() * 0.5 + 1) * k : k;
  QTransform t;
  t.translate(r.center().x() + v.offset.x(), r.center().y() + v.offset.y());
  t.scale(sx, sy);
  t.translate(-r.center().x(), -r.center().y());
  return t;
}

std::optional<QPointF> pressHitPoint(QPointF p, QSizeF size, const QRectF& bounds, const PressTransformValues& v) {
  const QRectF box(QPointF(0, 0), size);
  if (box.contains(p)) return p;
  if (v.amount == 0 && v.offset == QPointF()) return std::nullopt;
  if (!pressMatrix(bounds, v).map(QPolygonF(box)).containsPoint(p, Qt::OddEvenFill)) return std::nullopt;
  constexpr double kEdge = 1e-10;
  return QPointF(std::clamp(p.x(), 0.0, std::max(0.0, size.width() - kEdge)),
                 std::clamp(p.y(), 0.0, std::max(0.0, size.height() - kEdge)));
}

namespace {
// Which widget carries which press; looked up on every paint of a press surface.
QHash<const QWidget*, ElasticPress*>& attached() {
  static QHash<const QWidget*, ElasticPress*> presses;
  return presses;
}
}  // namespace

ElasticPress::ElasticPress(QWidget* host, Options options)
    : QObject(host), _host(host), _options(std::move(options)), _tickers(new WidgetTickerProvider(host)) {
  _lift = std::make_unique<Spring>(*_tickers);
  _hover = std::make_unique<Spring>(*_tickers);
  _pullX = std::make_unique<Spring>(*_tickers);
  _pullY = std::make_unique<Spring>(*_tickers);
  const auto changed = [this] {
    // The whole control, children included, is drawn through the matrix by its press layer.
    PressLayer::of(_host).setTransform(pressMatrix());
    notifyListeners();
  };
  _liftListener = _lift->addListener([this, changed] {
    changed();
    settle();
  });
  _motion[0] = _hover->addListener(changed);
  _motion[1] = _pullX->addListener(changed);
  _motion[2] = _pullY->addListener(changed);
  attached().insert(host, this);
  if (_options.tracksPointer) watch(host);
}

void ElasticPress::watch(QWidget* widget) {
  // A press anywhere in the subtree presses the host, as a pointer listener around it would see.
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

ElasticPress::~ElasticPress() {
  attached().remove(_host);
  _liftListener.cancel();
  for (auto& m : _motion) m.cancel();
}

ElasticPress* ElasticPress::attachedTo(const QWidget* widget) {
  return attached().value(widget, nullptr);
}

ElasticPress* ElasticPress::maybeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (ElasticPress* press = attachedTo(w)) return press;
  return nullptr;
}

QRectF ElasticPress::visualRectOf(const QWidget* widget, const QWidget* within) {
  const QRectF own(QPointF(0, 0), QSizeF(widget->size()));
  QTransform m;  // from the widget's coordinates to those of `reference`, pressed
  const QWidget* reference = widget;
  for (const QWidget* a = widget; a && a != within; a = a->parentWidget()) {
    const ElasticPress* press = attachedTo(a);
    if (!press || a->width() <= 0 || a->height() <= 0) continue;
    const QPoint shift = reference->mapTo(a, QPoint(0, 0));
    m = m * QTransform::fromTranslate(shift.x(), shift.y()) * press->pressMatrix();
    reference = a;
  }
  if (reference == widget) return m.mapRect(own);
  const QPoint shift = widget->mapTo(reference, QPoint(0, 0));
  return (m * QTransform::fromTranslate(-shift.x(), -shift.y())).mapRect(own);
}

korvel::Subscription ElasticPress::listenAbove(const QWidget* widget, std::function<void()> f) {
  auto subscriptions = std::make_shared<std::vector<korvel::Subscription>>();
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (ElasticPress* press = attachedTo(w)) subscriptions->push_back(press->addListener(f));
  return korvel::Subscription([subscriptions] {
    for (auto& s : *subscriptions) s.cancel();
  });
}

void ElasticPress::setEnabled(bool enabled) {
  _options.enabled = enabled;
  if (!enabled) hover(false);
}

PressTransformValues ElasticPress::values() const {
  const double lift = _lift->value();
  return {lift + (1 - lift) * _hover->value(), lift, QPointF(_pullX->value(), _pullY->value()), _options.grow};
}

QRectF ElasticPress::bounds() const {
  return _options.boundsOf ? _options.boundsOf(*_host) : QRectF(QPointF(0, 0), QSizeF(_host->size()));
}

QTransform ElasticPress::pressMatrix() const { return brisel::pressMatrix(bounds(), values()); }

void ElasticPress::pressAt(QPointF local) {
  if (!_options.enabled) return;
  _pressed = true;
  _origin = local;
  _releasing = false;
  _lift->animateTo(pressSpring(), 1);
}

void ElasticPress::dragTo(QPointF p) {
  const QRectF r = bounds();
  const double m = _options.maxPull.value_or(0.21875 * std::min(r.width(), r.height()));
  const QPointF anchor = _options.pullOutside ? QPointF(std::clamp(p.x(), r.left(), r.right()),
                                                        std::clamp(p.y(), r.top(), r.bottom()))
                                              : _origin;
  const QPointF d = p - anchor;
  _pullX->animateTo(trackSpring(), rubberBand(d.x(), m));
  _pullY->animateTo(trackSpring(), rubberBand(d.y(), m));
}

void ElasticPress::release() {
  _pressed = false;
  _pullX->animateTo(pressSpring(), 0);
  _pullY->animateTo(pressSpring(), 0);
  _releasing = true;
  settle();
}

void ElasticPress::settle() {
  // A quick tap still reaches the full press before the control springs back.
  if (_releasing && _lift->value() >= 0.975) {
    _releasing = false;
    _lift->animateTo(pressSpring(), 0);
  }
}

void ElasticPress::hover(bool entered) {
  _hoverCount = std::max(0, _hoverCount + (entered ? 1 : -1));
  _hover->animateTo(settleSpring(), _options.enabled && _hoverCount > 0 ? 0.4 : 0);
}

bool ElasticPress::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = static_cast<QWidget*>(watched);
  const auto local = [&](QEvent* e) {
    const QPointF at = static_cast<QMouseEvent*>(e)->position();
    return widget == _host ? at : QPointF(widget->mapTo(_host, QPoint(0, 0))) + at;
  };
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPointF at = local(event);
      if (_options.enabled && !_pressed && (mouse->buttons() & Qt::LeftButton) &&
          (!_options.pressesAt || _options.pressesAt(at)))
        pressAt(at);
      break;
    }
    case QEvent::MouseMove:
      if (_pressed) dragTo(local(event));
      break;
    case QEvent::MouseButtonRelease:
      if (_pressed) release();
      break;
    case QEvent::Hide:
      if (_pressed && widget == _host) release();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace brisel
