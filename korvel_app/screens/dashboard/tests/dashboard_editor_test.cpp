// The dashboard editor over the fixture's settings: the sway at sample times of the frame
// clock, adding and removing with the presence motion, reordering with a real drag, and
// saving over a stored list that holds cards of other platforms.

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <numbers>

#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/dashboard/dashboard_editor.h"
#include "korvel_app/screens/dashboard/dashboard_grid.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"

namespace korvel::screens {
namespace dashboard_editor_test {

using namespace std::chrono_literals;
using models::DashboardWidget;
using enum models::DashboardWidget;

TEST(DashboardSway, PoseAtSampleTimes) {
  constexpr double kMax = 0.012217304763960306;
  struct Case {
    double t;
    int index;
    double angle;
    double dy;
  };
  const Case cases[] = {
      // At the start of a period the first card is upright and 1.25 below its place.
      {0, 0, 0, 1.25},
      {0, 1, kMax * std::sin(1.7), 1.25 * std::cos(1.7)},
      // Six cycles a period for index 0: a quarter cycle in, the card leans furthest.
      {1.0 / 24, 0, kMax, 1.25 * std::cos(std::numbers::pi / 2)},
      // Seven for index 4, five for index 5.
      {0.25, 4, kMax * std::sin(2 * std::numbers::pi * 7 * 0.25 + 1.7 * 4), 1.25 * std::cos(2 * std::numbers::pi * 7 * 0.25 + 1.7 * 4)},
      {0.5, 5, kMax * std::sin(2 * std::numbers::pi * 5 * 0.5 + 1.7 * 5), 1.25 * std::cos(2 * std::numbers::pi * 5 * 0.5 + 1.7 * 5)},
      {1.0 / 6, 0, 0, 1.25},
  };
  for (const Case& c : cases) {
    const DashboardSwayPose pose = dashboardSwayPose(c.t, c.index);
    EXPECT_NEAR(pose.angle, c.angle, 1e-12) << c.t << " " << c.index;
    EXPECT_NEAR(pose.dy, c.dy, 1e-12) << c.t << " " << c.index;
  }
  EXPECT_NEAR(dashboardSwayPose(0, 1).dy, -0.16106, 1e-4) << "about 0.16 up";
}

class DashboardEditorTest : public cards_fixture::DashboardCardsTest {
 protected:
  void store(List<DashboardWidget> widgets) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps s) {
      s.dashboardWidgets = widgets;
      return s;
    });
  }
  List<DashboardWidget> stored() { return fixture.container().read(providers::appSettingProvider).dashboardWidgets; }

  DashboardEditor* open(List<DashboardWidget> widgets) {
    store(widgets);
    if (!root) showRoot();
    holder = new QWidget(root->home());
    holder->setGeometry(root->home()->rect());
    new DashboardDensityScope(holder, {DashboardDensity::mobile, 1});
    editor = new DashboardEditor(
        fixture.container(), models::SupportPlatform::MacOS,
        visibleDashboardWidgets(widgets, models::SupportPlatform::MacOS),
        [this](DashboardWidget widget) {
          auto& card = cards[widget];
          if (!card) card = makeDashboardCard(widget, fixture.container());
          return card;
        },
        QMarginsF(16, 16, 16, 16), 8, [this] { ++ended; }, holder);
    editor->setGeometry(holder->rect());
    holder->show();
    editor->show();
    settle(16ms);
    return editor;
  }
  // The frames of the presence motion, and the settling after them.
  void runPresence() {
    settle(500ms);
    settle(32ms);
  }
  void clickAt(QWidget* widget) {
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle(16ms);
  }

  QWidget* holder = nullptr;
  DashboardEditor* editor = nullptr;
  std::map<DashboardWidget, QWidget*> cards;
  int ended = 0;
};

// The sway runs on the frame clock: at the start the first card stands upright, 1.25 lower.
TEST_F(DashboardEditorTest, CardsSwayOnTheFrameClock) {
  open({currentOutbound, networkSpeed, outboundMode});
  EXPECT_TRUE(editor->swaying());
  const double start = editor->swayValue();
  EXPECT_NEAR(start, 0.016 / 3.6, 0.01);
  settle(900ms);
  EXPECT_NEAR(editor->swayValue(), std::fmod(start + 0.9 / 3.6, 1.0), 0.01);
  const DashboardSwayPose pose = editor->poseOf(networkSpeed);
  EXPECT_EQ(pose, dashboardSwayPose(editor->swayValue(), 1));
}

TEST_F(DashboardEditorTest, UnderReducedMotionNothingSwaysAndCardsComeAtOnce) {
  frames.setReducedMotion(true);
  open({currentOutbound, networkSpeed});
  EXPECT_FALSE(editor->swaying());
  EXPECT_EQ(editor->poseOf(networkSpeed), DashboardSwayPose{});
  clickAt(editor->addButtonOf(outboundMode));
  settle(32ms);
  EXPECT_DOUBLE_EQ(editor->roomOf(outboundMode), 1);
  EXPECT_FALSE(editor->entering(outboundMode));
  frames.setReducedMotion(false);
}

