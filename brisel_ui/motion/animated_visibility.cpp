#include "brisel_ui/motion/animated_visibility.h"

#include <QPainter>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/core/snapshot.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

constexpr auto kDuration = std::chrono::milliseconds(300);
const FlippedCurve kHideCurve(curves::kStandardAccelerate);

}  // namespace

AnimatedVisibility::AnimatedVisibility(Motion motion, bool visibility, QWidget* child, QWidget* parent)
    : QWidget(parent), _motion(motion), _visibility(visibility), _presented(child), _includeChild(visibility) {
  auto* tickers = new WidgetTickerProvider(this, WidgetTickerProvider::Kind::single);
  _controller = std::make_unique<AnimationController>(*tickers, kDuration, visibility ? 1.0 : 0.0);
  _animation = std::make_unique<CurvedAnimation>(*_controller, curves::kStandardDecelerate, &kHideCurve);
  _tick = _controller->addListener([this] { sync(); });
  _status = _controller->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::dismissed && !_visibility && _includeChild) _includeChild = false;
    sync();
  });
  if (child) child->setParent(this);
  sync();
}

AnimatedVisibility::~AnimatedVisibility() {
  _status = {};
  _tick = {};
  _animation.reset();
  _controller.reset();
}

void AnimatedVisibility::setChild(QWidget* child) {
  if (child && child->parentWidget() != this) {
    child->setParent(this);
    child->hide();
  }
  if (_visibility) {
    if (_presented && _presented != child) _presented->hide();
    _presented = child;
    _picture = {};
    sync();
  } else {
    _pending = child;
  }
}

void AnimatedVisibility::setVisibility(bool visibility) {
  if (visibility == _visibility) return;
  _visibility = visibility;
  if (visibility) {
    if (_pending) {
      if (_presented && _presented != _pending) _presented->hide();
      _presented = _pending;
      _pending = nullptr;
      _picture = {};
    }
    _includeChild = true;
    _controller->forward();
  } else if (_controller->status() == AnimationStatus::dismissed) {
    _includeChild = false;
  } else {
    _controller->reverse();
  }
  sync();
}

double AnimatedVisibility::value() const { return _animation->value(); }

QSize AnimatedVisibility::fullSize() const { return _presented ? _presented->sizeHint() : QSize(); }

QSize AnimatedVisibility::sizeHint() const {
  if (!_includeChild || !_presented) return {0, 0};
  const QSize full = fullSize();
  const double f = std::max(0.0, value());
  return _motion == Motion::sidebar ? QSize(int(std::ceil(full.width() * f)), full.height())
                                    : QSize(full.width(), int(std::ceil(full.height() * f)));
}

void AnimatedVisibility::sync() {
  // Hidden or hiding, nothing inside takes the pointer or focus.
  setAttribute(Qt::WA_TransparentForMouseEvents, !_visibility);
  const bool live = _includeChild && _visibility && _controller->status() == AnimationStatus::completed;
  if (_presented) {
    if (live) {
      _picture = {};
      resizeEvent(nullptr);
      _presented->show();
    } else {
      if (_includeChild && _picture.isNull()) {
        _presented->resize(fullSize());
        _picture = snapshotOf(*_presented);
      }
      _presented->hide();
    }
  }
  if (!_includeChild) _picture = {};
  updateGeometry();
  update();
}

void AnimatedVisibility::resizeEvent(QResizeEvent*) {
  if (!_presented) return;
  const QSize full = _motion == Motion::sidebar ? QSize(fullSize().width(), height()) : QSize(width(), fullSize().height());
  // Anchored at the start edge (sidebar) or the bottom (bottom navigation).
  const QPoint at = _motion == Motion::sidebar ? QPoint(0, 0) : QPoint(0, height() - full.height());
  _presented->setGeometry(QRect(at, full));
}

void AnimatedVisibility::paintEvent(QPaintEvent*) {
  if (_picture.isNull() || !_includeChild) return;
  QPainter painter(this);
  painter.setClipRect(rect());
  const double v = value();
  painter.setOpacity(std::clamp(v, 0.0, 1.0));
  const QSizeF full = _picture.deviceIndependentSize();
  QPointF at;
  if (_motion == Motion::sidebar) {
    // From one width before the start edge to its place.
    at = QPointF(-full.width() * (1 - v), 0);
  } else {
    // Bottom aligned, from one height below to its place.
    at = QPointF(0, height() - full.height() + full.height() * (1 - v));
  }
  painter.drawPixmap(at, _picture);
}

}  // namespace brisel
