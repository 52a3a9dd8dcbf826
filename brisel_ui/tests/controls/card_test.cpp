#include "brisel_ui/controls/card.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMouseEvent>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

TEST(CardColors, FirstMatchingCaseWinsAndTheFillIsDecidedOnItsOwn) {
  const ColorScheme& s = ThemeData::create({})->colorScheme();
  const Color level(0xFFEEEEEE);
  struct Case {
    const char* name;
    CardFlags flags;
    CardColors expected;
  };
  // Disabled content is the colour that reads on the fill, faded.
  const Color muted = s.onSurface.withOpacity(0.55);
  const Case cases[] = {
      {"Disabled", {}, {level, muted, muted, std::nullopt, std::nullopt}},
      {"InertLooksEnabled", {.inert = true}, {level, s.onSurfaceVariant, s.primary, std::nullopt, std::nullopt}},
      {"DisabledDestructiveKeepsItsFill", {.destructive = true},
       {s.errorContainer, s.onErrorContainer.withOpacity(0.55), s.onErrorContainer.withOpacity(0.55), std::nullopt,
        s.error}},
      {"DisabledSelectedKeepsItsFill", {.selected = true, .highlightSelected = true},
       {s.primary, s.onPrimary.withOpacity(0.55), s.onPrimary.withOpacity(0.55), s.onPrimary, std::nullopt}},
      {"Destructive", {.hasTap = true, .destructive = true},
       {s.errorContainer, s.onErrorContainer, s.onErrorContainer, std::nullopt, s.error}},
      {"SelectedHighlighted", {.hasTap = true, .selected = true, .highlightSelected = true},
       {s.primary, s.onPrimary, s.onPrimary, s.onPrimary, std::nullopt}},
      {"SelectedNotHighlighted", {.hasTap = true, .selected = true},
       {level, s.onSurfaceVariant, s.primary, std::nullopt, std::nullopt}},
      {"Plain", {.hasTap = true}, {level, s.onSurfaceVariant, s.primary, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(cardColors(s, level, c.flags), c.expected) << c.name;
}

TEST(Card, TakesTheNextLevelInAndHandsItsContentTheOneAfter) {
  QWidget window;
  new SurfaceScope(&window, SurfaceLevel::card);
  auto* card = new Card(&window);
  test::showOffscreen(window, {200, 100});
  test::settle();
  EXPECT_EQ(card->childLevel(), SurfaceLevel::inset);
  EXPECT_EQ(card->colors().fill, Theme::of(*new ScopeWatcher(card, [] {})).colorScheme().surfaceForLevel(SurfaceLevel::block));
}

TEST(Card, AnInertCardNeverReactsToPresses) {
  test::ManualFrames manual;
  QWidget window;
  auto* card = new Card(&window);
  int taps = 0;
  card->setOnTap([&] { ++taps; });
  card->setInert(true);
  card->setGeometry(0, 0, 120, 60);
  test::showOffscreen(window, {200, 100});
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 30));
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
}

// A focused card whose trailing switch is out of Tab order.
struct ArrowFixture {
  ArrowFixture(bool withSwitch) {
    card = new Card(&window);
    card->setOnTap([] {});
    card->setArrowRightEnters(true);
    card->setGeometry(0, 0, 200, 60);
    if (withSwitch) {
      auto* row = new ListRow;
      row->setTitleText(QStringLiteral("Wi-Fi"));
      sw = new Switch;
      sw->setOnChanged([](bool) {});
      sw->setFocusPolicy(Qt::ClickFocus);
      row->setTrailing(sw);
      card->setChild(row);
    }
    after = new Card(&window);
    after->setOnTap([] {});
    after->setGeometry(0, 70, 200, 60);
    test::showOffscreen(window, {240, 160});
    card->setFocus();
  }
  QWidget window;
  Card* card = nullptr;
  Card* after = nullptr;
  Switch* sw = nullptr;
};

TEST(Card, RightArrowEntersATrailingControlThatTabSkipsElseMovesOn) {
  ArrowFixture withSwitch(true);
  QTest::keyClick(withSwitch.card, Qt::Key_Right);
  EXPECT_TRUE(withSwitch.sw->hasFocus());

  ArrowFixture plain(false);
  QTest::keyClick(plain.card, Qt::Key_Right);
  EXPECT_TRUE(plain.after->hasFocus());
}

TEST(Chip, ADeletableChipIsNeverHighlightedAndATapDeletes) {
  QWidget window;
  auto* chip = new Chip(QStringLiteral("HK"), &window);
  int deleted = 0, pressed = 0;
  chip->setOnPressed([&] { ++pressed; });
  chip->setChipSelected(true);
  const ColorScheme& scheme = Theme::of(*new ScopeWatcher(chip, [] {})).colorScheme();
  EXPECT_EQ(chip->colors().fill, scheme.primary);  // highlighted
  chip->setOnDeleted([&] { ++deleted; });
  EXPECT_FALSE(chip->colors().overlay);
  EXPECT_NE(chip->colors().fill, scheme.primary);
  chip->setGeometry(0, 0, chip->sizeHint().width(), chip->sizeHint().height());
  EXPECT_EQ(chip->sizeHint().height(), 36);
  test::showOffscreen(window, {200, 100});
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name), QStringLiteral("HK"));
}

TEST(TonalChip, CentresTheCapitalsOfItsScaledLabel) {
  QWidget window;
  auto* chip = new TonalChip(QStringLiteral("VIP"), &window);
  test::showOffscreen(window, {200, 100});
  const QFontMetricsF metrics(resolveAppTextStyle(AppTextStyle::caption1, Theme::of(*new ScopeWatcher(chip, [] {})), true).toFont());
  const double fontSize = resolveAppTextStyle(AppTextStyle::caption1, *ThemeData::create({}), true).fontSize;
  EXPECT_DOUBLE_EQ(chip->labelTop(20), (20 + fontSize * 0.7) / 2 - metrics.ascent());
}

TEST(InfoHeader, MarginsAreThinnerWithActionsAndACutTitleHasATooltip) {
  QWidget window;
  auto* bare = new InfoHeader({QStringLiteral("Proxies"), nullptr}, &window);
  EXPECT_EQ(bare->insets(), QMarginsF(32, 32, 32, 32));
  auto* withActions = new InfoHeader({QStringLiteral("A title long enough to be cut at this width"), nullptr}, &window);
  withActions->setActions({new QWidget});
  EXPECT_EQ(withActions->insets(), QMarginsF(32, 16, 32, 16));
  withActions->setGeometry(0, 0, 180, 80);
  test::showOffscreen(window, {300, 200});
  EXPECT_TRUE(withActions->titleCut());
  EXPECT_EQ(withActions->toolTip(), QStringLiteral("A title long enough to be cut at this width"));
  bare->setGeometry(0, 100, 300, 90);
  test::settle();
  EXPECT_TRUE(bare->toolTip().isEmpty());
}

}  // namespace
}  // namespace brisel
