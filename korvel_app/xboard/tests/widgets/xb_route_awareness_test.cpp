// Whether a view stands in front: its route (a navigator's page, a sheet or an alert) and its
// tickers, as the notice pill and the result toasts ask it, and the changes they are told.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <vector>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

// A shown window with a navigator whose home page holds the view.
struct RouteWindow {
  RouteWindow() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    window.resize(500, 400);
    home = new QWidget;
    view = new QWidget(home);
    view->setGeometry(10, 10, 40, 20);
    navigator = new brisel::Navigator(home, &window);
    navigator->setGeometry(window.rect());
    window.show();
    brisel::FrameClock::instance().setReducedMotion(true);
  }
  ~RouteWindow() { brisel::FrameClock::instance().setReducedMotion(wasReduced); }

  void push() {
    navigator->push(new QLabel(QStringLiteral("上层")));
    navigator->finishTransition();
  }
  void pop() {
    navigator->pop();
    navigator->finishTransition();
  }
  // Lets every scheduled check run.
  static void settle() { ::korvel::testing::processEventsUntil([] { return false; }, 20ms); }

  bool wasReduced = brisel::FrameClock::instance().reducedMotion();
  QWidget window;
  QWidget* home;
  QWidget* view;
  brisel::Navigator* navigator;
};

TEST(XbRouteAwareness, TellsTheRouteAroundAViewAndWhetherItIsCurrent) {
  RouteWindow w;
  EXPECT_EQ(xbEnclosingRoute(w.view), w.home);
  EXPECT_TRUE(xbRouteIsCurrent(w.view));
  EXPECT_TRUE(xbViewIsInFront(w.view));

  w.push();
  EXPECT_FALSE(xbRouteIsCurrent(w.view)) << "covered by a page";
  EXPECT_FALSE(xbViewIsInFront(w.view));
  w.pop();
  EXPECT_TRUE(xbViewIsInFront(w.view));

  // An alert over the navigator covers its page; what stands in the alert is current.
  auto* inAlert = new QLabel(QStringLiteral("提示"));
  QPointer<brisel::AlertRoute> alert = brisel::showAlertDialog(w.view, inAlert);
  ASSERT_TRUE(alert);
  EXPECT_TRUE(w.view->isVisible()) << "the alert leaves the page shown";
  EXPECT_FALSE(xbRouteIsCurrent(w.view));
  EXPECT_EQ(xbEnclosingRoute(inAlert), alert.data());
  EXPECT_TRUE(xbRouteIsCurrent(inAlert));
  alert->close();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return !alert || !alert->isVisible(); }, 2000ms));
  EXPECT_TRUE(xbRouteIsCurrent(w.view));

  // Outside every route only the tickers count.
  QWidget loose;
  loose.setAttribute(Qt::WA_DontShowOnScreen);
  auto* child = new QWidget(&loose);
  EXPECT_EQ(xbEnclosingRoute(child), nullptr);
  EXPECT_TRUE(xbRouteIsCurrent(child));
  EXPECT_FALSE(xbViewIsInFront(child)) << "not shown";
  loose.show();
  EXPECT_TRUE(xbViewIsInFront(child));
}

TEST(XbRouteAwareness, ACoveredRouteIsInactiveAndPoppingTheCoverTellsOnce) {
  // Before the window: closing it at the end still tells the view is hidden.
  std::vector<bool> told;
  RouteWindow w;
  new XbRouteAwareness(w.view, [&](bool inFront) { told.push_back(inFront); });
  RouteWindow::settle();
  EXPECT_EQ(told, std::vector<bool>{true}) << "the first answer as the view is placed";

  w.push();
  RouteWindow::settle();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  w.pop();
  RouteWindow::settle();
  EXPECT_EQ(told, (std::vector<bool>{true, false, true})) << "one change for the pop";
}

TEST(XbRouteAwareness, AnAlertOverTheRouteAndItsClosingAreTold) {
  // Before the window: closing it at the end still tells the view is hidden.
  std::vector<bool> told;
  RouteWindow w;
  auto* awareness = new XbRouteAwareness(w.view, [&](bool inFront) { told.push_back(inFront); });
  RouteWindow::settle();
  told.clear();

  QPointer<brisel::AlertRoute> alert = brisel::showAlertDialog(w.view, new QLabel(QStringLiteral("提示")));
  RouteWindow::settle();
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_FALSE(awareness->inFront());
  alert->close();
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return told.size() == 2; }, 2000ms));
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST(XbRouteAwareness, TickersTurnedOffThenOnAreToldEvenWithinOneTurn) {
  // Before the window: closing it at the end still tells the view is hidden.
  std::vector<bool> told;
  RouteWindow w;
  new XbRouteAwareness(w.view, [&](bool inFront) { told.push_back(inFront); });
  RouteWindow::settle();
  told.clear();

  // An off-stage tab: its host hidden and shown again before the loop runs.
  w.home->hide();
  w.home->show();
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  w.view->hide();
  RouteWindow::settle();
  EXPECT_EQ(told, (std::vector<bool>{false, true, false}));
  w.view->show();
  EXPECT_EQ(told, (std::vector<bool>{false, true, false, true}));
}

TEST(XbRouteAwareness, ChangesAroundAViewThatStaysInFrontTellNothing) {
  RouteWindow w;
  int told = 0;
  new XbRouteAwareness(w.view, [&](bool) { ++told; });
  RouteWindow::settle();
  ASSERT_EQ(told, 1);

  // Siblings come and go, the page is moved and resized, a plain widget is raised over them all.
  auto* sibling = new QLabel(QStringLiteral("旁边"), w.home);
  sibling->show();
  w.home->resize(300, 300);
  auto* plain = new QWidget(&w.window);
  plain->show();
  plain->raise();
  RouteWindow::settle();
  delete sibling;
  delete plain;
  RouteWindow::settle();
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace korvel::xboard
