#include "brisel_ui/navigation/bar_item_presence.h"

#include <gtest/gtest.h>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/navigation/bar_item_presence_view.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/navigation/presence_rendering.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

TEST(PresenceFlags, EachKindReadsTheRouteRecordItsOwnWay) {
  const BarItems covered{.lifted = true, .moving = true, .shown = false, .tracking = std::nullopt};
  const BarItems dragged{.lifted = true, .moving = true, .shown = false, .tracking = 0.3};
  const BarItems moving{.lifted = false, .moving = true, .shown = false};
  EXPECT_EQ(presenceFlagsOf(PresenceKind::item, std::nullopt), BarItems{});
  EXPECT_EQ(presenceFlagsOf(PresenceKind::item, moving), moving);
  EXPECT_EQ(presenceFlagsOf(PresenceKind::title, moving), BarItems{}) << "not lifted: present whatever moves";
  EXPECT_EQ(presenceFlagsOf(PresenceKind::title, covered), (BarItems{true, false, false, std::nullopt}));
  EXPECT_EQ(presenceFlagsOf(PresenceKind::foot, dragged), (BarItems{true, false, false, 0.3}));
  EXPECT_EQ(presenceFlagsOf(PresenceKind::held, covered, 0.25), (BarItems{true, false, false, 0.75}));
  EXPECT_EQ(presenceFlagsOf(PresenceKind::held, covered), (BarItems{true, false, false, 0.0}));
}

class BarItemPresenceTest : public ::testing::Test {
 protected:
  test::ManualFrames manual;
  void advance(milliseconds ms) { manual.clock.advance(ms); }
  std::unique_ptr<BarItemPresenceState> make(PresenceKind kind) {
    return std::make_unique<BarItemPresenceState>(kind, manual.frames, manual.frames);
  }
};

TEST_F(BarItemPresenceTest, TheFirstCheckJumpsToItsTargetThenSpringsFollow) {
  auto item = make(PresenceKind::item);
  item->routeChanged(BarItems{});
  EXPECT_EQ(item->presence(), 1);
  EXPECT_FALSE(item->lifted());
  item->handleMotion(BarItems{.lifted = false, .moving = true, .shown = false});
  EXPECT_EQ(item->presenceTarget(), 0);
  advance(milliseconds(0));
  advance(milliseconds(160));
  EXPECT_GT(item->presence(), 0);
  EXPECT_LT(item->presence(), 1);
  EXPECT_TRUE(item->lifted()) << "lifted into the overlay while it moves";
  advance(milliseconds(1500));
  EXPECT_EQ(item->presence(), 0);
  item->handleMotion(BarItems{.lifted = false, .moving = false, .shown = false});
  EXPECT_FALSE(item->lifted());
}

TEST_F(BarItemPresenceTest, TheItemSpringBouncesAndTheTitleSpringDoesNot) {
  auto item = make(PresenceKind::item);
  auto title = make(PresenceKind::title);
  const BarItems covered{.lifted = true, .moving = true, .shown = false};
  item->routeChanged(covered);
  title->routeChanged(covered);
  EXPECT_EQ(item->presence(), 0);
  EXPECT_EQ(title->presence(), 0);
  item->handleMotion(BarItems{});
  title->handleMotion(BarItems{});
  double itemPeak = 0, titlePeak = 0;
  for (int i = 0; i < 80; ++i) {
    advance(milliseconds(16));
    itemPeak = std::max(itemPeak, item->presence());
    titlePeak = std::max(titlePeak, title->presence());
  }
  EXPECT_GT(itemPeak, 1.01) << "bounce 0.25 overshoots";
  EXPECT_LE(titlePeak, 1.0 + 1e-9);
  EXPECT_EQ(item->presence(), 1);
  EXPECT_EQ(title->presence(), 1);
}

TEST_F(BarItemPresenceTest, ATitleUnderARouteThatIsNotLiftedStaysPresent) {
  auto title = make(PresenceKind::title);
  title->routeChanged(BarItems{.lifted = false, .moving = true, .shown = false});
  EXPECT_EQ(title->presence(), 1);
  title->handleMotion(BarItems{.lifted = false, .moving = true, .shown = false, .tracking = 0.2});
  advance(milliseconds(500));
  EXPECT_EQ(title->presence(), 1);
}

