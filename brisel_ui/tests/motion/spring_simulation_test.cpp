#include "brisel_ui/motion/spring_simulation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"

namespace brisel {
namespace {

struct NamedSpringCase {
  const char* name;
  const SpringDescription& (*spring)();
  double stiffness;
  double damping;
  double ratio;
};

class NamedSprings : public ::testing::TestWithParam<NamedSpringCase> {};

// The numbers the dock, the press and the popups are tuned with, to the digits they are given.
TEST_P(NamedSprings, HaveTheirStiffnessDampingAndRatio) {
  const NamedSpringCase& c = GetParam();
  const SpringDescription& s = c.spring();
  EXPECT_EQ(s.mass, 1);
  EXPECT_NEAR(s.stiffness, c.stiffness, 5e-5);
  EXPECT_NEAR(s.damping, c.damping, 5e-5);
  EXPECT_NEAR(s.dampingRatio(), c.ratio, 5e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, NamedSprings,
    ::testing::Values(NamedSpringCase{"press", &pressSpring, 311, 20.915337817018397, 0.593},
                      NamedSpringCase{"follow", &followSpring, 1024, 57.6, 0.9},
                      NamedSpringCase{"jelly", &jellySpring, 100, 8, 0.4},
                      NamedSpringCase{"hover", &hoverSpring, 584.0003, 39.6324, 0.82},
                      NamedSpringCase{"travel", &travelSpring, 246.7401, 26.7035, 0.85},
                      NamedSpringCase{"track", &trackSpring, 2741.5568, 104.7198, 1},
                      NamedSpringCase{"fade", &fadeSpring, 986.9604, 62.8319, 1},
                      NamedSpringCase{"lift", &liftSpring, 631.6547, 50.2655, 1},
                      NamedSpringCase{"glowOut", &glowOutSpring, 157.9137, 25.1327, 1},
                      NamedSpringCase{"glowIn", &glowInSpring, 3947.8418, 125.6637, 1},
                      NamedSpringCase{"settle", &settleSpring, 157.9137, 17.0903, 0.68},
                      NamedSpringCase{"droplet", &dropletSpring, 165, 20.55237212586421, 0.8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpringDescription, NegativeBounceDampsMoreThanCritical) {
  const SpringDescription s = SpringDescription::fromDuration(0.5, -0.5);
  EXPECT_NEAR(s.dampingRatio(), 2, 1e-12);
}

struct SimulationCase {
  const char* name;
  SpringDescription spring;
};

class SpringRun : public ::testing::TestWithParam<SimulationCase> {};

// Each damping regime starts where and as fast as asked, moves smoothly and ends at the end.
TEST_P(SpringRun, StartsFromValueAndVelocityAndSettlesAtTheEnd) {
  const SpringSimulation run(GetParam().spring, 10, 110, -300);
  EXPECT_NEAR(run.x(0), 10, 1e-9);
  EXPECT_NEAR(run.dx(0), -300, 1e-9);
  // The derivative agrees with the positions around it.
  for (double t : {0.01, 0.1, 0.3}) {
    const double h = 1e-6;
    EXPECT_NEAR(run.dx(t), (run.x(t + h) - run.x(t - h)) / (2 * h), 1e-3) << t;
  }
  EXPECT_FALSE(run.isDone(0));
  EXPECT_TRUE(run.isDone(20));
  EXPECT_NEAR(run.x(20), 110, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Regimes, SpringRun,
                         ::testing::Values(SimulationCase{"under", {1, 100, 8}},
                                           SimulationCase{"critical", SpringDescription::fromDuration(0.3)},
                                           SimulationCase{"over", {1, 100, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpringSimulation, SnappingToTheEndGivesTheEndExactlyOnceDone) {
  const SpringSimulation run(pressSpring(), 0, 1, 0, {}, true);
  EXPECT_EQ(run.x(30), 1);
  EXPECT_EQ(run.dx(30), 0);
}

TEST(ArrivingSimulation, EndsWhenTheValueFirstReachesTheTarget) {
  const SpringSimulation bouncy(jellySpring(), 0, 1, 0);
  const ArrivingSimulation arriving(bouncy, 1);
  double firstCrossing = -1;
  for (int ms = 0; ms < 2000 && firstCrossing < 0; ++ms)
    if (bouncy.x(ms / 1000.0) >= 1) firstCrossing = ms / 1000.0;
  ASSERT_GT(firstCrossing, 0);
  EXPECT_FALSE(arriving.isDone(firstCrossing - 0.001));
  EXPECT_TRUE(arriving.isDone(firstCrossing));
  // The plain spring still has its swings to play.
  EXPECT_FALSE(bouncy.isDone(firstCrossing));
  EXPECT_EQ(arriving.x(0.05), bouncy.x(0.05));
}

TEST(ArrivingSimulation, AtTheTargetAlreadyWaitsForTheSpring) {
  const ArrivingSimulation pushed(SpringSimulation(jellySpring(), 1, 1, 5), 1);
  EXPECT_FALSE(pushed.isDone(0.01));
  EXPECT_TRUE(pushed.isDone(30));
}

TEST(SettleTime, OfTheRouteSpringFromItsPushVelocity) {
  // The routes' spring: 300 ms without bounce, pushed at nine times the distance per second.
  EXPECT_EQ(settleTime(SpringDescription::fromDuration(0.3), 9), std::chrono::milliseconds(449));
  EXPECT_EQ(settleTime({1, 1, 1000}, 0), std::chrono::milliseconds(600'000));
}

TEST(RubberBand, IsOddGrowsLikeHalfTheOvershootAndStaysBelowItsLimit) {
  EXPECT_EQ(rubberBand(0, 0.35), 0);
  for (double m : {0.35, 10.0, 64.0}) {
    double previous = 0;
    for (double d : {0.001, 0.1, 1.0, 10.0, 1e3, 1e6}) {
      const double r = rubberBand(d, m);
      EXPECT_EQ(rubberBand(-d, m), -r);
      EXPECT_GT(r, previous);
      EXPECT_LT(r, m);
      previous = r;
    }
    EXPECT_NEAR(rubberBand(1e-6 * m, m) / (1e-6 * m), 0.55, 1e-6);
  }
}

TEST(SpringCurve, EndsExactlyAtOneAndMayOvershoot) {
  const SpringCurve curve(SpringDescription::fromDuration(0.35, 0.55), 0.65);
  EXPECT_EQ(curve.transform(0), 0);
  EXPECT_EQ(curve.transform(1), 1);
  EXPECT_NEAR(curve.transform(1 - 1e-9), 1, 1e-6);
  double peak = 0;
  for (int i = 1; i < 100; ++i) peak = std::max(peak, curve.transform(i / 100.0));
  EXPECT_GT(peak, 1);
}

struct CurveCase {
  const char* name;
  const Curve* curve;
  double at;
  double expected;
};

class Curves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(Curves, MapAsTheirControlPointsSay) {
  const CurveCase& c = GetParam();
  EXPECT_NEAR(c.curve->transform(c.at), c.expected, 2e-3);
  EXPECT_EQ(c.curve->transform(0), 0);
  EXPECT_EQ(c.curve->transform(1), 1);
}

const Interval kSecondHalf(0.5, 1, curves::kLinear);
const FlippedCurve kFlippedEaseIn(curves::kEaseIn);

INSTANTIATE_TEST_SUITE_P(
    Named, Curves,
    ::testing::Values(CurveCase{"easeInOutMiddle", &curves::kEaseInOut, 0.5, 0.5},
                      CurveCase{"easeInStartsSlowly", &curves::kEaseIn, 0.25, 0.094},
                      CurveCase{"easeOutBackOvershoots", &curves::kEaseOutBack, 0.6, 1.086},
                      CurveCase{"intervalBeforeItsWindow", &kSecondHalf, 0.4, 0},
                      CurveCase{"intervalInsideItsWindow", &kSecondHalf, 0.75, 0.5},
                      CurveCase{"flippedEaseInIsEaseOutLike", &kFlippedEaseIn, 0.75, 1 - curves::kEaseIn.transform(0.25)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisel
