#include "brisel_ui/text/input_decorator.h"

#include <gtest/gtest.h>

#include "brisel_ui/colour/color_scheme.h"

namespace brisel {
namespace decorator_test {

const ColorScheme& scheme() {
  static const ColorScheme s = ColorScheme::fromSeed(Brightness::light, Color(0xFF3366CC));
  return s;
}

struct PaddingCase {
  const char* name;
  bool collapsed, dense, filled, appBorder;
  QMarginsF expected;  // start, top, end, bottom
};

TEST(InputDecorator, DefaultPaddingFollowsTheTable) {
  const PaddingCase cases[] = {
      {"collapsed", true, false, true, true, {0, 0, 0, 0}},
      {"outlined", false, false, false, true, {12, 20, 12, 12}},
      {"outlinedDense", false, true, false, true, {12, 16, 12, 8}},
      {"plainFilled", false, false, true, false, {12, 8, 12, 8}},
      {"plainDense", false, true, false, false, {0, 4, 0, 4}},
  };
  for (const PaddingCase& c : cases)
    EXPECT_EQ(defaultContentPadding(c.collapsed, c.dense, c.filled, c.appBorder), c.expected) << c.name;
}

TEST(InputDecorator, MetricsOfCollapsedAndCentredDecorations) {
  InputDecoration collapsed = withThemeDefaults({.isCollapsed = true}, InputDecorationTheme::defaultData());
  const InputDecoratorMetrics c = inputDecoratorMetrics(collapsed, -2);
  EXPECT_EQ(c.rowPadding, QMarginsF());
  EXPECT_EQ(c.minHeight, 0);
  EXPECT_EQ(c.sideExtra, 0);

  // The kit border centres the input: top and bottom share (20 + 12 - 8) / 2; a side extra
  // of 4 beside 12, and 4 alone beside an icon.
  InputDecoration outlined = withThemeDefaults({.hasSuffixIcon = true}, InputDecorationTheme::defaultData());
  const InputDecoratorMetrics o = inputDecoratorMetrics(outlined, -2);
  EXPECT_EQ(o.rowPadding, QMarginsF(16, 12, 4, 12));
  EXPECT_EQ(o.minHeight, 48);
  EXPECT_EQ(o.sideExtra, 4);

  // Without the kit border and unfilled: no side extra, padding aligned to the top.
  InputDecoration plain = withThemeDefaults({.border = NoInputBorder{}}, InputDecorationTheme::defaultData());
  EXPECT_EQ(inputDecoratorMetrics(plain, 0).rowPadding, QMarginsF(0, 8, 0, 8));
}

struct BorderCase {
  const char* name;
  bool enabled, filled, error, focused, hovering;
  Color color;
  double width;
};

TEST(InputDecorator, BorderSideFollowsTheStates) {
  const ColorScheme& s = scheme();
  const BorderCase cases[] = {
      {"rest", true, false, false, false, false, s.outline, 1},
      {"restFilled", true, true, false, false, false, s.onSurfaceVariant, 1},
      {"hovered", true, false, false, false, true, s.onSurface, 1},
      {"focused", true, false, false, true, false, s.primary, 2},
      {"errorFocusedHovered", true, false, true, true, true, s.error, 2},
      {"errorHovered", true, false, true, false, true, s.onErrorContainer, 1},
      {"errorAtRest", true, false, true, false, false, s.error, 1},
      {"disabledFilled", false, true, false, true, false, s.onSurface.withOpacity(0.38), 1},
      {"disabled", false, false, false, false, false, s.onSurface.withOpacity(0.12), 1},
  };
  for (const BorderCase& c : cases) {
    InputDecoration d{.filled = c.filled, .enabled = c.enabled};
    if (c.error) d.errorText = QStringLiteral("wrong");
    const InputBorder border = resolveInputBorder(d, {.focused = c.focused, .hovering = c.hovering}, s);
    const auto* app = std::get_if<AppInputBorder>(&border);
    ASSERT_NE(app, nullptr) << c.name;
    EXPECT_EQ(app->borderSide.color, c.color) << c.name;
    EXPECT_EQ(app->borderSide.width, c.width) << c.name;
    EXPECT_EQ(app->borderRadius, 16) << c.name;
  }
}

TEST(InputDecorator, StateBordersWinAndOtherBasesResolveToNone) {
  const AppInputBorder focused{.borderSide = {.color = Color(0xFF112233), .width = 3}};
  InputDecoration d{.focusedBorder = InputBorder{focused}};
  EXPECT_EQ(resolveInputBorder(d, {.focused = true}, scheme()), InputBorder{focused});
  // An error without an error border falls back to the base.
  d.errorText = QString();
  EXPECT_NE(resolveInputBorder(d, {.focused = true}, scheme()), InputBorder{focused});
  EXPECT_EQ(resolveInputBorder({.border = NoInputBorder{}}, {}, scheme()), InputBorder{NoInputBorder{}});
}

TEST(InputDecorator, FilledThemeShowsAnOutlineOnlyWhenFocused) {
  const ColorScheme& s = scheme();
  const InputDecorationThemeData theme = filledInputThemeData(s, 10, std::nullopt, std::nullopt, SurfaceLevel::card);
  EXPECT_EQ(theme.fillColor, s.surfaceForLevel(SurfaceLevel::block));
  EXPECT_EQ(theme.hoverColor, Color(0x00000000));
  InputDecoration d = withThemeDefaults({.errorText = QStringLiteral("bad")}, theme);
  const auto side = [&](bool focused) {
    return std::get<AppInputBorder>(resolveInputBorder(d, {.focused = focused, .hovering = true}, s)).borderSide;
  };
  EXPECT_EQ(side(false).width, 0);
  EXPECT_EQ(side(true).width, 2);
  EXPECT_EQ(side(true).color, s.error);
  EXPECT_EQ(filledInputThemeData(s, 10, {}, {}, SurfaceLevel::inset).fillColor, s.surfaceForLevel(SurfaceLevel::inset));
}

}  // namespace decorator_test
}  // namespace brisel