TEST_F(BarItemPresenceTest, InterruptingASpringKeepsItsVelocity) {
  auto item = make(PresenceKind::item);
  item->routeChanged(BarItems{.lifted = false, .moving = true, .shown = false});
  item->handleMotion(BarItems{});
  advance(milliseconds(0));
  advance(milliseconds(96));
  const double value = item->presence();
  const double velocity = item->presenceVelocity();
  ASSERT_GT(velocity, 0);
  item->handleMotion(BarItems{.lifted = false, .moving = true, .shown = false});
  EXPECT_EQ(item->presence(), value);
  EXPECT_DOUBLE_EQ(item->presenceVelocity(), velocity) << "the new run starts at the old speed";
  advance(milliseconds(16));
  EXPECT_GT(item->presence(), value) << "still carried up for a moment";
}

TEST_F(BarItemPresenceTest, AHeldPresenceFollowsTheRouteBelowAndJumps) {
  auto held = make(PresenceKind::held);
  held->routeChanged(BarItems{.lifted = true, .moving = true, .shown = false}, 1.0);
  EXPECT_EQ(held->presence(), 0);
  held->handleMotion(BarItems{.lifted = true, .moving = true, .shown = false}, 0.4);
  EXPECT_TRUE(held->followsTracking());
  EXPECT_DOUBLE_EQ(held->presence(), 0.6) << "1 − the secondary animation";
  held->handleMotion(BarItems{.lifted = true, .moving = true, .shown = true});
  EXPECT_EQ(held->presence(), 1) << "a held presence jumps, no spring";
  EXPECT_FALSE(held->followsTracking());
}

// A card page whose dock shows the same tab at the same place: the tab stays still and only
// a differing glyph swaps.
TEST_F(BarItemPresenceTest, ATabOnBothPagesStaysAndSwapsOnlyItsGlyph) {
  int navigator = 0, below = 0, above = 0, glyphA = 0, glyphB = 0;
  const QRectF tab(100, 700, 64, 48);
  auto leaving = make(PresenceKind::item);
  leaving->setPlace({&below, &navigator, tab, &glyphA});
  leaving->routeChanged(BarItems{});
  auto arriving = make(PresenceKind::item);
  arriving->setPlace({&above, &navigator, tab.translated(0.3, -0.2), &glyphB});
  arriving->routeChanged(BarItems{.lifted = false, .moving = true, .shown = false});
  ASSERT_EQ(arriving->presence(), 0);

  leaving->handleMotion(BarItems{.lifted = true, .moving = true, .shown = false});
  arriving->handleMotion(BarItems{.lifted = false, .moving = true, .shown = true});
  advance(milliseconds(0));  // the frame, then the matching pass after it
  EXPECT_EQ(arriving->presence(), 1);
  EXPECT_EQ(leaving->presence(), 0);
  EXPECT_EQ(arriving->swappedGlyph(), &glyphA);
  EXPECT_LT(arriving->swap(), 1);
  advance(milliseconds(1200));
  EXPECT_EQ(arriving->swap(), 1);

  // The same glyph on both: no swap at all.
  auto again = make(PresenceKind::item);
  again->setPlace({&below, &navigator, tab, &glyphB});
  again->routeChanged(BarItems{.lifted = false, .moving = true, .shown = false});
  arriving->handleMotion(BarItems{.lifted = true, .moving = true, .shown = false});
  again->handleMotion(BarItems{});
  advance(milliseconds(0));
  EXPECT_EQ(again->presence(), 1);
  EXPECT_EQ(again->swappedGlyph(), nullptr);
}


