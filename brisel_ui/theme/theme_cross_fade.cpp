#include "brisel_ui/theme/theme_cross_fade.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

// Rounds of posted refreshes the new theme may take to settle before its picture is taken.
constexpr int kSettleRounds = 4;

QImage premultiplied(const QPixmap& pixmap) {
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void paintThemeCrossFadeFrame(QPainter& painter, const QRectF& rect, const QImage& current, const QImage& old,
                              double a) {
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (!current.isNull()) painter.drawImage(rect, current);
  else painter.fillRect(rect, Qt::transparent);
  // Over an opaque new picture this is new × (1 − a) + old × a. (Qt's additive mode scales a
  // source drawn with an opacity twice, so the destination-out and plus pair is not used.)
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(std::clamp(a, 0.0, 1.0));
  painter.drawImage(rect, old);
  painter.restore();
}

// Draws the fade over the real content, which it hides: being opaque, nothing under it
// repaints while the fade runs.
class ThemeCrossFade::Overlay final : public QWidget {
 public:
  explicit Overlay(ThemeCrossFade* owner) : QWidget(owner), _owner(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double a = 1 - _owner->progress();
    if (_owner->_snapshot.isNull() || a <= 0) return;
    QPainter painter(this);
    paintThemeCrossFadeFrame(painter, rect(), _owner->_current, _owner->_snapshot, a);
  }
  // Any input ends the fade.
  void mousePressEvent(QMouseEvent*) override { _owner->drop(); }
  void wheelEvent(QWheelEvent*) override { _owner->drop(); }

 private:
  ThemeCrossFade* _owner;
};

ThemeCrossFade::ThemeCrossFade(ThemeDataPtr theme, QWidget* parent, std::chrono::milliseconds duration)
    : QWidget(parent),
      _scope(new Theme(this, std::move(theme))),
      _tickers(new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single)),
      _overlay(new Overlay(this)) {
  _controller = std::make_unique<AnimationController>(*_tickers, duration);
  _tick = _controller->addListener([this] {
    if (!isFading()) return;
    // From the first frame on the new theme has had its turn to refresh.
    if (_current.isNull() && progress() > 0) takeCurrentPicture();
    _overlay->update();
  });
  _status = _controller->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::completed) drop();
  });
}

ThemeCrossFade::~ThemeCrossFade() {
  _controller.reset();
  drop();
}

const ThemeDataPtr& ThemeCrossFade::theme() const { return _scope->value(); }

void ThemeCrossFade::setTheme(ThemeDataPtr theme) {
  const ThemeDataPtr& previous = _scope->value();
  if (previous && theme != previous) capture();
  _scope->setValue(std::move(theme));
}

void ThemeCrossFade::setChild(QWidget* child) {
  if (adoptChild(this, _child, child, rect()) && child) _overlay->raise();
}

double ThemeCrossFade::progress() const { return _controller->value(); }

void ThemeCrossFade::capture(bool force) {
  const bool canFade = (force || !FrameClock::instance().reducedMotion()) && isVisible() && !window()->isMinimized() &&
                       !size().isEmpty();
  if (!canFade) {
    drop();
    return;
  }
  // The picture of what is shown now, a running fade included.
  QImage picture = premultiplied(grab());
  if (picture.isNull()) {
    drop();
    return;
  }
  _snapshot = std::move(picture);
  _snapshotSize = size();
  _current = QImage();
  _overlay->setGeometry(rect());
  _overlay->raise();
  _overlay->show();
  _controller->setValue(0);
  _controller->forward();
  _overlay->update();
}

void ThemeCrossFade::takeCurrentPicture() {
  for (int round = 0; round < kSettleRounds; ++round) QCoreApplication::sendPostedEvents();
  if (_child) _current = premultiplied(_child->grab());
}

void ThemeCrossFade::holdAt(double t) {
  if (!isFading()) return;
  _controller->stop();
  _controller->setValue(t);
  if (_current.isNull()) takeCurrentPicture();
  _overlay->update();
}

void ThemeCrossFade::previewSwitch(ThemeDataPtr theme, double t) {
  if (theme == _scope->value()) return;
  capture(true);
  _scope->setValue(std::move(theme));
  holdAt(t);
}

void ThemeCrossFade::drop() {
  _snapshot = QImage();
  _snapshotSize = QSize();
  _current = QImage();
  if (_controller && _controller->isAnimating()) _controller->stop();
  _overlay->hide();
}

void ThemeCrossFade::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
  _overlay->setGeometry(rect());
  // The old picture no longer fits: the new theme shows fully.
  if (isFading() && size() != _snapshotSize) drop();
}

}  // namespace brisel
