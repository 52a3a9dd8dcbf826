#include "brisel_ui/overlays/sheet_scroll.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "brisel_ui/motion/drag_follower.h"
#include "brisel_ui/overlays/snap_sheet_model.h"

namespace brisel {

ScrollController::ScrollController(std::weak_ptr<detail::SheetModel> model, double initialScrollOffset)
    : _model(std::move(model)), _initialScrollOffset(initialScrollOffset) {}

ScrollController::~ScrollController() = default;

void ScrollController::beginDrag(bool hasScrollRoom) {
  _drag.reset();
  if (auto model = _model.lock()) {
    model->captureDragScale();
    _drag = std::make_unique<detail::SheetContentDrag>(*model, hasScrollRoom);
  }
}

double ScrollController::updateDrag(double fingerUp, bool hasScrollRoom) {
  if (!_drag || _model.expired()) return fingerUp;
  return _drag->update(fingerUp, hasScrollRoom, _heldByScrollbar);
}

double ScrollController::endDrag(double velocityUp) {
  auto drag = std::exchange(_drag, nullptr);
  if (!drag || _model.expired()) return velocityUp;
  return drag->end(velocityUp);
}

void ScrollController::cancelDrag() {
  auto drag = std::exchange(_drag, nullptr);
  if (drag && !_model.expired()) drag->cancel();
}

bool ScrollController::wheel(double pixels, bool hasScrollRoom, bool axisReversed) {
  auto model = _model.lock();
  if (!model) return true;
  return model->contentWheel(pixels, hasScrollRoom, axisReversed, _heldByScrollbar);
}

bool ScrollController::settling() const {
  auto model = _model.lock();
  return model && model->settling().value();
}

korvel::Subscription ScrollController::addSettlingListener(std::function<void(bool)> listener) {
  auto model = _model.lock();
  if (!model) return {};
  return model->settling().addListener([weak = _model, listener = std::move(listener)] {
    if (auto m = weak.lock()) listener(m->settling().value());
  });
}

bool ScrollController::expanded() const {
  auto model = _model.lock();
  return model && model->expanded().value();
}

korvel::Subscription ScrollController::addExpandedListener(std::function<void(bool)> listener) {
  auto model = _model.lock();
  if (!model) return {};
  return model->expanded().addListener([weak = _model, listener = std::move(listener)] {
    if (auto m = weak.lock()) listener(m->expanded().value());
  });
}

namespace {

// The scroll area's input, shared with the sheet.
class ScrollAreaCoupling final : public QObject {
 public:
  ScrollAreaCoupling(QAbstractScrollArea* area, std::unique_ptr<ScrollController> controller)
      : QObject(area), _bar(area->verticalScrollBar()), _controller(std::move(controller)) {
    area->viewport()->installEventFilter(this);
    _bar->installEventFilter(this);
    if (const double initial = _controller->initialScrollOffset(); initial > 0) {
      // The offset applies once the area knows its range.
      _initialRange = QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                                       [this, initial](int, int max) {
                                         if (max <= 0) return;
                                         _bar->setValue(int(initial));
                                         QObject::disconnect(_initialRange);
                                       });
    }
  }

 protected:
  // The filter still sees the viewport's events while the area is being destroyed, when it is
  // no longer a scroll area: it keeps to the bar it was given.
  bool eventFilter(QObject* watched, QEvent* event) override {
    QScrollBar* bar = _bar;
    if (!bar) return false;
    if (watched == bar) {
      if (event->type() == QEvent::MouseButtonPress) _controller->setHeldByScrollbar(true);
      if (event->type() == QEvent::MouseButtonRelease) _controller->setHeldByScrollbar(false);
      return false;
    }
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        _controller->beginDrag(hasScrollRoom());
        _lastY = mouse->globalPosition().y();
        _samples.clear();
        sample(mouse);
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_controller->dragging()) return false;
        const double up = _lastY - mouse->globalPosition().y();
        _lastY = mouse->globalPosition().y();
        sample(mouse);
        const double content = _controller->updateDrag(up, hasScrollRoom());
        if (content != 0) bar->setValue(bar->value() + int(std::lround(content)));
        return true;
      }
      case QEvent::MouseButtonRelease: {
        if (!_controller->dragging()) return false;
        _controller->endDrag(velocity());
        return true;
      }
      case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const double dy = pixels.isNull() ? wheel->angleDelta().y() : pixels.y();
        if (dy == 0) return false;
        // The wheel turned up (positive) scrolls towards the content's start.
        if (_controller->wheel(-dy, hasScrollRoom())) QCoreApplication::sendEvent(bar, event);
        // Either way the sheet below does not see it.
        event->accept();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool hasScrollRoom() const {
    return _bar && _bar->value() > _bar->minimum();
  }

  void sample(QMouseEvent* mouse) { _samples.add(mouse->timestamp() / 1000.0, mouse->globalPosition()); }

  // Upwards positive, pixels per second.
  double velocity() const { return -_samples.velocity().y(); }

  QPointer<QScrollBar> _bar;
  std::unique_ptr<ScrollController> _controller;
  QMetaObject::Connection _initialRange;
  double _lastY = 0;
  VelocityTracker _samples;
};

}  // namespace

void coupleScrollArea(QAbstractScrollArea* area, std::unique_ptr<ScrollController> controller) {
  if (!area || !controller) return;
  new ScrollAreaCoupling(area, std::move(controller));
}

}  // namespace brisel