TEST_F(BarItemPresenceTest, AnItemLiftsIntoTheTopLayerWhileItsPageMovesAndLandsInItsSlot) {
  QWidget window;
  auto* page = new QWidget(&window);
  page->setGeometry(40, 30, 300, 200);
  auto* button = new QWidget;
  auto* presence = new BarItemPresence(PresenceKind::item, button, page);
  presence->setGeometry(100, 20, 48, 40);
  test::showOffscreen(window);
  presence->setRoute(BarItems{});
  EXPECT_EQ(presence->state().presence(), 1);
  EXPECT_FALSE(presence->isLifted());
  EXPECT_TRUE(presence->isAncestorOf(button)) << "present and at rest: the item sits in its slot";

  // The page starts to leave.
  presence->setRoute(BarItems{.lifted = false, .moving = true, .shown = false});
  EXPECT_TRUE(presence->isLifted());
  EXPECT_FALSE(presence->isAncestorOf(button)) << "out of the page, so out of its picture";
  EXPECT_EQ(presence->liftedRect(), QRectF(140, 50, 48, 40)) << "drawn where its slot is on screen";
  EXPECT_EQ(presence->size(), QSize(48, 40)) << "the slot keeps its room";
  // The page moves under it: the lifted item follows its slot.
  advance(milliseconds(0));
  page->move(10, 30);
  advance(milliseconds(16));
  EXPECT_EQ(presence->liftedRect(), QRectF(110, 50, 48, 40));
  advance(milliseconds(1500));
  EXPECT_EQ(presence->state().presence(), 0);
  EXPECT_TRUE(presence->isLifted()) << "lifted while its route moves";

  presence->setRoute(BarItems{.lifted = false, .moving = false, .shown = false});
  EXPECT_FALSE(presence->isLifted());
  EXPECT_TRUE(presence->isAncestorOf(button)) << "back in its slot, its state kept";
  EXPECT_TRUE(childOfType<PresenceFrame>(presence)->testAttribute(Qt::WA_TransparentForMouseEvents))
      << "absent: no presses";

  presence->setRoute(BarItems{});
  EXPECT_TRUE(presence->isLifted()) << "lifted while it springs back";
  advance(milliseconds(0));
  advance(milliseconds(1500));
  EXPECT_EQ(presence->state().presence(), 1);
  EXPECT_FALSE(presence->isLifted());
  EXPECT_TRUE(presence->isAncestorOf(button));

  // A lifted item whose top layer goes first (the window closing) leaves nothing dangling.
  presence->setRoute(BarItems{.lifted = false, .moving = true, .shown = true});
  ASSERT_TRUE(presence->isLifted());
  delete window.findChild<QWidget*>(QStringLiteral("barItemLayer"));
  delete presence;
}

TEST_F(BarItemPresenceTest, WhatTheItemHoldsReadsItsPresence) {
  QWidget window;
  auto* reader = new test::Reader(nullptr, [](ScopeWatcher&) {});
  auto* presence = new BarItemPresence(PresenceKind::foot, reader, &window);
  test::showOffscreen(window);
  test::settle();
  BarItemPresenceState* const* seen = BarItemPresenceScope::maybeOf(*reader->watcher);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(*seen, &presence->state());
}


TEST_F(BarItemPresenceTest, AButtonAtTheSamePlaceOnThePushedPageTakesOverAndCrossFadesItsGlyph) {
  QWidget window;
  auto* home = new QWidget;
  auto* navigator = new Navigator(home, &window);
  navigator->setGeometry(0, 0, 400, 300);
  const auto button = [](QWidget* page, GlyphPtr glyph) {
    auto* presence = new BarItemPresence(PresenceKind::item, new BarItemGlyph(std::move(glyph)), page);
    presence->setGeometry(340, 12, 40, 40);
    return presence;
  };
  const GlyphPtr search = glyphs::search();
  const GlyphPtr edit = glyphs::edit();
  BarItemPresence* leaving = button(home, search);
  test::showOffscreen(window, {400, 300});
  leaving->followNavigator(navigator, 0);
  EXPECT_EQ(leaving->state().presence(), 1);

  auto* page = new QWidget;
  BarItemPresence* arriving = button(page, edit);
  navigator->push(page, RouteKind::card);
  arriving->followNavigator(navigator, 1);
  // Until the page has arrived and the hand-over has run after that frame.
  for (int frame = 0; frame < 100 && leaving->state().presence() != 0; ++frame) advance(milliseconds(16));

  EXPECT_EQ(leaving->state().presence(), 0) << "the old button vanishes at once";
  EXPECT_EQ(arriving->state().presence(), 1) << "the new one is there at once";
  auto* glyph = dynamic_cast<BarItemGlyph*>(arriving->child());
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->outgoing(), search) << "its glyph cross-fades from the old one";
  advance(milliseconds(16));
  advance(milliseconds(16));
  EXPECT_GT(arriving->state().pulse(), 0) << "and it pulses";
  EXPECT_LT(arriving->state().pulse(), 1);
  for (int frame = 0; frame < 100; ++frame) advance(milliseconds(16));
  EXPECT_EQ(arriving->state().swap(), 1);
  EXPECT_EQ(glyph->outgoing(), nullptr) << "a finished swap lets the old glyph go";
}

}  // namespace
}  // namespace brisel
