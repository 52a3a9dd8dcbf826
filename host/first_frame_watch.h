#pragma once

// Tells once when a window's first frame is out: after the first paint of any of its widgets,
// which the backing store flushes in the same pass. An update request can come before the
// window is exposed and then paints nothing, so it is no sign of a frame. Header-only and on
// Qt Widgets alone, so that the start-up benchmark's floor program reports the same moment.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

namespace vornix {

class FirstFrameWatch final : public QObject {
 public:
  FirstFrameWatch(QWidget* window, std::function<void()> drawn)
      : QObject(window), _window(window), _drawn(std::move(drawn)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == _window) {
      QCoreApplication::instance()->removeEventFilter(this);
      // Runs once the paint pass (and its flush) has returned to the event loop, ahead of the
      // ordinary work queued meanwhile.
      QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
    return false;
  }

  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    if (_drawn) std::exchange(_drawn, {})();
    return true;
  }

 private:
  QWidget* _window;
  std::function<void()> _drawn;
};

}  // namespace vornix
