// The theme page in the kit root over a real container, driven with clicks: what each item
// stores, what its miniatures show for the bar and glass settings, and the font card.

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <variant>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/open_container.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "korvel_app/screens/settings/look/tests/look_settings_test.h"
#include "korvel_app/screens/settings/look/font_family_view.h"
#include "korvel_app/screens/settings/look/text_scale_item.h"
#include "korvel_app/screens/settings/look/theme_color.h"
#include "korvel_app/screens/settings/look/theme_preview.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

// Settings away from the defaults, so that a write of one field shows against all others.
models::ThemeProps themeAwayFromDefaults() {
  models::ThemeProps props;
  props.themeMode = models::ThemeMode::dark;
  props.pureBlack = true;
  props.sidebarBlur = true;
  props.liquidGlass = models::LiquidGlassMode::ultra;
  props.textScale = {.enable = true, .scale = 1.1};
  props.fontFamily = "DejaVu Serif";
  props.colorStyle = models::ColorStyle::soft;
  return props;
}
models::AppSettingProps appAwayFromDefaults() {
  models::AppSettingProps props;
  props.locale = "fr";
  props.floatingNavigationBar = false;
  props.tabAnimation = models::TabAnimation::slide;
  return props;
}

const MiniScreenProps& single(const MiniScreenThumb::Screen& screen) { return std::get<MiniScreenProps>(screen); }

class ThemeViewTest : public LookSettingsTest {
 protected:
  void setTheme(const std::function<void(models::ThemeProps&)>& change) {
    writeTheme(change);
    settle();
  }
  void setApp(const std::function<void(models::AppSettingProps&)>& change) {
    writeApp(change);
    settle();
  }
  template <class T>
  static void clickChoice(PreviewChoiceGroup<T>* group, std::size_t index) {
    ASSERT_NE(group, nullptr);
    ASSERT_LT(index, group->rows().size());
    clickWhereUserWould(group->rows()[index]);
    settle();
  }
};

TEST_F(ThemeViewTest, ThePageHoldsThePreviewAndTheNineItemsInOrderSixteenApart) {
  auto* view = place(new ThemeView(container));
  const auto& items = view->items();
  ASSERT_EQ(items.size(), 10u);
  EXPECT_NE(dynamic_cast<ThemeLivePreview*>(items[0]), nullptr);
  EXPECT_NE(dynamic_cast<detail::ThemeModeItem*>(items[1]), nullptr);
  EXPECT_NE(dynamic_cast<detail::PureBlackItem*>(items[2]), nullptr);
  EXPECT_NE(dynamic_cast<detail::PrimaryColorItem*>(items[3]), nullptr);
  EXPECT_NE(dynamic_cast<detail::NavigationBarItem*>(items[4]), nullptr);
  EXPECT_NE(dynamic_cast<detail::TabAnimationItem*>(items[5]), nullptr);
  EXPECT_NE(dynamic_cast<detail::LiquidGlassItem*>(items[6]), nullptr);
  EXPECT_NE(dynamic_cast<detail::SidebarBlurItem*>(items[7]), nullptr);
  EXPECT_NE(dynamic_cast<detail::FontFamilyItem*>(items[8]), nullptr);
  EXPECT_NE(dynamic_cast<detail::TextScaleFactorItem*>(items[9]), nullptr);
  const auto& column = view->list()->column()->columnChildren();
  ASSERT_EQ(column.size(), 19u);
  for (std::size_t i = 1; i < column.size(); i += 2) EXPECT_EQ(column[i]->height(), 16) << i;
  EXPECT_GE(items[0]->mapTo(view, QPoint()).y(), 72) << "below the page header";
}

