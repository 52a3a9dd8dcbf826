#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>
#include <functional>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/core/scope.h"
#include "platform/testsupport/manual_clock.h"

namespace brisel::test {

// The kit's frame clock driven by hand while the object lives.
class ManualFrames {
 public:
  static constexpr std::chrono::microseconds kFrame{16'000};

  ManualFrames() : _previous(FrameClock::setInstance(&frames)) {}
  ~ManualFrames() { FrameClock::setInstance(_previous); }

  korvel::testing::ManualClock clock;
  FrameClock frames{clock, kFrame};

 private:
  FrameClock* _previous;
};

// Delivers the refreshes that scope changes scheduled.
inline void settle() {
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
}

// A widget whose refresh reads scopes through `read`.
class Reader : public QWidget {
 public:
  Reader(QWidget* parent, std::function<void(ScopeWatcher&)> read)
      : QWidget(parent), _read(std::move(read)), watcher(new ScopeWatcher(this, [this] { _read(*watcher); })) {
    watcher->refreshNow();
  }
  int refreshes() const { return watcher->refreshCount(); }

 private:
  std::function<void(ScopeWatcher&)> _read;

 public:
  ScopeWatcher* watcher;
};

// A top-level widget shown off-screen and made the active window, so that its children count
// as visible and can hold focus.
inline void showOffscreen(QWidget& window, QSize size = {800, 600}) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.resize(size);
  window.show();
  QApplication::setActiveWindow(&window);
  settle();
}

// Sends a left-button press, move (with the button held) or release at `at` straight to `w`.
inline void sendMouse(QWidget* w, QEvent::Type type, QPointF at) {
  const bool held = type != QEvent::MouseButtonRelease;
  QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

}  // namespace brisel::test
