#include "brisel_ui/controls/press_region.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPushButton>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct OverlayCase {
  const char* name;
  PressRegion::Overlay overlay;
  std::optional<Color> hoverColor;
  WidgetStates states;
  Brightness brightness;
  std::optional<Color> expected;
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayColors : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayColors, FollowTheStatesFirstMatchFirst) {
  const OverlayCase& c = GetParam();
  EXPECT_EQ(PressRegion::overlayColorFor(c.overlay, c.hoverColor, c.states, c.brightness), c.expected);
}

constexpr Color kHover(0xFF123456);

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayColors,
    ::testing::Values(
        OverlayCase{"HoverLight", PressRegion::kHoverAndPress, {}, {.hovered = true}, Brightness::light, Color(0x0A000000)},
        OverlayCase{"HoverDark", PressRegion::kHoverAndPress, {}, {.hovered = true}, Brightness::dark, Color(0x0AFFFFFF)},
        OverlayCase{"PressBeatsFocusDark", PressRegion::kHoverAndPress, {}, {.hovered = true, .focused = true, .pressed = true},
                    Brightness::dark, Color(0x40CCCCCC)},
        OverlayCase{"PressLight", PressRegion::kHoverAndPress, {}, {.pressed = true}, Brightness::light, Color(0x66BCBCBC)},
        OverlayCase{"PressedAndFocusedWithoutPressShowsFocus", PressRegion::kHoverOnly, {},
                    {.focused = true, .pressed = true}, Brightness::light, Color(0x1F000000)},
        OverlayCase{"FocusDark", PressRegion::kFocusOnly, {}, {.hovered = true, .focused = true}, Brightness::dark,
                    Color(0x1FFFFFFF)},
        OverlayCase{"FocusOnlyIgnoresHover", PressRegion::kFocusOnly, {}, {.hovered = true}, Brightness::light, std::nullopt},
        OverlayCase{"NothingActive", PressRegion::kHoverAndPress, {}, {}, Brightness::light, std::nullopt},
        OverlayCase{"HoverColorWhileOnlyHovered", PressRegion::kHoverAndPress, kHover, {.hovered = true},
                    Brightness::light, kHover},
        OverlayCase{"HoverColorNotWhileAlsoFocused", PressRegion::kHoverAndPress, kHover,
                    {.hovered = true, .focused = true}, Brightness::light, Color(0x1F000000)},
        OverlayCase{"AnyStateColor",
                    PressRegion::StateColor([](const WidgetStates& s) {
                      return s.pressed ? std::optional(Color(0xFF00FF00)) : std::nullopt;
                    }),
                    {}, {.pressed = true}, Brightness::dark, Color(0xFF00FF00)}),
    [](const auto& info) { return std::string(info.param.name); });

class PressRegionTest : public ::testing::Test {
 protected:
  PressRegionTest() {
    region = new PressRegion(&window);
    region->setGeometry(20, 20, 100, 40);
    region->setOverlay(PressRegion::kHoverAndPress);
  }
  void show() { test::showOffscreen(window); }
  QStringList accessibleActions() const {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(region);
    return accessible && accessible->actionInterface() ? accessible->actionInterface()->actionNames() : QStringList();
  }

  test::ManualFrames manual;
  QWidget window;
  PressRegion* region;
  int pressed = 0;
};

