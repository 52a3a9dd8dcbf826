#include "brisel_ui/overlays/alert_route.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/modal_focus.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

// The spring's own pace: the curve is sampled over this much spring time.
constexpr auto kAlertDuration = 404ms;
constexpr double kStartScale = 1.2;

QWidget* hostFor(QWidget* context) {
  for (QWidget* w = context; w; w = w->parentWidget())
    if (dynamic_cast<Navigator*>(w)) return w;
  return context->window();
}

}  // namespace

const Curve& alertCurve() {
  static const SpringCurve curve(SpringDescription::fromDuration(0.275, 0), 0.404);
  return curve;
}

double alertScale(double value, std::optional<double> frozen) {
  return frozen ? *frozen : kStartScale + (1.0 - kStartScale) * value;
}

struct AlertRoute::Private {
  QWidget* host = nullptr;
  QWidget* content = nullptr;
  bool dismissible = true;
  std::function<bool()> mayDismiss;
  std::unique_ptr<AnimationController> animation;

  bool dismissesNow() const { return dismissible && (!mayDismiss || mayDismiss()); }
  korvel::Subscription ticks;
  korvel::Subscription status;
  std::optional<double> frozen;
  std::optional<int> result;
  std::function<void(std::optional<int>)> closed;
  QPixmap picture;
  // Where the picture lies in the content.
  QPoint pictureAt;
  // The close's picture is taken by the first frame that draws it.
  bool pictureDue = false;
  std::function<QRect()> paintedArea;
  ScopeWatcher* watcher = nullptr;
  detail::ModalFocus* focus = nullptr;
  ThemeDataPtr theme;
  std::optional<Color> veil;

  // The direction the curve was taken in, kept while the animation runs: closing from rest
  // runs the spring backwards in time, a close during the entrance keeps the entrance's curve.
  std::optional<AnimationStatus> curveDirection;

  double curved() const {
    const double v = animation->value();
    if (curveDirection == AnimationStatus::reverse) return 1 - alertCurve().transform(1 - v);
    return alertCurve().transform(v);
  }
  bool moving() const { return animation->value() < 1 || animation->status() == AnimationStatus::reverse; }

  // A content filling the window but painting a card in it is taken as that card alone: a
  // full-window picture costs a frame's time to take and each fade frame to draw. What the
  // content leaves unpainted stays clear (a grab would fill it with the palette's window
  // colour, hiding the page under the veil while the alert moves).
  void takePicture() {
    const QRect area = paintedArea ? paintedArea().intersected(content->rect()) : content->rect();
    pictureAt = area.topLeft();
    picture = QPixmap();
    if (area.isEmpty()) return;
    const qreal ratio = content->devicePixelRatioF();
    picture = QPixmap(area.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    content->render(&picture, QPoint(), QRegion(area), QWidget::DrawChildren);
  }
};

AlertRoute::AlertRoute(QWidget* host, QWidget* content, bool dismissible, FrameClock* clock,
                       std::function<QRect()> paintedArea, ThemeDataPtr theme)
    : QWidget(host), _d(std::make_unique<Private>()) {
  // Before the content arrives, so that it is built in it from the first picture on.
  if (theme) new Theme(this, std::move(theme));
  _d->host = host;
  _d->content = content;
  _d->paintedArea = std::move(paintedArea);
  _d->dismissible = dismissible;
  content->setParent(this);
  _d->animation = std::make_unique<AnimationController>(clock ? *clock : FrameClock::instance(), kAlertDuration);
  _d->ticks = _d->animation->addListener([this] {
    if (!_d->moving() && !_d->content->isVisible()) _d->content->show();
    update();
  });
  _d->status = _d->animation->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::dismissed || status == AnimationStatus::completed) _d->curveDirection.reset();
    else if (!_d->curveDirection) _d->curveDirection = status;
    if (status != AnimationStatus::reverse) _d->frozen.reset();
    if (status == AnimationStatus::dismissed) {
      if (auto closed = std::exchange(_d->closed, {})) closed(_d->result);
      hide();
      deleteLater();
    }
  });
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    update();
  });
  _d->watcher->refreshNow();
  host->installEventFilter(this);
  setGeometry(host->rect());
  content->setGeometry(rect());
  setFocusPolicy(Qt::StrongFocus);
  _d->focus = new detail::ModalFocus(this);
  show();
  raise();
  setFocus();
  // One picture of the dialog for the entrance; the live dialog returns when it stands.
  _d->takePicture();
  content->hide();
  _d->animation->forward();
}

