#include "codeloom/scroll.h"

#include <algorithm>

#include "brisel_ui/motion/animation_controller.h"

namespace korvel::codeloom {

ScrollController::ScrollController(brisel::FrameClock& clock) : _clock(&clock) {}

ScrollController::~ScrollController() = default;

double ScrollController::clamped(double pixels) const { return std::clamp(pixels, 0.0, _maxExtent); }

void ScrollController::setExtents(double viewportExtent, double contentExtent) {
  const double maxExtent = std::max(0.0, contentExtent - viewportExtent);
  if (_hasPosition && viewportExtent == _viewportExtent && maxExtent == _maxExtent) return;
  _hasPosition = true;
  _viewportExtent = viewportExtent;
  _maxExtent = maxExtent;
  _pixels = clamped(_pixels);
  _listeners.call();
}

void ScrollController::setPixels(double pixels) {
  pixels = clamped(pixels);
  if (pixels == _pixels) return;
  _pixels = pixels;
  _listeners.call();
}

void ScrollController::jumpTo(double pixels) {
  stopAnimation();
  setPixels(pixels);
}

bool ScrollController::isAnimating() const { return _animation && _animation->isAnimating(); }

void ScrollController::stopAnimation() {
  _done = {};
  if (_animation) _animation->stop();
}

void ScrollController::animateTo(double target, std::chrono::milliseconds duration, const brisel::Curve& curve,
                                 std::function<void()> done) {
  stopAnimation();
  target = clamped(target);
  if (duration.count() <= 0 || target == _pixels) {
    setPixels(target);
    if (done) done();
    return;
  }
  if (!_animation) {
    _animation = std::make_unique<brisel::AnimationController>(*_clock, duration);
    _animationListener = _animation->addListener([this] {
      const double t = _curve ? _curve->transform(_animation->value()) : _animation->value();
      setPixels(_from + (_to - _from) * t);
    });
    _animationStatus = _animation->addStatusListener([this](brisel::AnimationStatus status) {
      if (status != brisel::AnimationStatus::completed) return;
      if (auto done = std::exchange(_done, {})) done();
    });
  }
  _from = _pixels;
  _to = target;
  _curve = &curve;
  _done = std::move(done);
  _animation->setDuration(duration);
  _animation->setValue(0);
  _animation->forward();
}

}  // namespace korvel::codeloom
