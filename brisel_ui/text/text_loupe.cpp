#include "brisel_ui/text/text_loupe.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <limits>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

// The layer a magnifier is shown in: as large as the window, above what is in it, blind to
// input; what it holds takes its whole area.
class MagnifierOverlay final : public QWidget {
 public:
  explicit MagnifierOverlay(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Widgets added to the window later would cover it.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded) raise();
    return false;
  }
  void resizeEvent(QResizeEvent*) override {
    for (QObject* child : children())
      if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
  }
};

}  // namespace

MagnifierController::~MagnifierController() {
  _statusListener.cancel();
  _animation = nullptr;
  delete _overlay.data();
}

void MagnifierController::show(QWidget* context, const Builder& builder) {
  if (!context || !builder) return;
  removeFromOverlay();
  auto* overlay = new MagnifierOverlay(context->window());
  _overlay = overlay;
  if (QWidget* magnifier = builder(overlay)) {
    magnifier->setParent(overlay);
    magnifier->setGeometry(overlay->rect());
    magnifier->show();
  }
  overlay->raise();
  overlay->show();
}

void MagnifierController::hide(bool removeFromOverlay) {
  if (!_overlay) return;
  if (!_animation) {
    if (removeFromOverlay) this->removeFromOverlay();
    return;
  }
  _removeWhenDismissed = removeFromOverlay;
  _animation->reverse();
  if (_removeWhenDismissed && _animation && _animation->status() == AnimationStatus::dismissed)
    this->removeFromOverlay();
}

void MagnifierController::removeFromOverlay() {
  _removeWhenDismissed = false;
  if (!_overlay) return;
  // Later: this may run inside a tick of the animation that the overlay's magnifier owns.
  _overlay->hide();
  _overlay->deleteLater();
  _overlay = nullptr;
}

bool MagnifierController::shown() const {
  if (!_overlay) return false;
  if (!_animation) return true;
  const AnimationStatus status = _animation->status();
  return status == AnimationStatus::forward || status == AnimationStatus::completed;
}

void MagnifierController::setAnimationController(AnimationController* animation) {
  _statusListener.cancel();
  _animation = animation;
  if (!animation) return;
  _statusListener = animation->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::forward) _removeWhenDismissed = false;
    if (status == AnimationStatus::dismissed && _removeWhenDismissed) removeFromOverlay();
  });
}

TextLoupe::TextLoupe(MagnifierController& controller, MagnifierInfoNotifier& info, QWidget* source,
                     QWidget* overlay)
    : QWidget(overlay), _controller(&controller), _info(&info), _source(source) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  if (overlay) setGeometry(overlay->rect());
  const TextLoupeStyle& style = kTextLoupeStyle;
  _tickers = new WidgetTickerProvider(this);
  _grow = std::make_unique<AnimationController>(*_tickers, style.reverseDuration, 0, 0, style.growUpperBound);
  _grow->setReverseDuration(style.reverseDuration);
  constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  _x = std::make_unique<AnimationController>(*_tickers, AnimationController::Duration(0), 0, -kUnbounded, kUnbounded);
  _growListener = _grow->addListener([this] { update(); });
  _xListener = _x->addListener([this] { update(); });
  _startGrowing();
  _controller->setAnimationController(_grow.get());
  _infoListener = _info->addListener([this] { _onInfoChanged(); });
  _updateTarget();
}

TextLoupe::~TextLoupe() {
  _infoListener.cancel();
  // Another magnifier may have taken the controller's animation meanwhile; that one stays.
  if (_controller && _controller->animationController() == _grow.get()) _controller->setAnimationController(nullptr);
  _growListener.cancel();
  _xListener.cancel();
  _x.reset();
  _grow.reset();
}

void TextLoupe::setInfo(MagnifierInfoNotifier& info) {
  if (&info == _info) return;
  _info = &info;
  _infoListener = _info->addListener([this] { _onInfoChanged(); });
  _updateTarget();
  update();
}

void TextLoupe::_startGrowing() { _grow->animateWith(kTextLoupeStyle.growSpring, 1); }

void TextLoupe::_onInfoChanged() {
  // A loupe on its way out comes back while the finger keeps dragging.
  if (!_controller || !_controller->shown()) _startGrowing();
  _updateTarget();
  update();
}

void TextLoupe::_updateTarget() {
  const double target = loupeTarget(mapFromGlobal(_info->value().globalGesturePosition).x(), width());
  if (!_lastTarget) {
    _x->setValue(target);
  } else if (target != *_lastTarget) {
    _x->animateWith(kTextLoupeStyle.moveSpring, target);
  }
  _lastTarget = target;
}

void TextLoupe::resizeEvent(QResizeEvent*) {
  if (_lastTarget) _updateTarget();
}

QRectF TextLoupe::_caretRect() const {
  const QRectF caret = _info->value().caretRect;
  return {mapFromGlobal(caret.topLeft()), caret.size()};
}

LoupeGeometry TextLoupe::lens() const { return loupeGeometry(_caretRect(), _grow->value(), _x->value()); }

void TextLoupe::paintEvent(QPaintEvent*) {
  const TextLoupeStyle& style = kTextLoupeStyle;
  const LoupeGeometry g = lens();
  if (g.lens.isEmpty() || g.opacity <= 0) return;
  const Theme* theme = ScopeBase::nearest<Theme>(_source ? _source.data() : this);
  const ThemeDataPtr data = theme && theme->value() ? theme->value() : ThemeData::fallback();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(g.opacity);
  const QPainterPath pill = roundedSuperellipsePath(g.lens, style.cornerRadius);
  paintPopupShadows(painter, g.lens, style.cornerRadius, {BoxShadow{style.shadow, QPointF(), style.shadowBlur, 0}},
                    &pill);

  painter.save();
  painter.setClipPath(pill, Qt::IntersectClip);
  if (_source) {
    // What the lens shows: the part of the source around the focal point, 1.25 times larger.
    const QPointF focus = g.lens.center() + g.focalOffset;
    const QSizeF seen = g.lens.size() / kLoupeMagnification;
    const QPointF seenTopLeft = focus - QPointF(seen.width() / 2, seen.height() / 2);
    const QRect grab = QRectF(_source->mapFromGlobal(mapToGlobal(seenTopLeft)), seen).toAlignedRect();
    if (!grab.isEmpty()) {
      const qreal ratio = devicePixelRatioF();
      QPixmap picture(grab.size() * ratio);
      picture.setDevicePixelRatio(ratio);
      picture.fill(Qt::transparent);
      _source->render(&picture, QPoint(), QRegion(grab));
      const QPointF at = mapFromGlobal(_source->mapToGlobal(QPointF(grab.topLeft())));
      // The focal point lands on the lens' centre.
      const QRectF target(g.lens.center() + (at - focus) * kLoupeMagnification,
                          QSizeF(grab.size()) * kLoupeMagnification);
      painter.drawPixmap(target, picture, QRectF(QPointF(), QSizeF(picture.size())));
    }
  }
  painter.fillPath(pill, style.tint.toQColor());
  painter.restore();

  painter.setPen(QPen(data->colorScheme().onSurface.withOpacity(style.outlineAlpha).toQColor(), style.outlineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(pill);
}

}  // namespace brisel
