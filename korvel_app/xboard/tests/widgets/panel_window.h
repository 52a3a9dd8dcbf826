#pragma once

// A shown window under the panel theme of the default brand, for the kit's tests.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::xbtest {

struct PanelWindow {
  explicit PanelWindow(QSize size = {500, 400}, brisel::Brightness brightness = brisel::Brightness::light) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brightness}));
    page = new QWidget;
    theme = new XbBrandTheme(kXbDefaultBrand, page, &window);
    window.resize(size);
    theme->setGeometry(window.rect());
    window.show();
  }
  QWidget window;
  QWidget* page;
  XbBrandTheme* theme;
};

// `root` as the first route of a navigator under the default brand, filling `window`, which is
// shown at `size` as the active window.
inline brisel::Navigator* showInNavigator(QWidget& window, QWidget* root, QSize size) {
  auto* navigator = new brisel::Navigator(new XbBrandTheme(kXbDefaultBrand, root), &window);
  window.resize(size);
  navigator->setGeometry(window.rect());
  window.show();
  QApplication::setActiveWindow(&window);
  return navigator;
}

// A frame clock driven by hand, standing in for the interface's one while it lives.
struct ManualFrames {
  ManualFrames() : frames(clock) { previous = brisel::FrameClock::setInstance(&frames); }
  ~ManualFrames() { brisel::FrameClock::setInstance(previous); }
  void advance(std::chrono::milliseconds by) {
    for (auto left = by; left.count() > 0; left -= std::chrono::milliseconds(16))
      clock.advance(std::min(left, std::chrono::milliseconds(16)));
  }
  korvel::testing::ManualClock clock;
  brisel::FrameClock frames;
  brisel::FrameClock* previous;
};

// One turn of a test that runs the application's clock and the frames by hand: the queued work,
// 20 ms of the clock, 50 ms of frames and the deletions they asked for.
inline void stepClockAndFrames(korvel::testing::ManualClock& clock, ManualFrames& frames) {
  async::drainMicrotasks();
  QCoreApplication::processEvents();
  clock.advance(std::chrono::milliseconds(20));
  frames.advance(std::chrono::milliseconds(50));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns until `done` holds, within the tests' safety limit.
inline bool stepUntil(korvel::testing::ManualClock& clock, ManualFrames& frames, const std::function<bool()>& done) {
  return korvel::testing::processEventsUntil(
      [&] {
        stepClockAndFrames(clock, frames);
        return done();
      },
      korvel::testing::kSafetyTimeout);
}

// A press and a release at `at` in `window`, delivered to the widget the window system would
// pick there (the deepest one that takes mouse events), in its own coordinates.
inline QWidget* clickAt(QWidget& window, QPoint at, bool release = true) {
  QWidget* target = window.childAt(at);
  if (!target) target = &window;
  const QPoint local = target->mapFrom(&window, at);
  QTest::mousePress(target, Qt::LeftButton, {}, local);
  if (release) QTest::mouseRelease(target, Qt::LeftButton, {}, local);
  return target;
}

}  // namespace korvel::xboard::xbtest
