// The theme colour section: the list rules as a table, the swatch layout, and the section driven
// with clicks, menus, dialogs and the custom colour sheet over a real settings notifier.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <optional>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/screens/components/palette.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/scaffold/bar_actions_driver.h"
#include "korvel_app/screens/settings/look/theme_color.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace theme_color_test {

using namespace std::chrono_literals;
using brisel::Color;
using detail::ColorSwatch;
using detail::PrimaryColorItem;
using korvel::testing::processEventsUntil;
using List64 = std::vector<std::int64_t>;

constexpr std::int64_t kBlue = 0xFF007AFF;
constexpr std::int64_t kPurple = 0xFFCB30E0;
constexpr std::int64_t kPink = 0xFFFF2D55;
constexpr std::int64_t kNew = 0xFF123456;

models::ThemeProps themeWith(std::optional<std::int64_t> primary, List64 list) {
  models::ThemeProps props = models::defaultThemeProps();
  props.primaryColor = primary;
  props.primaryColors = list;
  return props;
}

// ---- the rules ----

struct RuleCase {
  const char* name;
  std::function<models::ThemeProps(models::ThemeProps)> apply;
  std::optional<std::int64_t> primary;
  List64 list;
  std::optional<std::int64_t> wantPrimary;
  List64 wantList;
};

TEST(ThemeColorRules, EachChangeOfTheListAndTheChoice) {
  const std::vector<RuleCase> cases{
      {"add a colour already listed: only chosen", [](auto p) { return detail::addThemeColor(p, kPink); }, kBlue,
       {kBlue, kPink}, kPink, {kBlue, kPink}},
      {"add a new colour: appended and chosen", [](auto p) { return detail::addThemeColor(p, kNew); }, std::nullopt,
       {kBlue}, kNew, {kBlue, kNew}},
      {"edit into a listed colour merges, the choice follows",
       [](auto p) { return detail::editThemeColor(p, kBlue, kPink); }, kBlue, {kBlue, kPurple, kPink}, kPink,
       {kPurple, kPink}},
      {"edit in place keeps the other choice", [](auto p) { return detail::editThemeColor(p, kPurple, kNew); },
       kBlue, {kBlue, kPurple, kPink}, kBlue, {kBlue, kNew, kPink}},
      {"edit to itself changes nothing", [](auto p) { return detail::editThemeColor(p, kPurple, kPurple); }, kPurple,
       {kBlue, kPurple}, kPurple, {kBlue, kPurple}},
      {"edit of a colour gone meanwhile changes nothing",
       [](auto p) { return detail::editThemeColor(p, kPurple, kNew); }, kPurple, {kBlue, kPink}, kPurple,
       {kBlue, kPink}},
      {"delete the chosen blue: the system's colour", [](auto p) { return detail::deleteThemeColor(p, kBlue); },
       kBlue, {kBlue, kPink}, std::nullopt, {kPink}},
      {"delete another chosen one with blue listed: blue", [](auto p) { return detail::deleteThemeColor(p, kPink); },
       kPink, {kBlue, kPink}, kBlue, {kBlue}},
      {"delete a chosen one, blue gone: the system's", [](auto p) { return detail::deleteThemeColor(p, kPink); },
       kPink, {kPurple, kPink}, std::nullopt, {kPurple}},
      {"delete one not chosen keeps the choice", [](auto p) { return detail::deleteThemeColor(p, kPink); }, kPurple,
       {kPurple, kPink}, kPurple, {kPurple}},
      {"delete the last one", [](auto p) { return detail::deleteThemeColor(p, kPink); }, std::nullopt, {kPink},
       std::nullopt, {}},
      {"select the system's colour", [](auto p) { return detail::selectThemeColor(p, std::nullopt); }, kPink,
       {kPink}, std::nullopt, {kPink}},
  };
  for (const RuleCase& c : cases) {
    models::ThemeProps before = themeWith(c.primary, c.list);
    before.themeMode = models::ThemeMode::dark;
    before.colorStyle = models::ColorStyle::soft;
    const models::ThemeProps after = c.apply(before);
    EXPECT_EQ(after.primaryColor, c.wantPrimary) << c.name;
    EXPECT_EQ(after.primaryColors.toVector(), c.wantList) << c.name;
    models::ThemeProps rest = after;
    rest.primaryColor = before.primaryColor;
    rest.primaryColors = before.primaryColors;
    EXPECT_EQ(rest, before) << c.name << ": nothing else changes";
  }
}

