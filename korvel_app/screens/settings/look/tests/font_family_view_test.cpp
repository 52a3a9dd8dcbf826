// The font family page over a real container and a stand-in for the system's families: the
// placeholder while they are read, the two sections, what a pick stores and which row is checked.

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/common/system_fonts.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/settings/look/font_family_view.h"
#include "korvel_app/screens/settings/look/tests/look_settings_test.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using form::SelectionPlace;
using korvel::testing::processEventsUntil;

class FontFamilyViewTest : public LookSettingsTest {
 protected:
  void SetUp() override {
    LookSettingsTest::SetUp();
    saved = common::systemFontFamiliesReader();
    common::systemFontFamiliesReader() = [this]() -> QCoro::Task<std::vector<std::string>> {
      co_return co_await answer;
    };
  }
  void TearDown() override {
    common::systemFontFamiliesReader() = saved;
    KitPageTest::TearDown();
  }
  void storeFamily(std::optional<std::string> family) {
    writeTheme([&family](models::ThemeProps& props) { props.fontFamily = family; });
  }
  std::optional<std::string> storedFamily() { return theme().fontFamily; }
  FontFamilyView* placeView() { return place(new FontFamilyView(container)); }
  void answerWith(std::vector<std::string> names) {
    answer.complete(std::move(names));
    async::drainMicrotasks();
    settle();
  }
  static void clickRow(FontFamilyView* view, SelectionPlace place) {
    QWidget* row = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (row = view->sheet()->rowOf(place)) != nullptr; }, 2s));
    clickWhereUserWould(row);
    settle();
  }

  common::FontFamiliesReader saved;
  async::Completer<std::vector<std::string>> answer;
};

TEST_F(FontFamilyViewTest, ThePlaceholderShowsFirstThenDefaultAndTheFamiliesInTheirOrder) {
  FontFamilyView* view = placeView();
  EXPECT_FALSE(view->fonts());
  ASSERT_EQ(view->sheet()->sections().size(), 1u);
  EXPECT_EQ(view->sheet()->statusSwitcher()->slot(), brisel::NullStatusSlot::loading);
  EXPECT_FALSE(brisel::childrenOfType<brisel::NullStatus>(view->sheet()).empty());

  answerWith({"Alpha", "beta", "Gamma"});
  ASSERT_TRUE(view->fonts());
  const auto& sections = view->sheet()->sections();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, std::nullopt);
  EXPECT_EQ(sections[0].items, std::vector<FontChoice>{DefaultFont{}});
  EXPECT_EQ(sections[1].title, std::optional<QString>("Installed fonts"));
  EXPECT_EQ(sections[1].items,
            (std::vector<FontChoice>{InstalledFont{"Alpha"}, InstalledFont{"beta"}, InstalledFont{"Gamma"}}));
  EXPECT_EQ(view->sheet()->statusSwitcher()->slot(), brisel::NullStatusSlot::content) << "no placeholder once read";
  EXPECT_EQ(view->sheet()->located(), (SelectionPlace{0, 0})) << "nothing stored: Default";
}

TEST_F(FontFamilyViewTest, APickStoresTheFamilyAndDefaultStoresNone) {
  FontFamilyView* view = placeView();
  answerWith({"Alpha", "Beta"});
  clickRow(view, {1, 1});
  EXPECT_EQ(storedFamily(), std::optional<std::string>("Beta"));
  ASSERT_TRUE(processEventsUntil([&] { return view->sheet()->located() == SelectionPlace{1, 1}; }, 2s));
  clickRow(view, {0, 0});
  EXPECT_EQ(storedFamily(), std::nullopt);
  ASSERT_TRUE(processEventsUntil([&] { return view->sheet()->located() == SelectionPlace{0, 0}; }, 2s));
}

TEST_F(FontFamilyViewTest, AStoredFamilyNoLongerInstalledMatchesNoRowAndNoFamiliesLeaveOnlyDefault) {
  storeFamily("Gone Sans");
  FontFamilyView* view = placeView();
  answerWith({"Alpha"});
  EXPECT_EQ(view->sheet()->located(), std::nullopt);

  delete view;
  answer = {};
  view = placeView();
  answerWith({});
  EXPECT_EQ(view->sheet()->sections().size(), 1u);
  EXPECT_EQ(view->sheet()->statusSwitcher()->slot(), brisel::NullStatusSlot::content);
}

}  // namespace
}  // namespace korvel::screens
