#pragma once

// The dashboard's cards in the kit root over the screens fixture, the fixture's time and the
// frames moved by hand.

#include <QApplication>
#include <QTest>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/core/method.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::cards_fixture {

class DashboardCardsTest : public ::testing::Test {
 protected:
  explicit DashboardCardsTest(std::vector<container::Override> extra = {}) : fixture(std::move(extra)) {
    previous = brisel::FrameClock::setInstance(&frames);
    entry::seedDashboard(fixture);
    fixture.core().answer(core::CoreMethod::routeWatch, R"({"core-epoch": 1, "route-version": 1})");
  }
  ~DashboardCardsTest() override {
    root.reset();
    brisel::FrameClock::setInstance(previous);
  }

  // Shows the kit root with an empty page; `place` puts cards on it.
  void showRoot() {
    root = entry::makeEntryRoot(fixture, entry::EntryPage::dashboardPainters, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
  }
  template <class W>
  W* place(W* card, QRect geometry, DashboardDensity density = DashboardDensity::standard) {
    if (!root) showRoot();
    auto* holder = new QWidget(root->home());
    holder->setGeometry(root->home()->rect());
    new DashboardDensityScope(holder, {density, 1});
    card->setParent(holder);
    card->setGeometry(geometry);
    holder->show();
    card->show();
    settle();
    return card;
  }

  // Posted refreshes, microtasks and due timers of the fixture's clock, then `by` of frames.
  void settle(std::chrono::milliseconds by = std::chrono::milliseconds(0)) {
    for (int round = 0; round < 4; ++round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
      async::drainMicrotasks();
      appClock().advance(std::chrono::milliseconds(0));
    }
    for (auto left = by; left > std::chrono::milliseconds(0); left -= std::chrono::milliseconds(16)) {
      frameClock.advance(std::min(left, std::chrono::milliseconds(16)));
      QCoreApplication::sendPostedEvents();
    }
  }
  // The fixture's own time: probe settling, cool-downs, the start hold.
  void advance(std::chrono::milliseconds by) {
    appClock().advance(by);
    settle();
  }
  korvel::testing::ManualClock& appClock() {
    return dynamic_cast<korvel::testing::ManualClock&>(fixture.container().clock());
  }
  // Until `done`, for what ends on another thread (the quality cache's reads).
  template <class F>
  bool settleUntil(F done) {
    return korvel::testing::processEventsUntil(
        [&] {
          settle();
          return done();
        },
        std::chrono::seconds(20));
  }
  // A click where the pointer would land: on the deepest child under the point.
  static void click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    const QPoint point = at.x() < 0 ? widget->rect().center() : at;
    QWidget* target = widget->childAt(point);
    if (!target) target = widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, point));
  }

  korvel::testing::ManualClock frameClock;
  brisel::FrameClock frames{frameClock, std::chrono::milliseconds(16)};
  brisel::FrameClock* previous = nullptr;
  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
};

}  // namespace korvel::screens::cards_fixture
