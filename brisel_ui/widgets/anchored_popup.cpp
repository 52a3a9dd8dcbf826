#include "brisel_ui/widgets/anchored_popup.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScreen>
#include <algorithm>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlay/popup_morph.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/widgets/kit_helpers.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

constexpr auto kTransition = 200ms;
// Room around the content for its shadows.
constexpr int kShadowRoom = 48;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

void paintOpen(QPainter& p, const PopupMorphFrame& f, std::optional<double> t) {
  if (!t || f.own.isEmpty()) {
    p.drawPixmap(f.own.topLeft(), *f.content, f.contentSource);
    return;
  }
  const PopupOpenShape g = popupOpenGeometry(popupMorphSource(f.source, f.bareSource), f.own, *t);
  const double e = clamp01(g.progress);
  const QPainterPath outline = roundedSuperellipsePath(g.shape, g.radius);
  BoxShadows shadows = f.shadows;
  for (BoxShadow& s : shadows) s.color = s.color.withOpacity(s.color.alpha() / 255.0 * e);
  paintPopupShadows(p, g.shape, g.radius, shadows);
  p.fillPath(outline, Color::lerp(f.sourceColor, f.fillColor, e).toQColor());
  if (e <= 0) return;
  p.save();
  p.setClipPath(outline);
  p.setOpacity(p.opacity() * e);
  const double scale = g.shape.width() / f.own.width();
  p.translate(g.shape.center());
  p.scale(scale, scale);
  p.translate(-f.own.center());
  p.drawPixmap(f.own.topLeft(), *f.content, f.contentSource);
  p.restore();
}

}  // namespace

void paintPopupShadows(QPainter& painter, const QRectF& rect, double radius, const BoxShadows& shadows) {
  if (shadows.empty() || rect.isEmpty()) return;
  const double reach = shadowsExtent(shadows);
  QPainterPath outside;
  outside.setFillRule(Qt::OddEvenFill);
  outside.addRect(rect.adjusted(-reach, -reach, reach, reach));
  outside.addPath(roundedSuperellipsePath(rect, radius));
  painter.save();
  painter.setClipPath(outside, Qt::IntersectClip);
  for (const BoxShadow& shadow : shadows) {
    if (shadow.color.alpha() == 0) continue;
    QPointF origin;
    const QImage soft = softShape(roundedSuperellipsePath(rect.translated(shadow.offset), radius), 2 * shadow.sigma(),
                                  shadow.color.toQColor(), &origin);
    painter.drawImage(origin, soft);
  }
  painter.restore();
}

void paintPopupMorphFrame(QPainter& painter, const PopupMorphFrame& frame) {
  if (!frame.content) return;
  const auto phase = [](double value) -> std::optional<double> {
    return value >= 1 ? std::nullopt : std::optional(value * kPopupOpenSeconds);
  };
  if (!frame.closing) {
    paintOpen(painter, frame, phase(frame.value));
    return;
  }
  const PopupCloseLook look = popupSimpleClose(frame.source, frame.own, *frame.closing);
  painter.save();
  painter.setOpacity(painter.opacity() * look.opacity);
  painter.translate(look.pivot);
  painter.scale(look.scale, look.scale);
  painter.translate(-look.pivot);
  paintOpen(painter, frame, phase(frame.closedFrom));
  painter.restore();
}

struct AnchoredPopup::Private {
  AnchoredPopup* q;
  QWidget* host;
  std::function<std::optional<QRect>()> sourceRect;
  QWidget* content;
  Options options;
  FrameClock& clock;
  std::shared_ptr<detail::PopupPin> pin = std::make_shared<detail::PopupPin>();
  std::unique_ptr<AnimationController> animation;
  korvel::Subscription ticks;
  korvel::Subscription status;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  QRect anchor;  // global
  QPixmap picture;
  bool closing = false;
  double closedFrom = 1;
  bool placing = false;
  std::optional<QPointF> carriedDown;
  bool carriedMoved = false;

  // True when the event belonged to the carried press.
  bool carry(QEvent* event) {
    if (!carriedDown) return false;
    if (event->type() == QEvent::MouseMove) {
      const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
      // A mouse's slop is one pixel.
      if (QLineF(*carriedDown, at).length() > 1) carriedMoved = true;
      if (carriedMoved && options.carried.slide) options.carried.slide(at);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
      carriedDown.reset();
      if (carriedMoved && options.carried.release) options.carried.release(at);
      return true;
    }
    return false;
  }

  void place() {
    const QScopedValueRollback guard(placing, true);
    if (auto r = sourceRect ? sourceRect() : std::nullopt) anchor = *r;
    QScreen* screen = host ? host->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSizeF overlay = area.size();
    const QPointF origin = area.topLeft();
    std::optional<QRectF> avoid;
    if (options.avoid) avoid = options.avoid->translated(-origin);
    const detail::PopupLayoutDelegate delegate(QRectF(anchor).translated(-origin), {}, options.placement, avoid, pin);
    const QSizeF max = delegate.maxChildSize(overlay);
    // The content's margins are room for its own shadows: the popup is placed by what is inside them.
    const QMargins margins = content->contentsMargins();
    const QSize hint = content->sizeHint().shrunkBy(margins);
    const QSize size(int(std::min<double>(hint.width(), max.width())), int(std::min<double>(hint.height(), max.height())));
    const QPointF at = delegate.childPosition(overlay, size) + origin;
    content->setGeometry(QRect(QPoint(kShadowRoom, kShadowRoom), size).marginsAdded(margins));
    q->setGeometry(QRect(at.toPoint() - QPoint(kShadowRoom, kShadowRoom), size + QSize(2 * kShadowRoom, 2 * kShadowRoom)));
  }

