#include "brisel_ui/icons/svg_path.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <string>

namespace brisel {
namespace {

using Kind = SvgPathCommand::Kind;

SvgPathCommand move(double x, double y) { return {Kind::move, {}, {}, {x, y}}; }
SvgPathCommand line(double x, double y) { return {Kind::line, {}, {}, {x, y}}; }
SvgPathCommand cubic(QPointF a, QPointF b, QPointF c) { return {Kind::cubic, a, b, c}; }
SvgPathCommand close(double x, double y) { return {Kind::close, {}, {}, {x, y}}; }

void expectNear(const std::vector<SvgPathCommand>& actual, const std::vector<SvgPathCommand>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].kind, expected[i].kind) << "command " << i;
    for (auto member : {&SvgPathCommand::p1, &SvgPathCommand::p2, &SvgPathCommand::p3}) {
      if (actual[i].kind != Kind::cubic && member != &SvgPathCommand::p3) continue;
      EXPECT_NEAR((actual[i].*member).x(), (expected[i].*member).x(), 1e-9) << "command " << i;
      EXPECT_NEAR((actual[i].*member).y(), (expected[i].*member).y(), 1e-9) << "command " << i;
    }
  }
}

struct Case {
  const char* data;
  std::vector<SvgPathCommand> expected;
};

TEST(SvgPathData, NormalisesEveryCommandAbsoluteAndRelative) {
  const Case cases[] = {
      {"M1 2L3 4", {move(1, 2), line(3, 4)}},
      {"m1 2 l3 4", {move(1, 2), line(4, 6)}},
      {"M0 0H5V5h-2v-1", {move(0, 0), line(5, 0), line(5, 5), line(3, 5), line(3, 4)}},
      // Pairs after a move are lines, relative after a relative move.
      {"M0 0 10 10", {move(0, 0), line(10, 10)}},
      {"m1 1 2 2", {move(1, 1), line(3, 3)}},
      // Numbers run together: ".5.5" is two, a sign starts a new one, exponents count.
      {"M.5.5-1e1,2", {move(0.5, 0.5), line(-10, 2)}},
      {"M+1-2", {move(1, -2)}},
      {"M0 0C1 1 2 2 3 3S5 5 6 6", {move(0, 0), cubic({1, 1}, {2, 2}, {3, 3}), cubic({4, 4}, {5, 5}, {6, 6})}},
      {"m0 0c1 1 2 2 3 3s2 2 3 3", {move(0, 0), cubic({1, 1}, {2, 2}, {3, 3}), cubic({4, 4}, {5, 5}, {6, 6})}},
      // A smooth cubic after anything else starts at the current point.
      {"M0 0L3 0S5 5 6 6", {move(0, 0), line(3, 0), cubic({3, 0}, {5, 5}, {6, 6})}},
      {"M0 0Q3 3 6 0", {move(0, 0), cubic({2, 2}, {4, 2}, {6, 0})}},
      {"M0 0Q3 3 6 0T12 0", {move(0, 0), cubic({2, 2}, {4, 2}, {6, 0}), cubic({8, -2}, {10, -2}, {12, 0})}},
      {"M0 0t6 0", {move(0, 0), cubic({0, 0}, {2, 0}, {6, 0})}},
      // A close returns to the start of the subpath, where relative commands continue.
      {"M1 1L2 2Zl1 0", {move(1, 1), line(2, 2), close(1, 1), line(2, 1)}},
      // Zero radius: a line; same end point: nothing.
      {"M0 0A0 5 0 0 1 10 0", {move(0, 0), line(10, 0)}},
      {"M3 3A5 5 0 0 1 3 3", {move(3, 3)}},
      {"", {}},
      {"  \n ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const SvgPathParse parse = parseSvgPathData(c.data);
    ASSERT_TRUE(parse.ok()) << parse.error->message.toStdString();
    expectNear(parse.commands, c.expected);
  }
}

TEST(SvgPathData, ArcsBecomeCubicsOnTheRightSide) {
  struct ArcCase {
    const char* data;
    QPointF middle;
  };
  const ArcCase cases[] = {
      // Sweep 1 turns clockwise on a y-down grid: over the top.
      {"M0 0A5 5 0 0 1 10 0", {5, -5}},
      {"M0 0A5 5 0 0 0 10 0", {5, 5}},
      // Flags need no separators; radii too small grow until the arc fits.
      {"M0 0a5 5 0 0110 0", {5, -5}},
      {"M0 0A1 1 0 0 1 10 0", {5, -5}},
      // The large arc of a circle of radius 10 through both points.
      {"M0 0A10 10 0 1 1 10 0", {5, -(10 + std::sqrt(75.0))}},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.data);
    const QPainterPath path = svgPathToPainterPath(c.data);
    ASSERT_FALSE(path.isEmpty());
    const QPointF end = path.currentPosition();
    EXPECT_NEAR(end.x(), 10, 1e-9);
    EXPECT_NEAR(end.y(), 0, 1e-9);
    const QPointF middle = path.pointAtPercent(0.5);
    EXPECT_NEAR(middle.x(), c.middle.x(), 0.05);
    EXPECT_NEAR(middle.y(), c.middle.y(), 0.05);
  }
}

TEST(SvgPathData, MalformedDataFailsCleanly) {
  const char* cases[] = {
      "L1 2",                  // no move first
      "10 10",                 // numbers without a command
      "M1",                    // a pair cut short
      "M1 2 X3 4",             // no such command
      "M1 2L",                 // a command without numbers
      "M0 0A5 5 0 2 1 10 0",   // a flag that is neither 0 nor 1
      "M0 0A5 5 0 0",          // an arc cut short
      "M1 2Z3",                // numbers after a close
      "M1e999 0",              // not a finite number
      "M1,,2",                 // two separators
      "M1 2 #",                // stray character
      "M1 2e",                 // a dangling exponent
  };
  for (const char* data : cases) {
    SCOPED_TRACE(data);
    const SvgPathParse parse = parseSvgPathData(data);
    EXPECT_FALSE(parse.ok());
    EXPECT_TRUE(parse.commands.empty());
    EXPECT_FALSE(parse.error->message.isEmpty());
    EXPECT_TRUE(svgPathToPainterPath(data).isEmpty());
  }
  EXPECT_EQ(parseSvgPathData("M1 2 X3 4").error->offset, 5u);
  EXPECT_FALSE(parseSvgPathData(std::string(kMaxSvgPathDataLength + 1, ' ')).ok());
}

}  // namespace
}  // namespace brisel