TEST(ThemeColorRules, ResetTouchesOnlyTheColourFieldsAndDefaultsAreRecognised) {
  EXPECT_TRUE(detail::ThemeColorsSelectorState::of(models::defaultThemeProps()).isDefault);
  models::ThemeProps props = themeWith(kPink, {kPink, kBlue});
  props.colorStyle = models::ColorStyle::monochrome;
  props.themeMode = models::ThemeMode::dark;
  props.pureBlack = true;
  props.sidebarBlur = true;
  props.liquidGlass = models::LiquidGlassMode::ultra;
  props.fontFamily = "DejaVu Serif";
  EXPECT_FALSE(detail::ThemeColorsSelectorState::of(props).isDefault);
  const models::ThemeProps reset = detail::resetThemeColors(props);
  EXPECT_TRUE(detail::ThemeColorsSelectorState::of(reset).isDefault);
  models::ThemeProps rest = reset;
  rest.primaryColor = props.primaryColor;
  rest.primaryColors = props.primaryColors;
  rest.colorStyle = props.colorStyle;
  EXPECT_EQ(rest, props);
  // The default list in another order is not the default.
  models::ThemeProps reordered = models::defaultThemeProps();
  std::vector<std::int64_t> list = reordered.primaryColors.toVector();
  std::swap(list[0], list[1]);
  reordered.primaryColors = list;
  EXPECT_FALSE(detail::ThemeColorsSelectorState::of(reordered).isDefault);
}

TEST(ThemeColorRules, SwatchGapsAndCheckMarks) {
  EXPECT_EQ(detail::colorSwatchGap(300), 7);
  EXPECT_EQ(detail::colorSwatchGap(93), 0);
  EXPECT_EQ(detail::colorSwatchGap(94), 6);
  EXPECT_EQ(detail::colorSwatchGap(40), 0);
  EXPECT_EQ(detail::colorSwatchLabel(Color(0x80FF8000)), QStringLiteral("#FF8000"));
  EXPECT_TRUE(isLightColor(Color(0xFFFFFFFF)));
  EXPECT_FALSE(isLightColor(Color(kBlue)));
}

// ---- the section ----

class ThemeColorTest : public KitPageTest {
 protected:
  void SetUp() override {
    KitPageTest::SetUp();
    container.read(providers::themeSettingProvider.notifier())->setState(models::defaultThemeProps());
    item = new PrimaryColorItem(container, page);
    item->setGeometry(20, 20, 360, 400);
    item->show();
    settleLong();
  }
  static void settleLong() { processEventsUntil([] { return false; }, 60ms); }
  models::ThemeProps theme() { return container.read(providers::themeSettingProvider); }
  void store(const models::ThemeProps& props) {
    container.read(providers::themeSettingProvider.notifier())->setState(props);
    settleLong();
  }
  std::vector<ColorSwatch*> swatches() { return item->swatches()->swatches(); }
  ColorSwatch* swatchOf(std::optional<std::int64_t> color) {
    for (ColorSwatch* s : swatches())
      if ((s->color() ? std::optional(detail::storedColorOf(*s->color())) : std::nullopt) == color) return s;
    return nullptr;
  }
  void pickFromMenu(ColorSwatch* swatch, const QString& label) {
    ASSERT_NE(swatch->menuRegion(), nullptr);
    EXPECT_TRUE(pickFromContextMenu(swatch->menuRegion(), label)) << "no menu entry " << label.toStdString();
    settleLong();
  }
  detail::CustomColorSheet* waitForSheet() {
    detail::CustomColorSheet* sheet = nullptr;
    processEventsUntil([&] { return (sheet = brisel::childOfType<detail::CustomColorSheet>(&root)) && sheet->isVisible(); },
                       3s);
    settleLong();
    return sheet;
  }

  container::ProviderContainer container;
  PrimaryColorItem* item = nullptr;
};