  PopupMorphFrame frame() const {
    const ColorScheme& s = theme->colorScheme();
    return PopupMorphFrame{
        .source = QRectF(anchor.translated(-q->pos())),
        .own = QRectF(content->geometry().marginsRemoved(content->contentsMargins())),
        .content = &picture,
        .contentSource = QRectF(QPointF(content->contentsMargins().left(), content->contentsMargins().top()),
                                QSizeF(content->geometry().marginsRemoved(content->contentsMargins()).size())),
        .value = animation->value(),
        .closing = closing ? std::optional(clamp01(closedFrom > 0 ? 1 - animation->value() / closedFrom : 1))
                           : std::nullopt,
        .closedFrom = closedFrom,
        .bareSource = options.bareSource,
        .sourceColor = options.sourceColor.value_or(s.surfaceForLevel(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card)),
        .fillColor = s.surfaceForLevel(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card),
        .shadows = {BoxShadow{s.shadow.withOpacity(0.118 * (s.isDark() ? 1.5 : 1)), QPointF(0, 8), 29, 0}},
    };
  }

  bool animating() const { return closing || animation->value() < 1; }
};

AnchoredPopup::AnchoredPopup(QWidget* host, std::function<std::optional<QRect>()> sourceRect, QWidget* content,
                             Options options, FrameClock* clock)
    : QWidget(host, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      _d(std::make_unique<Private>(Private{this, host, std::move(sourceRect), content, std::move(options),
                                           clock ? *clock : FrameClock::instance()})) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  content->setParent(this);
  content->installEventFilter(this);
  _d->animation = std::make_unique<AnimationController>(_d->clock, kTransition);
  _d->ticks = _d->animation->addListener([this] {
    if (!_d->animating()) _d->content->show();
    update();
  });
  _d->status = _d->animation->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::dismissed && _d->closing) close();
  });
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    update();
  });
  _d->watcher->refreshNow();
}

AnchoredPopup::~AnchoredPopup() {
  if (_d->options.closed) _d->options.closed();
}

QWidget* AnchoredPopup::content() const { return _d->content; }
bool AnchoredPopup::isClosing() const { return _d->closing; }

void AnchoredPopup::relayout() {
  if (_d->closing) return;
  _d->place();
  if (_d->animating()) _d->picture = _d->content->grab();
}

void AnchoredPopup::open() {
  _d->place();
  _d->content->show();
  // One picture of the content for the whole opening; the live content returns at the end.
  _d->picture = _d->content->grab();
  _d->content->hide();
  show();
  setFocus();
  _d->animation->forward();
}

void AnchoredPopup::carryPress(QPointF downGlobal) {
  _d->carriedDown = downGlobal;
  _d->carriedMoved = false;
}

void AnchoredPopup::mouseMoveEvent(QMouseEvent* event) {
  if (!_d->carry(event)) QWidget::mouseMoveEvent(event);
}

void AnchoredPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (!_d->carry(event)) QWidget::mouseReleaseEvent(event);
}

void AnchoredPopup::dismiss() {
  if (_d->closing) return;
  if (_d->carriedDown) {
    _d->carriedDown.reset();
    if (_d->options.carried.cancel) _d->options.carried.cancel();
  }
  _d->closing = true;
  if (_d->content->isVisible()) _d->picture = _d->content->grab();
  _d->content->hide();
  // The close takes the full transition from wherever the opening stood.
  _d->closedFrom = _d->animation->value();
  const auto full = std::chrono::duration_cast<AnimationController::Duration>(kTransition);
  _d->animation->setReverseDuration(
      AnimationController::Duration(std::int64_t(double(full.count()) / std::max(_d->closedFrom, 0.001))));
  _d->animation->reverse();
  if (_d->animation->value() <= 0) close();
}

void AnchoredPopup::paintEvent(QPaintEvent*) {
  if (!_d->animating() || !_d->theme) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  paintPopupMorphFrame(p, _d->frame());
}

void AnchoredPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape && event->key() != Qt::Key_Back) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (!(_d->options.back && _d->options.back())) dismiss();
}

void AnchoredPopup::mousePressEvent(QMouseEvent* event) {
  // A press outside the popup closes it; the popup's own press goes to its content.
  if (!_d->content->geometry().marginsRemoved(_d->content->contentsMargins()).contains(event->position().toPoint()))
    dismiss();
}

bool AnchoredPopup::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::ApplicationDeactivate) dismiss();
  if (event->type() == QEvent::Close && !_d->closing && _d->animation->value() > 0) {
    // Closed by the system (a press outside, a lost grab): no animation can run any more.
    _d->closing = true;
  }
  return QWidget::event(event);
}

bool AnchoredPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _d->content && _d->carry(event)) return true;
  // The content changed its size (a submenu opened): placed again, its right edge pinned.
  if (watched == _d->content && event->type() == QEvent::Resize && !_d->placing && !_d->closing && !_d->animating())
    relayout();
  return QWidget::eventFilter(watched, event);
}

}  // namespace brisel