AlertRoute::~AlertRoute() = default;

void AlertRoute::onClosed(std::function<void(std::optional<int>)> closed) { _d->closed = std::move(closed); }
void AlertRoute::setDismissGuard(std::function<bool()> mayDismiss) { _d->mayDismiss = std::move(mayDismiss); }
void AlertRoute::setVeil(Color colour) {
  _d->veil = colour;
  update();
}
bool AlertRoute::isClosing() const { return _d->animation->status() == AnimationStatus::reverse; }
double AlertRoute::value() const { return _d->curved(); }
double AlertRoute::scale() const { return alertScale(_d->curved(), _d->frozen); }

void AlertRoute::close(std::optional<int> result) {
  if (isClosing() || _d->animation->status() == AnimationStatus::dismissed) return;
  _d->result = result;
  // Taken when first drawn, last in that frame: what it paints first (the page under the veil,
  // readied by the same answer that closes the alert) need not wait for the picture.
  if (_d->content->isVisible()) _d->pictureDue = true;
  _d->content->hide();
  // A closing alert keeps the size it had and only fades out.
  const double now = scale();
  _d->animation->reverse();
  _d->frozen = now;
}

void AlertRoute::paintEvent(QPaintEvent*) {
  if (!_d->theme) return;
  const ColorScheme& s = _d->theme->colorScheme();
  const double v = std::clamp(_d->curved(), 0.0, 1.0);
  QPainter p(this);
  const Color veil = _d->veil.value_or(s.scrim.withOpacity(s.isDark() ? 0.48 : 0.2));
  p.fillRect(rect(), veil.withOpacity(veil.alpha() / 255.0 * v).toQColor());
  if (!_d->moving()) return;
  if (std::exchange(_d->pictureDue, false)) _d->takePicture();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(v);
  const QPointF centre = QRectF(rect()).center();
  const double k = scale();
  p.translate(centre);
  p.scale(k, k);
  p.translate(-centre);
  p.drawPixmap(QPointF(_d->content->pos() + _d->pictureAt), _d->picture);
}

void AlertRoute::mousePressEvent(QMouseEvent* event) {
  // Presses on the dialog's card belong to it; the rest of the area is the veil.
  if (const auto* dialog = dynamic_cast<AlertDialog*>(_d->content);
      dialog && dialog->surfaceRect().contains(dialog->mapFrom(this, event->position())))
    return;
  if (_d->dismissesNow()) close();
}

void AlertRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (_d->dismissesNow()) close();
  } else {
    QWidget::keyPressEvent(event);
  }
}

bool AlertRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _d->host && event->type() == QEvent::Resize) {
    setGeometry(_d->host->rect());
    _d->content->setGeometry(rect());
  }
  return QWidget::eventFilter(watched, event);
}

bool AlertRoute::focusNextPrevChild(bool next) {
  return _d->focus->cycle(next) || QWidget::focusNextPrevChild(next);
}

AlertRoute* showAlertDialog(QWidget* context, QWidget* content, bool dismissible, FrameClock* clock,
                            std::function<QRect()> paintedArea, ThemeDataPtr theme) {
  return new AlertRoute(hostFor(context), content, dismissible, clock, std::move(paintedArea), std::move(theme));
}

}  // namespace brisel