TEST_F(ThemeColorTest, AFreshConfigurationShowsTheSystemSwatchTheDefaultsAndTheAddButton) {
  const auto shown = swatches();
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_FALSE(shown[0]->color().has_value());
  EXPECT_NE(shown[0]->badge(), nullptr);
  EXPECT_EQ(shown[0]->menuRegion(), nullptr) << "no menu on \"Follow system\"";
  const List64 defaults = models::defaultPrimaryColors().toVector();
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    EXPECT_EQ(detail::storedColorOf(*shown[i + 1]->color()), defaults[i]);
    EXPECT_EQ(shown[i + 1]->isSelected(), defaults[i] == kBlue);
  }
  EXPECT_EQ(shown[1]->surface()->accessibleName(), QStringLiteral("#007AFF"));
  EXPECT_EQ(shown[1]->checkColor(), Color(0xFFFFFFFF)) << "white on the default blue";
  EXPECT_EQ(item->resetButton(), nullptr);
  EXPECT_NE(item->swatches()->addButton(), nullptr);

  // A tap chooses; "Follow system" shows the accent of the system while no seed is given.
  container.read(providers::dynamicColorProvider.notifier())
      ->setValue({.accentColor = Color(0xFFFFFFFF), .darkSeed = std::nullopt, .lightSeed = std::nullopt});
  settleLong();
  clickWhereUserWould(swatches()[0]->surface());
  settleLong();
  EXPECT_EQ(theme().primaryColor, std::nullopt);
  EXPECT_EQ(swatches()[0]->shownColor(), Color(0xFFFFFFFF));
  EXPECT_EQ(swatches()[0]->checkColor(), Color(0xFF000000)) << "black on white";
  EXPECT_TRUE(swatches()[0]->isSelected());
  EXPECT_NE(item->resetButton(), nullptr) << "no longer the defaults";
}

TEST_F(ThemeColorTest, ResetAsksFirstAndRestoresOnlyTheColourFields) {
  models::ThemeProps props = themeWith(kPink, {kPink});
  props.colorStyle = models::ColorStyle::tinted;
  props.themeMode = models::ThemeMode::dark;
  props.pureBlack = true;
  store(props);
  ASSERT_NE(item->resetButton(), nullptr);
  clickWhereUserWould(item->resetButton()->button());
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to reset?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(theme(), props) << "declined: nothing changes";
  clickWhereUserWould(item->resetButton()->button());
  ASSERT_TRUE(question().has_value());
  answer(QStringLiteral("Reset"));
  settleLong();
  const models::ThemeProps after = theme();
  EXPECT_EQ(after.primaryColor, kBlue);
  EXPECT_EQ(after.primaryColors, models::defaultPrimaryColors());
  EXPECT_EQ(after.colorStyle, models::ColorStyle::vivid);
  EXPECT_EQ(after.themeMode, models::ThemeMode::dark);
  EXPECT_TRUE(after.pureBlack);
  EXPECT_EQ(item->resetButton(), nullptr);
}

TEST_F(ThemeColorTest, DeleteFromTheMenuAsksAndComputesFromTheSettingsCurrentThen) {
  store(themeWith(kPink, {kBlue, kPink, kPurple}));
  pickFromMenu(swatchOf(kPink), QStringLiteral("Delete"));
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to delete this Color?"));
  // Meanwhile another colour is added elsewhere: the delete keeps it.
  container.read(providers::themeSettingProvider.notifier())->updateState([](models::ThemeProps p) {
    return detail::addThemeColor(std::move(p), kNew);
  });
  answer(QStringLiteral("Delete"));
  settleLong();
  EXPECT_EQ(theme().primaryColors.toVector(), (List64{kBlue, kPurple, kNew}));
  EXPECT_EQ(theme().primaryColor, kNew) << "the deleted colour was no longer the chosen one";

  store(themeWith(kPurple, {kBlue, kPurple}));
  pickFromMenu(swatchOf(kPurple), QStringLiteral("Delete"));
  answer(QStringLiteral("Delete"));
  settleLong();
  EXPECT_EQ(theme().primaryColor, kBlue);
  pickFromMenu(swatchOf(kBlue), QStringLiteral("Delete"));
  answer(QStringLiteral("Delete"));
  settleLong();
  EXPECT_EQ(theme().primaryColor, std::nullopt);
  EXPECT_TRUE(theme().primaryColors.empty());
  EXPECT_EQ(swatches().size(), 1u) << "only \"Follow system\" and the add button are left";
}