// Removing saves at once and lets the card leave; adding it back before it has gone keeps
// its place, in the editor and in the stored list.
TEST_F(DashboardEditorTest, RemovingAndAddingBackKeepsTheCardsPlace) {
  open({currentOutbound, networkSpeed, outboundMode});
  EXPECT_FALSE(editor->removeButtonOf(currentOutbound)) << "the start button's card cannot be removed";
  clickAt(editor->removeButtonOf(networkSpeed));
  EXPECT_TRUE(editor->leaving(networkSpeed));
  EXPECT_EQ(stored(), (List<DashboardWidget>{currentOutbound, outboundMode}));
  // Leaving fades first, then gives its room back.
  settle(160ms);
  EXPECT_LT(editor->appearOf(networkSpeed), 1);
  EXPECT_DOUBLE_EQ(editor->roomOf(networkSpeed), 1);
  clickAt(editor->addButtonOf(networkSpeed));
  EXPECT_FALSE(editor->leaving(networkSpeed));
  EXPECT_EQ(stored(), (List<DashboardWidget>{currentOutbound, networkSpeed, outboundMode}));
  runPresence();
  EXPECT_EQ(editor->cards(), (std::vector<DashboardWidget>{currentOutbound, networkSpeed, outboundMode}));
  EXPECT_DOUBLE_EQ(editor->roomOf(networkSpeed), 1);

  clickAt(editor->removeButtonOf(outboundMode));
  runPresence();
  EXPECT_EQ(editor->cards(), (std::vector<DashboardWidget>{currentOutbound, networkSpeed}));
}

// An added card comes at the end, grows in, and the list scrolls to it.
TEST_F(DashboardEditorTest, AddingAppendsAndRevealsTheCard) {
  open({currentOutbound, networkSpeed, outboundMode, networkTakeover, intranetIp});
  ASSERT_TRUE(editor->addButtonOf(memoryInfo));
  const double before = editor->list()->list().pixels();
  clickAt(editor->addButtonOf(memoryInfo));
  EXPECT_TRUE(editor->entering(memoryInfo));
  EXPECT_EQ(editor->cards().back(), memoryInfo);
  EXPECT_EQ(stored().back(), memoryInfo);
  settle(120ms);
  const double room = editor->roomOf(memoryInfo);
  EXPECT_GT(room, 0);
  EXPECT_LT(room, 1);
  runPresence();
  EXPECT_FALSE(editor->entering(memoryInfo));
  EXPECT_GT(editor->list()->list().pixels(), before) << "scrolled to the new card";
}

// With every card shown nothing is offered, and the section is not there at all.
TEST_F(DashboardEditorTest, NothingToOfferShowsNoSection) {
  open({currentOutbound, networkSpeed, outboundMode, networkTakeover, serviceStatus, profiles, proxyGroups,
        connectionStats, intranetIp, memoryInfo});
  EXPECT_TRUE(editor->offeredCards().empty());
  EXPECT_FALSE(editor->addButtonOf(memoryInfo));
}

// A drag with the mouse moves a card; the save keeps the card of another platform after the
// card it followed.
TEST_F(DashboardEditorTest, DraggingReordersAndSavingKeepsOtherPlatformsCards) {
  open({currentOutbound, vpnButton, networkSpeed, outboundMode});
  ASSERT_EQ(editor->cards(), (std::vector<DashboardWidget>{currentOutbound, networkSpeed, outboundMode}));
  editor->list()->list().layoutNow();
  QWidget* first = editor->rowOf(currentOutbound);
  QWidget* last = editor->rowOf(outboundMode);
  ASSERT_TRUE(first && last);
  QWidget* view = editor->list();
  const QPoint from = first->mapTo(view, QPoint(first->width() / 2, 20));
  const QPoint to = last->mapTo(view, QPoint(last->width() / 2, last->height() - 4));
  QTest::mousePress(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 20));
  settle(16ms);
  EXPECT_EQ(editor->list()->draggedIndex(), 0) << "the drag starts at once";
  for (int step = 1; step <= 8; ++step) {
    QTest::mouseMove(view, from + (to - from) * step / 8);
    settle(16ms);
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  settle(400ms);
  EXPECT_EQ(editor->cards(), (std::vector<DashboardWidget>{networkSpeed, outboundMode, currentOutbound}));
  EXPECT_EQ(stored(), (List<DashboardWidget>{networkSpeed, outboundMode, currentOutbound, vpnButton}));
}

// The page's list changing from outside replaces the editor's.
TEST_F(DashboardEditorTest, NewInputFromThePageReplacesTheCards) {
  open({currentOutbound, networkSpeed});
  editor->setVisibleCards({currentOutbound, profiles});
  EXPECT_EQ(editor->cards(), (std::vector<DashboardWidget>{currentOutbound, profiles}));
  editor->setVisibleCards({currentOutbound, profiles});
  EXPECT_EQ(editor->cards(), (std::vector<DashboardWidget>{currentOutbound, profiles}));
}

}  // namespace dashboard_editor_test
}  // namespace korvel::screens
