// The search over the bar: the frames of its time lines, the springs and delays of its moves,
// how a reversal carries on, where it starts from and the layer's rectangles.

#include "korvel_app/screens/components/scaffold/search_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/motion.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens::detail {
namespace {

using namespace std::chrono_literals;
using SearchCh = SearchChannel;

constexpr double kSearchTestEps = 1e-9;

// An under-damped spring of mass 1 run from 0 to 1 at rest, in closed form.
double searchTestSpring(double stiffness, double ratio, double t) {
  const double omega = std::sqrt(stiffness);
  const double decay = ratio * omega;
  const double damped = omega * std::sqrt(1 - ratio * ratio);
  return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

double searchTestDroplet(double t) { return searchTestSpring(165, 0.8, t); }

SearchFrame uniformSearchFrame(double v) {
  SearchFrame frame;
  frame.values.fill(v);
  return frame;
}

const char* searchKindName(SearchReturn kind) {
  switch (kind) {
    case SearchReturn::group:
      return "group";
    case SearchReturn::morph:
      return "morph";
    case SearchReturn::droplet:
      return "droplet";
    case SearchReturn::pinch:
      return "pinch";
  }
  return "?";
}

brisel::SpringSimulation searchTestRun(const brisel::SpringDescription& spring, double from, double to) {
  return brisel::SpringSimulation(spring, from, to, 0, {0.001, 0.001, 0.001}, true);
}

TEST(SearchSprings, HaveTheirStiffnessAndDamping) {
  struct Case {
    const char* name;
    const brisel::SpringDescription& spring;
    double stiffness;
    double damping;
    double ratio;
  };
  const Case cases[] = {
      {"search", searchSpring(), 390, 29.622626487197245, 0.75},
      {"morph", searchMorphSpring(), 241, 23.907229032240437, 0.77},
      {"close", searchCloseSpring(), 600, 36.742346141747674, 0.75},
      {"droplet", brisel::dropletSpring(), 165, 20.55237212586421, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.spring.mass, 1);
    EXPECT_EQ(c.spring.stiffness, c.stiffness);
    EXPECT_DOUBLE_EQ(c.spring.damping, c.damping);
    EXPECT_DOUBLE_EQ(c.spring.dampingRatio(), c.ratio);
  }
}

TEST(SearchFrames, ClosedAndOpenAreTheRestingValues) {
  const std::array<double, kSearchChannelCount> closed{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1};
  const std::array<double, kSearchChannelCount> open{1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(SearchFrame::closed().values, closed);
  EXPECT_EQ(SearchFrame::open().values, open);
}

struct SearchSample {
  double x;
  SearchCh channel;
  double expected;
};

void expectSearchSamples(const SearchMove& move, const std::vector<SearchSample>& samples) {
  for (const SearchSample& s : samples) {
    SCOPED_TRACE("x " + std::to_string(s.x) + ", channel " + std::to_string(static_cast<int>(s.channel)));
    EXPECT_NEAR(move.frame(s.x)[s.channel], s.expected, kSearchTestEps);
  }
}

TEST(SearchMove, OpeningFollowsItsTimeLineFromTheStartingFrame) {
  // Every channel starts at 0.5, so that each entry shows where it heads and how far it is.
  const SearchMove move(true, SearchReturn::group, uniformSearchFrame(0.5), searchTestRun(searchSpring(), 0, 1), 0.05);
  const double easeOutAt02 = brisel::curves::kEaseOut.transform(0.2);
  expectSearchSamples(move, {
                                {0, SearchCh::overBar, 0.5},
                                {0, SearchCh::travel, 0.5},
                                {0.04, SearchCh::leadCollapse, 0.5 + 0.5 * brisel::curves::kEaseOut.transform(0.5)},
                                {0.08, SearchCh::leadCollapse, 1},
                                {0.04, SearchCh::overBar, 0.9},
                                {0.05, SearchCh::overBar, 1},
                                {0.04, SearchCh::titleUnder, 0.25},
                                {0.02, SearchCh::actionsUnder, 0.5},
                                {0.04, SearchCh::actionsUnder, 0.5 - 0.5 / 3},
                                {0.04, SearchCh::rowReveal, 0.5},
                                {0.14, SearchCh::rowReveal, 0.75},
                                {0.20, SearchCh::rowReveal, 1},
                                {0.14, SearchCh::fieldReveal, 0.5 + 0.5 * 7 / 15},
                                {0.015, SearchCh::glyphReveal, 0.25},
                                {0.04, SearchCh::glyphReveal, 0},
                                {0.04, SearchCh::groupSwell, 0.3},
                                {0.01, SearchCh::leadingUnder, 0.25},
                                {0.04, SearchCh::homePull, 0.25},
                                {0.04, SearchCh::swell, 0.5 + 0.5 * easeOutAt02},
                                {0.14, SearchCh::swell, 1},
                                {0.16, SearchCh::swell, 1},
                                {0.225, SearchCh::swell, 0.5},
                                {0.29, SearchCh::swell, 0},
                                {0.04, SearchCh::leadUnder, 0.5 - 0.5 / 3},
                                {0.015, SearchCh::glyphOverlay, 0.25},
                                {0.04, SearchCh::capsuleSwell, 0.3},
                                {0.04, SearchCh::travel, 0.1},
                                {0.04, SearchCh::triggerScale, 0.9},
                                {0.04, SearchCh::itemScale, 0.9},
                                // The spring waits out the delay, then runs.
                                {0.04, SearchCh::progress, 0},
                                {0.15, SearchCh::progress, searchTestSpring(390, 0.75, 0.1)},
                            });
  EXPECT_EQ(move.progressVelocity(0.04), 0) << "no velocity before the delay";
  EXPECT_GT(move.progressVelocity(0.1), 0);
  EXPECT_EQ(move.frame(3), SearchFrame::open()) << "the final frame once done";
}

TEST(SearchMove, EachClosingKindFollowsItsTimeLine) {
  const SearchFrame from = uniformSearchFrame(0.5);
  // What the four kinds share.
  const std::vector<SearchSample> shared = {
      {0.17, SearchCh::leadCollapse, 0.5},  {0.25, SearchCh::leadCollapse, 0.25}, {0.33, SearchCh::leadCollapse, 0},
      {0.08, SearchCh::titleUnder, 0.5},    {0.135, SearchCh::titleUnder, 0.75},  {0.19, SearchCh::titleUnder, 1},
      {0.22, SearchCh::actionsUnder, 0.75}, {0.02, SearchCh::fieldReveal, 0.25},  {0.175, SearchCh::leadingUnder, 0.75},
      {0.04, SearchCh::homePull, 0.75},     {0.2, SearchCh::homePull, 1},         {0.405, SearchCh::homePull, 0.5},
      {0.41, SearchCh::homePull, 0},
  };
  struct Case {
    SearchReturn kind;
    std::vector<SearchSample> samples;
  };
  const double bump18 = 0.8 * std::pow(0.5, 18) * std::exp(9);  // 0.8 · b₁₈ at P = 0.5
  const Case cases[] = {
      {SearchReturn::group,
       {
           {0.24, SearchCh::overBar, 0.25},
           {0.155, SearchCh::rowReveal, 0.25},
           {0.38, SearchCh::glyphReveal, 0.75},
           {0.2, SearchCh::groupSwell, 0.5},
           {0.36, SearchCh::groupSwell, 1},
           {0.455, SearchCh::groupSwell, 0.5},
           {0.55, SearchCh::groupSwell, 0},
           {0.03, SearchCh::swell, 0.5},
           {0.16, SearchCh::swell, 1},
           {0.265, SearchCh::swell, 0.5},
           {0.22, SearchCh::leadUnder, 0.75},
           {0.015, SearchCh::glyphOverlay, 0.25},
           {0.05, SearchCh::capsuleSwell, 0.25},
           {0.025, SearchCh::travel, 0.25},
           {0.025, SearchCh::triggerScale, 0.75},
           {0.025, SearchCh::itemScale, 0.75},
       }},
      {SearchReturn::morph,
       {
           {0.6, SearchCh::overBar, 0.5},
           {0.66, SearchCh::overBar, 0.25},
           {0.155, SearchCh::rowReveal, 0.25},
           {0.01, SearchCh::glyphReveal, 0.75},
           {0.05, SearchCh::groupSwell, 0.25},
           {0.38, SearchCh::groupSwell, bump18},
           {0.51, SearchCh::groupSwell, 0.8},
           {0.38, SearchCh::capsuleSwell, bump18},
           {0.05, SearchCh::swell, 0.25},
           {0.615, SearchCh::leadUnder, 0.75},
           {0.39, SearchCh::glyphOverlay, 0.75},
           {0.025, SearchCh::travel, 0.25},
           {0.025, SearchCh::triggerScale, 0.75},
           {0.025, SearchCh::itemScale, 0.75},
       }},
      {SearchReturn::droplet,
       {
           {0.07, SearchCh::overBar, 0.25},
           {0.015, SearchCh::rowReveal, 0.25},
           {0.4, SearchCh::glyphReveal, 0.75},
           {0.05, SearchCh::groupSwell, 0.25},
           {0.05, SearchCh::swell, 0.25},
           {0.01, SearchCh::leadUnder, 0.75},
           {0.015, SearchCh::glyphOverlay, 0.25},
           {0.05, SearchCh::capsuleSwell, 0.25},
           // Travel and trigger scale follow the droplet, not the starting frame.
           {0, SearchCh::travel, 0.25},
           {0.19, SearchCh::travel, (1 - searchTestDroplet(0.19) - 0.71) * 0.25},
           {0.2, SearchCh::triggerScale, 0.25},
           {0.5, SearchCh::triggerScale, 0.25 + 0.75 * searchTestDroplet(0.19)},
           {0.025, SearchCh::itemScale, 0.25},
       }},
      {SearchReturn::pinch,
       {
           {0.24, SearchCh::overBar, 0.25},
           {0.015, SearchCh::rowReveal, 0.25},
           {0.22, SearchCh::glyphReveal, 0.75},
           {0.05, SearchCh::groupSwell, 0.25},
           {0.16, SearchCh::swell, 1},
           {0.265, SearchCh::swell, 0.5},
           {0.01, SearchCh::leadUnder, 0.75},
           {0.015, SearchCh::glyphOverlay, 0.25},
           {0.05, SearchCh::capsuleSwell, 0.25},
           {0.1, SearchCh::travel, (1 - searchTestDroplet(0.1)) * 0.46},
           {0.1, SearchCh::triggerScale, searchTestDroplet(0.1)},
           {0.025, SearchCh::itemScale, 0.25},
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(searchKindName(c.kind));
    const SearchMove move(false, c.kind, from, searchTestRun(searchCloseSpring(), 1, 0), 0);
    expectSearchSamples(move, shared);
    expectSearchSamples(move, c.samples);
    EXPECT_EQ(move.frame(5), SearchFrame::closed()) << "the final frame once done";
  }
}

TEST(SearchMove, IsDoneOnlyAfterItsMinimumDurationAndItsSpring) {
  struct Case {
    bool open;
    SearchReturn kind;
    double minimum;
  };
  const Case cases[] = {
      {true, SearchReturn::group, 0.29},  {true, SearchReturn::pinch, 0.29},   {false, SearchReturn::group, 0.55},
      {false, SearchReturn::morph, 0.75}, {false, SearchReturn::droplet, 0.8}, {false, SearchReturn::pinch, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.open ? "opening " : "closing ") + searchKindName(c.kind));
    const double end = c.open ? 1 : 0;
    // A spring already at rest at its end: only the minimum duration holds the move.
    const SearchMove resting(c.open, c.kind, SearchFrame::closed(), searchTestRun(searchSpring(), end, end), 0);
    EXPECT_FALSE(resting.isDone(c.minimum - 0.001));
    EXPECT_TRUE(resting.isDone(c.minimum));
    // A spring that has not started yet holds it beyond the minimum.
    const SearchMove waiting(c.open, c.kind, SearchFrame::closed(), searchTestRun(searchSpring(), 1 - end, end), 10);
    EXPECT_FALSE(waiting.isDone(c.minimum + 1));
    EXPECT_NE(waiting.frame(c.minimum + 1), c.open ? SearchFrame::open() : SearchFrame::closed());
  }
  EXPECT_TRUE(SearchMove::closedAtRest().isDone(0));
  EXPECT_EQ(SearchMove::closedAtRest().frame(0), SearchFrame::closed());
}

// A motion on a frame clock that moves only when told, 10 ms a frame.
class SearchMotionTest : public ::testing::Test {
 protected:
  SearchMotionTest() {
    motion.setOnChanged([this] { ++changes; });
    motion.setOnSettled([this] { ++settles; });
  }

  void runFor(std::chrono::milliseconds span) {
    for (auto left = span; left > 0ms; left -= 10ms) clock.advance(10ms);
  }
  void runUntilSettled() {
    const int before = settles;
    for (int i = 0; i < 500 && settles == before; ++i) clock.advance(10ms);
    ASSERT_GT(settles, before) << "the move came to rest";
  }

  korvel::testing::ManualClock clock;
  brisel::FrameClock frames{clock, std::chrono::microseconds(10'000)};
  SearchMotion motion{frames};
  int changes = 0;
  int settles = 0;
};

TEST_F(SearchMotionTest, StartsClosedAtRest) {
  EXPECT_EQ(motion.frame(), SearchFrame::closed());
  EXPECT_FALSE(motion.move().isOpen());
  EXPECT_EQ(motion.move().kind(), SearchReturn::group);
  EXPECT_FALSE(motion.move().hasSpring());
  EXPECT_EQ(motion.value(), 0);
  EXPECT_FALSE(motion.isRunning());
}

TEST_F(SearchMotionTest, OpensAndClosesThroughTheTickerAndSettles) {
  motion.start(true, SearchReturn::morph, false);
  EXPECT_TRUE(motion.isRunning());
  EXPECT_DOUBLE_EQ(motion.move().delay(), 0.05);
  EXPECT_EQ(motion.frame(), SearchFrame::closed()) << "a move begins at the frame it started from";

  runFor(100ms);
  EXPECT_GT(motion.value(), 0);
  EXPECT_GT(changes, 1);
  const SearchFrame midway = motion.frame();
  EXPECT_GT(midway[SearchCh::overBar], 0);
  EXPECT_LT(midway[SearchCh::titleUnder], 1);
  runFor(20ms);
  EXPECT_NE(motion.frame(), midway) << "the frame follows the time";

  runUntilSettled();
  EXPECT_EQ(settles, 1);
  EXPECT_GE(motion.value(), 0.29);
  EXPECT_FALSE(motion.isRunning());
  EXPECT_FALSE(frames.isFrameScheduled()) << "nothing ticks at rest";
  EXPECT_EQ(motion.frame(), SearchFrame::open());

  struct Case {
    SearchReturn kind;
    double delay;
    double stiffness;
    double ratio;
  };
  const Case cases[] = {
      {SearchReturn::group, 0.04, 600, 0.75},
      {SearchReturn::morph, 0, 241, 0.77},
      {SearchReturn::droplet, 0, 165, 0.8},
      {SearchReturn::pinch, 0.04, 600, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(searchKindName(c.kind));
    ASSERT_TRUE(motion.move().isOpen());
    motion.start(false, c.kind, false);
    EXPECT_EQ(motion.move().kind(), c.kind);
    EXPECT_EQ(motion.move().from(), SearchFrame::open());
    EXPECT_DOUBLE_EQ(motion.move().delay(), c.delay);
    EXPECT_NEAR(motion.move().progress(c.delay + 0.1), 1 - searchTestSpring(c.stiffness, c.ratio, 0.1), 1e-9);
    runUntilSettled();
    EXPECT_EQ(motion.frame(), SearchFrame::closed());
    motion.start(true, SearchReturn::group, false);
    runUntilSettled();
  }
}

TEST_F(SearchMotionTest, AReversalCarriesOnFromTheCurrentFrameAndVelocityAtOnce) {
  motion.start(true, SearchReturn::group, false);
  runFor(150ms);
  const double t = motion.value();
  ASSERT_GT(t, 0.1);
  ASSERT_TRUE(motion.isRunning());
  const SearchFrame before = motion.frame();
  const double progress = motion.move().progress(t);
  const double velocity = motion.move().progressVelocity(t);
  ASSERT_GT(velocity, 0) << "the opening spring is on its way";

  motion.start(false, SearchReturn::group, false);
  EXPECT_EQ(motion.value(), 0);
  EXPECT_EQ(motion.move().from(), before);
  EXPECT_EQ(motion.move().delay(), 0) << "an unfinished spring turns without waiting";
  EXPECT_NEAR(motion.move().progress(0), progress, kSearchTestEps);
  EXPECT_NEAR(motion.move().progressVelocity(0), velocity, 1e-6);
  for (int i = 0; i < kSearchChannelCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(motion.frame().values[i], before.values[i], kSearchTestEps) << "no jump at the turn";
  }
  runUntilSettled();
  EXPECT_EQ(settles, 1) << "only the closing move came to rest";
  EXPECT_EQ(motion.frame(), SearchFrame::closed());
}

TEST_F(SearchMotionTest, ReducedMotionSnapsAndSettlesAtOnce) {
  motion.start(true, SearchReturn::morph, true);
  EXPECT_EQ(settles, 1);
  EXPECT_FALSE(motion.isRunning());
  EXPECT_EQ(motion.value(), 0);
  EXPECT_TRUE(motion.move().isOpen());
  EXPECT_EQ(motion.move().kind(), SearchReturn::group);
  EXPECT_FALSE(motion.move().hasSpring());
  EXPECT_EQ(motion.frame(), SearchFrame::open());

  // Also in the middle of a move.
  motion.start(false, SearchReturn::droplet, false);
  runFor(50ms);
  motion.start(false, SearchReturn::droplet, true);
  EXPECT_EQ(settles, 2);
  EXPECT_FALSE(motion.isRunning());
  EXPECT_EQ(motion.frame(), SearchFrame::closed());
  runFor(50ms);
  EXPECT_EQ(settles, 2) << "the stopped move does not settle again";
}

TEST_F(SearchMotionTest, SnapClosedStopsAMoveWhereverItIs) {
  motion.start(true, SearchReturn::group, false);
  runFor(100ms);
  motion.snapClosed();
  EXPECT_FALSE(motion.isRunning());
  EXPECT_EQ(motion.frame(), SearchFrame::closed());
  EXPECT_FALSE(motion.move().isOpen());
  EXPECT_FALSE(motion.move().hasSpring());
  // The next opening starts from rest, with its delay.
  motion.start(true, SearchReturn::group, false);
  EXPECT_DOUBLE_EQ(motion.move().delay(), 0.05);
  EXPECT_EQ(motion.move().progress(0), 0);
}

TEST(SearchOrigin, ComesFromTheTriggerGroupAndItsLead) {
  const double s = 40;
  EXPECT_FALSE(computeSearchOrigin(std::nullopt, QRectF(0, 0, 40, 40), QRectF(0, 0, 56, 44), s))
      << "no group, no origin";

  const QRectF lone(100, 10, 40, 40);
  const auto standalone = computeSearchOrigin(lone, std::nullopt, QRectF(0, 8, 56, 44), s);
  ASSERT_TRUE(standalone);
  EXPECT_EQ(standalone->group, lone);
  EXPECT_EQ(standalone->collapsed, lone);
  EXPECT_TRUE(standalone->standalone);
  EXPECT_EQ(standalone->leading, QRectF(8, 10, 40, 40)) << "an S square on the leading area's centre";
  EXPECT_FALSE(standalone->capsule);
  EXPECT_FALSE(computeSearchOrigin(lone, std::nullopt, std::nullopt, s)->leading);

  const QRectF group(100, 10, 120, 40);  // centre 160
  struct Case {
    const char* name;
    QRectF lead;
    QRectF grouped;
    QRectF collapsed;
  };
  const Case cases[] = {
      {"lead right of the centre", QRectF(170, 12, 36, 36), QRectF(100, 10, 110, 40), QRectF(100, 10, 70, 40)},
      {"lead on the centre", QRectF(142, 12, 36, 36), QRectF(100, 10, 82, 40), QRectF(100, 10, 42, 40)},
      {"lead left of the centre", QRectF(110, 12, 36, 36), QRectF(106, 10, 114, 40), QRectF(146, 10, 74, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto origin = computeSearchOrigin(group, c.lead, std::nullopt, s);
    ASSERT_TRUE(origin);
    EXPECT_FALSE(origin->standalone);
    EXPECT_EQ(origin->group, c.grouped);
    EXPECT_EQ(origin->collapsed, c.collapsed);
    EXPECT_FALSE(origin->leading);
  }
}

TEST(SearchOrigin, GivesTheReturnStyle) {
  const SearchOrigin lone{.group = QRectF(0, 0, 40, 40), .collapsed = QRectF(0, 0, 40, 40)};
  SearchOrigin loneWithLeading = lone;
  loneWithLeading.leading = QRectF(0, 0, 40, 40);
  SearchOrigin grouped = loneWithLeading;
  grouped.standalone = false;
  struct Case {
    std::optional<SearchOrigin> origin;
    bool compact;
    SearchReturn expected;
  };
  const Case cases[] = {
      {std::nullopt, false, SearchReturn::group}, {std::nullopt, true, SearchReturn::group},
      {grouped, false, SearchReturn::group},      {grouped, true, SearchReturn::group},
      {lone, false, SearchReturn::morph},         {loneWithLeading, false, SearchReturn::morph},
      {lone, true, SearchReturn::droplet},        {loneWithLeading, true, SearchReturn::pinch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.origin ? (c.origin->standalone ? "lone" : "grouped") : "none") +
                 (c.compact ? ", compact" : ""));
    EXPECT_EQ(searchReturnOf(c.origin, c.compact), c.expected);
  }
}

TEST(BarSearchGeometry, PlacesTheCapsuleRowAndCloseButton) {
  // S = 40 and H = 60 put every shape at top 60 − (72 + 40) / 2 = 4.
  struct Case {
    const char* name;
    BarSearchLayout layout;
    QRectF capsule;
    QRectF row;
    QRectF close;
  };
  const Case cases[] = {
      {"desktop: at most 280 wide, at the end",
       {.width = 1000, .height = 60, .extent = 40},
       QRectF(700, 4, 280, 40),
       QRectF(700, 4, 0, 40),
       QRectF(940, 4, 40, 40)},
      {"desktop with a row: still 280 at the end, the row before it",
       {.width = 1000, .height = 60, .extent = 40, .rowWidth = 88},
       QRectF(700, 4, 280, 40),
       QRectF(600, 4, 88, 40),
       QRectF(940, 4, 40, 40)},
      {"narrow desktop: the row's space comes first",
       {.width = 300, .height = 60, .extent = 40, .startInset = 4, .endInset = 6, .rowWidth = 88},
       QRectF(124, 4, 150, 40),
       QRectF(24, 4, 88, 40),
       QRectF(234, 4, 40, 40)},
      {"too narrow: the capsule shrinks to nothing, never below",
       {.width = 100, .height = 60, .extent = 40, .rowWidth = 88},
       QRectF(120, 4, 0, 40),
       QRectF(20, 4, 88, 40),
       QRectF(40, 4, 40, 40)},
      {"compact with a close button: no cap",
       {.width = 400, .height = 60, .extent = 40, .startInset = 10, .endInset = 20, .hasClose = true},
       QRectF(26, 4, 286, 40),
       QRectF(26, 4, 0, 40),
       QRectF(324, 4, 40, 40)},
      {"compact with a row",
       {.width = 400, .height = 60, .extent = 40, .startInset = 10, .endInset = 20, .hasClose = true, .rowWidth = 40},
       QRectF(78, 4, 234, 40),
       QRectF(26, 4, 40, 40),
       QRectF(324, 4, 40, 40)},
      {"compact with a row, right to left: mirrored",
       {.width = 400,
        .height = 60,
        .extent = 40,
        .startInset = 10,
        .endInset = 20,
        .hasClose = true,
        .rowWidth = 40,
        .rightToLeft = true},
       QRectF(88, 4, 234, 40),
       QRectF(334, 4, 40, 40),
       QRectF(36, 4, 40, 40)},
      {"desktop, right to left: at the left end",
       {.width = 1000, .height = 60, .extent = 40, .rightToLeft = true},
       QRectF(20, 4, 280, 40),
       QRectF(300, 4, 0, 40),
       QRectF(20, 4, 40, 40)},
      {"desktop in a narrow sheet: the capsule starts 16 after the title",
       {.width = 440, .height = 60, .extent = 40, .titleEnd = 141},
       QRectF(157, 4, 263, 40),
       QRectF(157, 4, 0, 40),
       QRectF(380, 4, 40, 40)},
      {"desktop with a row after the title: the row clears it too",
       {.width = 440, .height = 60, .extent = 40, .rowWidth = 40, .titleEnd = 141},
       QRectF(209, 4, 211, 40),
       QRectF(157, 4, 40, 40),
       QRectF(380, 4, 40, 40)},
      {"a long title: the capsule keeps 160",
       {.width = 440, .height = 60, .extent = 40, .titleEnd = 400},
       QRectF(260, 4, 160, 40),
       QRectF(260, 4, 0, 40),
       QRectF(380, 4, 40, 40)},
      {"desktop in a narrow sheet, right to left: after the title on the left",
       {.width = 440, .height = 60, .extent = 40, .rightToLeft = true, .titleEnd = 141},
       QRectF(20, 4, 263, 40),
       QRectF(283, 4, 0, 40),
       QRectF(20, 4, 40, 40)},
      {"compact: the layer covers the title",
       {.width = 400, .height = 60, .extent = 40, .startInset = 10, .endInset = 20, .hasClose = true, .titleEnd = 200},
       QRectF(26, 4, 286, 40),
       QRectF(26, 4, 0, 40),
       QRectF(324, 4, 40, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSearchGeometry g = barSearchGeometry(c.layout);
    EXPECT_EQ(g.capsule, c.capsule);
    EXPECT_EQ(g.row, c.row);
    EXPECT_EQ(g.close, c.close);
    if (!c.layout.hasClose) {
      EXPECT_LE(g.capsule.width(), 280);
    }
  }
}

TEST(BarSearchGeometry, RowWidthCountsButtonsAndGaps) {
  EXPECT_EQ(searchRowWidth(0, 0, 40), 0);
  EXPECT_EQ(searchRowWidth(1, 1, 40), 40);
  EXPECT_EQ(searchRowWidth(3, 2, 40), 128);
  EXPECT_EQ(searchRowWidth(4, 3, 36), 160);
}

TEST(BarSearchGeometry, SwellScalesAboutTheCentreByAtMostAQuarter) {
  EXPECT_EQ(swellRect(QRectF(0, 0, 100, 40), 1), QRectF(-8, -3.2, 116, 46.4)) << "16 / 100 of the longest side";
  EXPECT_EQ(swellRect(QRectF(0, 0, 40, 40), 1), QRectF(-5, -5, 50, 50)) << "a quarter at most";
  EXPECT_EQ(swellRect(QRectF(0, 0, 100, 40), -0.5), QRectF(4, 1.6, 92, 36.8));
  EXPECT_EQ(swellRect(QRectF(10, 10, 100, 40), 0), QRectF(10, 10, 100, 40));
  EXPECT_EQ(swellRect(QRectF(10, 10, 0, 0), 1), QRectF(10, 10, 0, 0));
}

TEST(BarSearchGeometry, ViewsGrowOutOfTheCapsuleEdges) {
  const QRectF capsule(100, 4, 200, 40);
  const QRectF row(28, 4, 60, 40);           // 12 before the capsule's left
  const QRectF closeButton(312, 4, 40, 40);  // 12 after its right
  struct Case {
    const char* name;
    QRectF target;
    bool startSide;
    bool rtl;
    double p;
    std::optional<QRectF> home;
    double homePull;
    double swell;
    double itemScale;
    QRectF expected;
  };
  const Case cases[] = {
      {"row in place", row, true, false, 1, {}, 0, 0, 1, row},
      {"row not grown: a point S/2 inside the capsule", row, true, false, 0, {}, 0, 0, 1, QRectF(120, 24, 0, 0)},
      {"row below zero is not grown", row, true, false, -0.3, {}, 0, 0, 1, QRectF(120, 24, 0, 0)},
      {"row half grown", row, true, false, 0.5, {}, 0, 0, 1, QRectF(74, 14, 30, 20)},
      {"close in place", closeButton, false, false, 1, {}, 0, 0, 1, closeButton},
      {"close half grown", closeButton, false, false, 0.5, {}, 0, 0, 1, QRectF(296, 14, 20, 20)},
      {"start side, right to left: after the capsule", closeButton, true, true, 1, {}, 0, 0, 1, closeButton},
      {"end side, right to left: before the capsule", row, false, true, 1, {}, 0, 0, 1, row},
      {"pulled fully home", closeButton, false, false, 0.5, QRectF(250, 4, 40, 40), 1, 0, 1, QRectF(281, 4, 40, 40)},
      {"pulled half home", closeButton, false, false, 0.5, QRectF(250, 4, 40, 40), 0.5, 0, 1, QRectF(288.5, 9, 30, 30)},
      {"swollen then scaled", closeButton, false, false, 1, {}, 0, 1, 0.5, QRectF(319.5, 11.5, 25, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(growOutOfEdge(capsule, c.target, c.startSide, c.rtl, c.p, 40, c.home, c.homePull, c.swell, c.itemScale),
              c.expected);
  }
}

TEST(BarSearchGeometry, BlurSigmaFollowsTheMissingOpacity) {
  EXPECT_EQ(searchBlurSigma(1), 0);
  EXPECT_EQ(searchBlurSigma(0), 6);
  EXPECT_EQ(searchBlurSigma(0.5), 3);
  EXPECT_EQ(searchBlurSigma(1.2), 0) << "an overshoot is not blurred";
}

}  // namespace
}  // namespace korvel::screens::detail