TEST_F(ThemeColorTest, TheAddSheetStartsAtTheAccentAndAppliesOnlyAfterItClosed) {
  container.read(providers::dynamicColorProvider.notifier())
      ->setValue({.accentColor = Color(0xFF34C759), .darkSeed = std::nullopt, .lightSeed = std::nullopt});
  store(themeWith(std::nullopt, {kBlue}));
  clickWhereUserWould(item->swatches()->addButton()->surface());
  detail::CustomColorSheet* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->controller().value(), Color(0xFF34C759));
  EXPECT_EQ(sheet->preview()->hexField()->text(), QStringLiteral("34C759"));

  QLineEdit* editor = sheet->preview()->hexField()->field()->editor();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("12345"));
  settleLong();
  EXPECT_EQ(sheet->preview()->shownSeed(), Color(0xFF34C759)) << "five digits leave the previews";
  QTest::keyClicks(editor, QStringLiteral("6"));
  settleLong();
  EXPECT_EQ(sheet->preview()->shownSeed(), Color(0xFF123456));
  EXPECT_EQ(sheet->controller().value(), Color(0xFF123456));

  QPointer<detail::CustomColorSheet> guard(sheet);
  QWidget* confirm = scaffoldBarButton(sheet->scaffold(), QStringLiteral("Confirm"));
  ASSERT_NE(confirm, nullptr);
  clickWhereUserWould(confirm);
  EXPECT_EQ(theme().primaryColors.toVector(), (List64{kBlue})) << "nothing before the sheet has closed";
  ASSERT_TRUE(processEventsUntil([&] { return guard.isNull(); }, 3s));
  settleLong();
  EXPECT_EQ(theme().primaryColors.toVector(), (List64{kBlue, kNew}));
  EXPECT_EQ(theme().primaryColor, kNew);
}

TEST_F(ThemeColorTest, EditOpensAtTheColourAndMergesIntoOneAlreadyListed) {
  store(themeWith(kPurple, {kBlue, kPurple, kPink}));
  pickFromMenu(swatchOf(kPurple), QStringLiteral("Edit"));
  detail::CustomColorSheet* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->controller().value(), Color(kPurple));
  QLineEdit* editor = sheet->preview()->hexField()->field()->editor();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral("FF2D55"));
  QPointer<detail::CustomColorSheet> guard(sheet);
  clickWhereUserWould(scaffoldBarButton(sheet->scaffold(), QStringLiteral("Confirm")));
  ASSERT_TRUE(processEventsUntil([&] { return guard.isNull(); }, 3s));
  settleLong();
  EXPECT_EQ(theme().primaryColors.toVector(), (List64{kBlue, kPink}));
  EXPECT_EQ(theme().primaryColor, kPink);
}

TEST_F(ThemeColorTest, ASheetClosedWithoutConfirmOrConfirmedAfterTheSectionWentChangesNothing) {
  store(themeWith(kPurple, {kBlue, kPurple}));
  const models::ThemeProps before = theme();
  clickWhereUserWould(item->swatches()->addButton()->surface());
  detail::CustomColorSheet* sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->controller().setValue(Color(kNew));
  QPointer<detail::CustomColorSheet> guard(sheet);
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return guard.isNull(); }, 3s));
  settleLong();
  EXPECT_EQ(theme(), before) << "closed by Escape: the candidate is dropped";

  pickFromMenu(swatchOf(kPurple), QStringLiteral("Edit"));
  sheet = waitForSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->controller().setValue(Color(kNew));
  guard = sheet;
  item->hide();
  clickWhereUserWould(scaffoldBarButton(sheet->scaffold(), QStringLiteral("Confirm")));
  ASSERT_TRUE(processEventsUntil([&] { return guard.isNull(); }, 3s));
  settleLong();
  EXPECT_EQ(theme(), before) << "the section is no longer shown when the sheet has closed";
}

}  // namespace theme_color_test
}  // namespace korvel::screens