TEST_F(ThemeViewTest, EachChoiceWritesExactlyItsOneFieldAndTheCurrentChoiceStoresNothing) {
  setTheme([](models::ThemeProps& props) { props = themeAwayFromDefaults(); });
  setApp([](models::AppSettingProps& props) { props = appAwayFromDefaults(); });
  auto* mode = place(new detail::ThemeModeItem(container));
  auto* black = place(new detail::PureBlackItem(container));
  auto* bar = place(new detail::NavigationBarItem(container));
  auto* tabs = place(new detail::TabAnimationItem(container));
  auto* glass = place(new detail::LiquidGlassItem(container));
  int themeWrites = 0;
  int appWrites = 0;
  auto themeListen = container.listen(providers::themeSettingProvider, [&](const auto&...) { ++themeWrites; });
  auto appListen = container.listen(providers::appSettingProvider, [&](const auto&...) { ++appWrites; });

  // The current choice of each: nothing is stored.
  clickChoice(mode->group(), 2);
  clickChoice(black->group(), 1);
  clickChoice(bar->group(), 1);
  clickChoice(tabs->group(), 0);
  clickChoice(glass->group(), 2);
  EXPECT_EQ(themeWrites, 0);
  EXPECT_EQ(appWrites, 0);

  models::ThemeProps expectedTheme = themeAwayFromDefaults();
  models::AppSettingProps expectedApp = appAwayFromDefaults();
  clickChoice(mode->group(), 0);
  expectedTheme.themeMode = models::ThemeMode::system;
  EXPECT_EQ(theme(), expectedTheme);
  clickChoice(black->group(), 0);
  expectedTheme.pureBlack = false;
  EXPECT_EQ(theme(), expectedTheme);
  clickChoice(glass->group(), 1);
  expectedTheme.liquidGlass = models::LiquidGlassMode::standard;
  EXPECT_EQ(theme(), expectedTheme);
  EXPECT_EQ(app(), expectedApp);
  clickChoice(bar->group(), 0);
  expectedApp.floatingNavigationBar = true;
  EXPECT_EQ(app(), expectedApp);
  clickChoice(tabs->group(), 1);
  expectedApp.tabAnimation = models::TabAnimation::fade;
  EXPECT_EQ(app(), expectedApp);
  EXPECT_EQ(theme(), expectedTheme);
  EXPECT_EQ(themeWrites, 3);
  EXPECT_EQ(appWrites, 2);
  // The groups follow: the new choice is the checked one.
  EXPECT_EQ(mode->group()->checkedIndex(), std::optional<std::size_t>(0));
  EXPECT_EQ(tabs->group()->checkedIndex(), std::optional<std::size_t>(1));
}

TEST_F(ThemeViewTest, TheMiniaturesFollowTheBarAndTheGlassExceptWhereAnItemFixesThem) {
  setTheme([](models::ThemeProps& props) { props.liquidGlass = models::LiquidGlassMode::standard; });
  setApp([](models::AppSettingProps& props) { props.floatingNavigationBar = false; });
  auto* mode = place(new detail::ThemeModeItem(container));
  auto* black = place(new detail::PureBlackItem(container));
  auto* bar = place(new detail::NavigationBarItem(container));
  auto* tabs = place(new detail::TabAnimationItem(container));
  auto* glass = place(new detail::LiquidGlassItem(container));

  const auto& split = std::get<MiniSplitScreenProps>(mode->group()->choices()[0].thumb);
  EXPECT_FALSE(split.light.floating);
  EXPECT_FALSE(split.dark.floating);
  for (std::size_t i = 1; i < 3; ++i) EXPECT_FALSE(single(mode->group()->choices()[i].thumb).floating) << i;
  for (const auto& choice : black->group()->choices()) EXPECT_FALSE(single(choice.thumb).floating);
  for (const auto& choice : tabs->group()->choices()) {
    const MiniScreenProps& props = single(choice.thumb);
    EXPECT_FALSE(props.floating);
    EXPECT_EQ(props.selected, 1);
    EXPECT_EQ(props.previous, std::optional<int>(0));
    EXPECT_DOUBLE_EQ(props.progress, 0.55);
    EXPECT_EQ(props.tabAnimation, choice.value);
  }
  for (const auto& choice : glass->group()->choices()) {
    EXPECT_TRUE(single(choice.thumb).floating) << "glass choices float whatever the bar";
    EXPECT_EQ(single(choice.thumb).glass, choice.value != models::LiquidGlassMode::none);
  }
  EXPECT_TRUE(single(bar->group()->choices()[0].thumb).glass) << "Floating follows the glass";
  EXPECT_FALSE(single(bar->group()->choices()[1].thumb).glass) << "Docked never shows glass";
  EXPECT_FALSE(single(bar->group()->choices()[1].thumb).floating);
  EXPECT_EQ(bar->group()->checkedIndex(), std::optional<std::size_t>(1));

  // No glass: only the glass item's Standard and Ultra draw it.
  setTheme([](models::ThemeProps& props) {
    props.liquidGlass = models::LiquidGlassMode::none;
    props.themeMode = models::ThemeMode::light;
  });
  setApp([](models::AppSettingProps& props) { props.floatingNavigationBar = true; });
  EXPECT_FALSE(std::get<MiniSplitScreenProps>(mode->group()->choices()[0].thumb).light.glass);
  EXPECT_FALSE(single(mode->group()->choices()[1].thumb).glass);
  EXPECT_TRUE(single(mode->group()->choices()[1].thumb).floating);
  for (const auto& choice : black->group()->choices()) EXPECT_FALSE(single(choice.thumb).glass);
  for (const auto& choice : tabs->group()->choices()) EXPECT_FALSE(single(choice.thumb).glass);
  EXPECT_FALSE(single(bar->group()->choices()[0].thumb).glass);
  EXPECT_TRUE(single(glass->group()->choices()[2].thumb).glass);

  // In light mode both pure black miniatures are still dark, and they differ.
  const MiniScreenProps& standard = single(black->group()->choices()[0].thumb);
  const MiniScreenProps& pure = single(black->group()->choices()[1].thumb);
  EXPECT_EQ(standard.scheme.brightness, brisel::Brightness::dark);
  EXPECT_EQ(pure.scheme.brightness, brisel::Brightness::dark);
  EXPECT_NE(standard.scheme.surface, pure.scheme.surface);
  EXPECT_EQ(single(mode->group()->choices()[1].thumb).scheme.brightness, brisel::Brightness::light);
}

