#include "korvel_app/screens/settings/about/developer_mode_detector.h"

#include <QMouseEvent>
#include <utility>

namespace korvel::screens::detail {

DeveloperModeDetector::DeveloperModeDetector(QWidget* child, async::Clock& clock, std::function<void()> onDetected,
                                             QWidget* parent)
    : QWidget(parent), _child(child), _clock(clock), _onDetected(std::move(onDetected)) {
  _child->setParent(this);
  // The taps are the detector's: the tile itself never takes the pointer.
  _child->setAttribute(Qt::WA_TransparentForMouseEvents);
  _child->show();
}

QSize DeveloperModeDetector::sizeHint() const { return _child->sizeHint(); }

void DeveloperModeDetector::resizeEvent(QResizeEvent*) { _child->setGeometry(rect()); }

void DeveloperModeDetector::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _pressed = true;
  event->accept();
}

void DeveloperModeDetector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
  _pressed = false;
  event->accept();
  // A press dragged off the tile is no tap.
  if (rect().contains(event->position().toPoint())) tap();
}

void DeveloperModeDetector::tap() {
  ++_count;
  if (_count < kTaps) {
    // Replacing the subscription cancels the previous timer.
    _timer = _clock.startTimer(kPause, [this] { _count = 0; });
    return;
  }
  _count = 0;
  _timer = {};
  if (_onDetected) _onDetected();
}

}  // namespace korvel::screens::detail