TEST_F(PressRegionTest, WithoutAnActionItIsInert) {
  region->setFocusable(true);
  int highlights = 0;
  region->setOnHighlightChanged([&](bool) { ++highlights; });
  show();
  EXPECT_FALSE(region->testAttribute(Qt::WA_SetCursor)) << "the cursor of what lies beneath";
  EXPECT_EQ(region->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(region, Qt::LeftButton);
  QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
  QCoreApplication::sendEvent(region, &enter);
  EXPECT_EQ(highlights, 0);
  EXPECT_EQ(region->states(), WidgetStates{});
  EXPECT_TRUE(accessibleActions().isEmpty());

  region->setOnPressed([&] { ++pressed; });
  EXPECT_EQ(region->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(region->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(accessibleActions(), QStringList{QAccessibleActionInterface::pressAction()});
  region->setExcludeSemantics(true);
  EXPECT_TRUE(accessibleActions().isEmpty());
}

TEST_F(PressRegionTest, ReleasingAPressFadesTheOverlayOutOverFiftyMilliseconds) {
  region->setOnPressed([&] { ++pressed; });
  show();
  QTest::mousePress(region, Qt::LeftButton);
  // Frames fall every 16 ms from the first; the one at 64 ms is the first past the fade.
  manual.clock.advance(milliseconds(70));
  const Color pressedColor(0x66BCBCBC);
  ASSERT_EQ(region->shownOverlayColor(), pressedColor);

  QTest::mouseRelease(region, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(region->targetOverlayColor(), std::nullopt);
  EXPECT_EQ(region->shownOverlayColor(), pressedColor) << "not removed at once";
  manual.clock.advance(milliseconds(40));
  const Color midway = region->shownOverlayColor();
  EXPECT_GT(midway.alpha(), 0);
  EXPECT_LT(midway.alpha(), pressedColor.alpha());
  manual.clock.advance(milliseconds(60));
  EXPECT_EQ(region->shownOverlayColor().alpha(), 0);
}

// A still region draws its fill from a kept picture; a press that comes to rest shows, and so
// does its end.
TEST_F(PressRegionTest, AStillRegionShowsThePressItRestsWithAndItsEnd) {
  region->setOnPressed([&] { ++pressed; });
  region->setColor(Color(0xFFFFFFFF));
  show();
  const auto centrePixel = [this] {
    QImage image(region->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    region->render(&image);
    return QColor(image.pixel(region->rect().center()));
  };
  EXPECT_EQ(centrePixel(), QColor(Qt::white));
  QTest::mousePress(region, Qt::LeftButton);
  manual.clock.advance(milliseconds(70));
  EXPECT_NE(centrePixel(), QColor(Qt::white)) << "the press overlay at rest";
  QTest::mouseRelease(region, Qt::LeftButton);
  manual.clock.advance(milliseconds(100));
  EXPECT_EQ(centrePixel(), QColor(Qt::white));
}

TEST_F(PressRegionTest, DraggingAwayCancelsThePress) {
  region->setOnPressed([&] { ++pressed; });
  std::vector<bool> highlights;
  region->setOnHighlightChanged([&](bool on) { highlights.push_back(on); });
  show();
  QTest::mousePress(region, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(region, QPoint(60, 10));
  QTest::mouseRelease(region, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(highlights, (std::vector<bool>{true, false}));
}

TEST_F(PressRegionTest, KeysAndAssistiveTechnologyActivateItLikeATap) {
  region->setOnPressed([&] { ++pressed; });
  region->setFocusable(true);
  show();
  region->setFocus();
  EXPECT_TRUE(region->states().focused);
  QTest::keyClick(region, Qt::Key_Return);
  QTest::keyClick(region, Qt::Key_Space);
  QTest::keyClick(region, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(region, Qt::Key_A);
  EXPECT_EQ(pressed, 3);
  QAccessible::queryAccessibleInterface(region)->actionInterface()->doAction(
      QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, 4);
}

TEST_F(PressRegionTest, ARegionThatIsNotFocusableKeepsFocusOutOfItsChild) {
  auto* child = new QWidget;
  child->setFocusPolicy(Qt::StrongFocus);
  region->setChild(child);
  region->setOnPressed([&] { ++pressed; });
  show();
  EXPECT_EQ(child->geometry(), region->rect());
  EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(region->focusPolicy(), Qt::NoFocus);

  // Descendants that arrive later, with policies their constructors set, are kept out too.
  auto* button = new QPushButton(QStringLiteral("later"), child);
  button->show();
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

  // Made focusable, the region gives every descendant its own policy back.
  region->setFocusable(true);
  EXPECT_EQ(region->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(child->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
  region->setFocusable(false);
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

  // A descendant taken out of the region gets its policy back.
  button->setParent(&window);
  EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
}

TEST_F(PressRegionTest, FocusWithoutAnActionShowsNoHighlight) {
  region->setFocusable(true);
  show();
  region->setFocus();
  EXPECT_EQ(region->states(), WidgetStates{});
  EXPECT_EQ(region->targetOverlayColor(), std::nullopt);
}

}  // namespace
}  // namespace brisel