TEST_F(ThemeViewTest, TheFontCardReadsDefaultAndCutsALongFamilyWithAnEllipsis) {
  root.resize(360, 720);
  auto* item = place(new detail::FontFamilyItem(container));
  ASSERT_NE(item->name(), nullptr);
  EXPECT_EQ(item->name()->text(), QStringLiteral("Default"));
  EXPECT_EQ(item->sample()->text(), QStringLiteral("Aa"));
  const QString appFamily = item->sample()->effectiveStyle().fontFamily;

  setTheme([](models::ThemeProps& props) { props.fontFamily = "DejaVu Serif"; });
  EXPECT_EQ(item->name()->text(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(item->sample()->effectiveStyle().fontFamily, QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(item->name()->effectiveStyle().fontFamily, QStringLiteral("DejaVu Serif"));
  EXPECT_NE(appFamily, QStringLiteral("DejaVu Serif"));

  const std::string longName(120, 'W');
  setTheme([&longName](models::ThemeProps& props) { props.fontFamily = longName; });
  ASSERT_TRUE(processEventsUntil([&] { return item->name()->isCut(); }, 2s));
  const QStringList lines = item->name()->shownLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.front().endsWith(QChar(0x2026)));
  EXPECT_LE(item->mapFromGlobal(item->name()->mapToGlobal(QPoint(item->name()->width(), 0))).x(), item->width());
}

TEST_F(ThemeViewTest, TheFontCardOpensTheFontPageInASideSheetOrGrowsIntoItOnTheMobileLayout) {
  auto* view = new brisel::ViewScope(&root, brisel::ViewFacts{.size = {1000, 720}, .isMobile = false});
  auto* item = place(new detail::FontFamilyItem(container));
  EXPECT_EQ(item->openContainer(), nullptr);
  clickWhereUserWould(item->card());
  brisel::SideSheet* sheet = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (sheet = shownBelow<brisel::SideSheet>(&root)) != nullptr; }, 5s));
  ASSERT_TRUE(processEventsUntil([&] { return shownBelow<FontFamilyView>(&root) != nullptr; }, 2s));
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return !shownBelow<brisel::SideSheet>(&root); }, 5s));

  view->setFacts(brisel::ViewFacts{.size = {420, 720}, .isMobile = true});
  ASSERT_TRUE(processEventsUntil([&] { return item->openContainer() != nullptr; }, 2s));
  clickWhereUserWould(item->card());
  ASSERT_TRUE(processEventsUntil([&] { return root.navigator().depth() == 2; }, 5s));
  QWidget* current = root.navigator().currentPage();
  EXPECT_TRUE(dynamic_cast<FontFamilyView*>(current) || !brisel::childrenOfType<FontFamilyView>(current).empty())
      << "a page, not a sheet";
  EXPECT_EQ(shownBelow<brisel::SideSheet>(&root), nullptr);
}

TEST_F(ThemeViewTest, TheSidebarSwitchWritesOnlyTheBlur) {
  setTheme([](models::ThemeProps& props) { props = themeAwayFromDefaults(); });
  auto* item = place(new detail::SidebarBlurItem(container));
  brisel::Switch* toggle = item->toggle()->row()->toggleSwitch();
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  settle();
  models::ThemeProps expected = themeAwayFromDefaults();
  expected.sidebarBlur = false;
  EXPECT_EQ(theme(), expected);
}

}  // namespace
}  // namespace korvel::screens
