// The user-agent page opened from the general page's row and driven with clicks, keys and a
// drag: what it shows over the stored list and choice, and what each operation stores.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/scaffold/bar_actions_driver.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "korvel_app/screens/settings/user_agents/user_agents_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace user_agents_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

void uaSettle() { processEventsUntil([] { return false; }, 30ms); }

class UserAgentsViewTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    general = new GeneralView(container);
    root.setHome(general);
    uaSettle();
  }

  // Opens the page from the general page's row, as the user does.
  void open() {
    clickWhereUserWould(generalRow()->row());
    ASSERT_TRUE(processEventsUntil([&] { return (view = brisel::childOfType<UserAgentsView>(&root)) && view->isVisible(); }, 5s));
    uaSettle();
  }
  UaItem* generalRow() { return brisel::childOfType<UaItem>(general); }
  QString generalSubtitle() {
    std::vector<QString> texts;
    for (EmojiText* text : brisel::childrenOfType<EmojiText>(generalRow()->row())) texts.push_back(text->text());
    return texts.size() == 2 ? texts[1] : QString();
  }
  models::PatchClashConfig patch() { return container.read(providers::patchClashConfigProvider); }
  std::vector<std::string> stored() { return container.read(providers::appSettingProvider).userAgents.toVector(); }
  void store(std::vector<std::string> list, std::optional<std::string> chosen) {
    container.read(providers::appSettingProvider.notifier())->updateState([list](models::AppSettingProps settings) {
      settings.userAgents = List<std::string>(list);
      return settings;
    });
    container.read(providers::patchClashConfigProvider.notifier())->updateState([chosen](models::PatchClashConfig p) {
      p.globalUa = chosen;
      return p;
    });
  }
  // "Default" first, then the entries; a "*" marks the selected row.
  std::vector<std::string> shownRows() {
    std::vector<std::string> texts;
    const auto mark = [](const detail::UserAgentItem* row) {
      return (row->selected() ? "*" : "") + row->title().toStdString();
    };
    if (view->defaultRow()) texts.push_back(mark(view->defaultRow()));
    for (const detail::UserAgentItem* row : view->rows()) texts.push_back(mark(row));
    return texts;
  }
  bool showsRows(const std::vector<std::string>& expected) {
    return processEventsUntil([&] { return shownRows() == expected; }, 3s);
  }
  detail::UserAgentItem* rowTitled(const std::string& title) {
    for (detail::UserAgentItem* row : view->rows())
      if (row->title().toStdString() == title) return row;
    return nullptr;
  }
  void tap(detail::UserAgentItem* row) {
    ASSERT_NE(row, nullptr);
    const QRectF title = row->decoration()->row().geometryNow().title;
    clickWhereUserWould(&row->decoration()->row(), title.center().toPoint());
    uaSettle();
  }
  void runBarAction(const QString& tooltip) {
    runScaffoldBarAction(view->scaffold(), &root, tooltip, [](QWidget* button) { clickWhereUserWould(button); }, uaSettle);
    uaSettle();
  }
  brisel::InputDialog* shownDialog() {
    brisel::InputDialog* dialog = nullptr;
    processEventsUntil([&] {
      for (brisel::InputDialog* shown : brisel::childrenOfType<brisel::InputDialog>(&root))
        if (shown->isVisible() && !shown->isClosed() && shown->route()) dialog = shown;
      return dialog != nullptr;
    }, 5s);
    return dialog;
  }
  bool dialogGone() {
    return processEventsUntil([&] {
      for (brisel::InputDialog* shown : brisel::childrenOfType<brisel::InputDialog>(&root))
        if (shown->isVisible()) return false;
      return true;
    }, 5s);
  }
  void submit(brisel::InputDialog* dialog, const QString& text) {
    submitInputDialog(dialog, text);
    uaSettle();
  }
  // Opens the row's context menu and picks `label` with the keyboard.
  void pickFromRowMenu(detail::UserAgentItem* row, const QString& label) {
    auto* region = dynamic_cast<brisel::ContextMenuRegion*>(row->parentWidget());
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(pickFromContextMenu(region, label)) << "no menu entry " << label.toStdString();
    uaSettle();
  }

  container::ProviderContainer container;
  UserAgentsRegistration registration;
  GeneralView* general = nullptr;
  UserAgentsView* view = nullptr;
};

TEST_F(UserAgentsViewTest, ANewConfigShowsDefaultChosenAndChoosingReachesTheGeneralRow) {
  EXPECT_EQ(generalSubtitle(), QStringLiteral("Default"));
  open();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(showsRows({"*Default", "clash-verge/v2.4.2", "ClashforWindows/0.19.23"}));
  EXPECT_TRUE(view->scaffold()->options().sortable);

  tap(rowTitled("ClashforWindows/0.19.23"));
  ASSERT_TRUE(processEventsUntil([&] { return patch().globalUa == std::optional<std::string>("ClashforWindows/0.19.23"); }, 3s));
  EXPECT_TRUE(showsRows({"Default", "clash-verge/v2.4.2", "*ClashforWindows/0.19.23"}));
  EXPECT_TRUE(processEventsUntil([&] { return generalSubtitle() == QStringLiteral("ClashforWindows/0.19.23"); }, 3s));

  tap(view->defaultRow());
  ASSERT_TRUE(processEventsUntil([&] { return !patch().globalUa.has_value(); }, 3s));
  EXPECT_TRUE(showsRows({"*Default", "clash-verge/v2.4.2", "ClashforWindows/0.19.23"}));
  EXPECT_TRUE(processEventsUntil([&] { return generalSubtitle() == QStringLiteral("Default"); }, 3s));
  EXPECT_EQ(stored(), (std::vector<std::string>{"clash-verge/v2.4.2", "ClashforWindows/0.19.23"})) << "choosing writes no list";
}

TEST_F(UserAgentsViewTest, AddRefusesEmptyAndExistingAgentsAndStoresTheTrimmedOne) {
  open();
  runBarAction(QStringLiteral("Add"));
  brisel::InputDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("   "));
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("User-Agent cannot be empty"));
  submit(dialog, QStringLiteral(" clash-verge/v2.4.2 "));
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("User-Agent already exists"));
  EXPECT_FALSE(dialog->isClosed());
  submit(dialog, QStringLiteral("  mine/1.0  "));
  ASSERT_TRUE(dialogGone());
  ASSERT_TRUE(processEventsUntil([&] { return stored().size() == 3; }, 3s));
  EXPECT_EQ(stored(), (std::vector<std::string>{"clash-verge/v2.4.2", "ClashforWindows/0.19.23", "mine/1.0"}));
  EXPECT_TRUE(showsRows({"*Default", "clash-verge/v2.4.2", "ClashforWindows/0.19.23", "mine/1.0"}));
}

TEST_F(UserAgentsViewTest, AnAgentEnteredAfterThePageClosedIsNotStored) {
  open();
  runBarAction(QStringLiteral("Add"));
  brisel::InputDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  QPointer<UserAgentsView> page(view);
  ASSERT_TRUE(brisel::Navigator::of(view)->pop());
  ASSERT_TRUE(processEventsUntil([&] { return page.isNull(); }, 5s));
  ASSERT_FALSE(dialog->isClosed()) << "the page went, the dialog stays";
  submit(dialog, QStringLiteral("late/1"));
  ASSERT_TRUE(dialogGone());
  uaSettle();
  EXPECT_EQ(stored(), (std::vector<std::string>{"clash-verge/v2.4.2", "ClashforWindows/0.19.23"}));
}

TEST_F(UserAgentsViewTest, EditingTheChosenAgentKeepsItChosenAndDeletingItChoosesDefault) {
  store({"a/1", "b/2", "a/1"}, "b/2");
  open();
  EXPECT_TRUE(showsRows({"Default", "a/1", "*b/2"})) << "repeats shown once";

  auto* edit = brisel::childOfType<brisel::IconButton>(&rowTitled("b/2")->decoration()->row());
  ASSERT_NE(edit, nullptr);
  clickWhereUserWould(edit);
  brisel::InputDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("b/2"));
  submit(dialog, QStringLiteral("b/2 "));
  ASSERT_TRUE(dialogGone()) << "its own value is no clash";
  uaSettle();
  EXPECT_EQ(stored(), (std::vector<std::string>{"a/1", "b/2", "a/1"})) << "an unchanged edit writes nothing";

  clickWhereUserWould(brisel::childOfType<brisel::IconButton>(&rowTitled("b/2")->decoration()->row()));
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("c/3"));
  ASSERT_TRUE(processEventsUntil([&] { return patch().globalUa == std::optional<std::string>("c/3"); }, 3s));
  EXPECT_EQ(stored(), (std::vector<std::string>{"a/1", "c/3"}));
  EXPECT_TRUE(showsRows({"Default", "a/1", "*c/3"}));

  // Delete asks first; only the explicit yes deletes.
  pickFromRowMenu(rowTitled("c/3"), QStringLiteral("Delete"));
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to delete this User-Agent?"));
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(processEventsUntil([&] { return !patch().globalUa.has_value(); }, 3s));
  EXPECT_EQ(stored(), (std::vector<std::string>{"a/1"}));
  EXPECT_TRUE(showsRows({"*Default", "a/1"}));
  EXPECT_FALSE(view->scaffold()->options().sortable) << "one entry: nothing to sort";
}

TEST_F(UserAgentsViewTest, AChosenAgentMissingFromAnEmptyListIsShownAndStoredWithTheNextAdd) {
  // A blank choice is Default, not an entry of its own.
  store({}, "  ");
  open();
  EXPECT_TRUE(showsRows({"*Default"}));
  EXPECT_EQ(generalSubtitle(), QStringLiteral("Default"));
  store({}, "only/1");
  EXPECT_TRUE(showsRows({"Default", "*only/1"}));
  EXPECT_FALSE(view->scaffold()->options().sortable);
  runBarAction(QStringLiteral("Add"));
  brisel::InputDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("two/2"));
  ASSERT_TRUE(processEventsUntil([&] { return stored().size() == 2; }, 3s));
  EXPECT_EQ(stored(), (std::vector<std::string>{"only/1", "two/2"}));
  EXPECT_TRUE(view->scaffold()->options().sortable);
}

TEST_F(UserAgentsViewTest, InSortModeARowDraggedToTheTopMovesInTheStoredList) {
  store({"a/1", "b/2", "c/3"}, std::nullopt);
  open();
  ASSERT_TRUE(showsRows({"*Default", "a/1", "b/2", "c/3"}));
  runBarAction(QStringLiteral("Sort"));
  ASSERT_TRUE(processEventsUntil([&] { return view->scaffold()->isSorting() && view->list()->sorting(); }, 3s));
  processEventsUntil([] { return false; }, 300ms);

  dragWhereUserWould(view->list()->rows()[2]->parentWidget(), view->list()->rows()[0]->parentWidget());
  ASSERT_TRUE(processEventsUntil([&] { return stored() == std::vector<std::string>{"c/3", "a/1", "b/2"}; }, 3s));
  EXPECT_FALSE(patch().globalUa.has_value()) << "tapping in sort mode chooses nothing";
}

TEST_F(UserAgentsViewTest, RowsInTheSortableListLeaveTheirRightEdgeAndALongAgentTakesFourLines) {
  const std::string longest(512, 'x');
  store({"a/1", longest}, std::nullopt);
  open();
  ASSERT_TRUE(showsRows({"*Default", "a/1", longest}));
  const auto rightInset = [](detail::UserAgentItem* row) {
    const brisel::ListRow& line = row->decoration()->row();
    return line.width() - line.geometryNow().content.right();
  };
  EXPECT_NEAR(rightInset(view->defaultRow()), 16, 0.5);
  EXPECT_NEAR(rightInset(rowTitled("a/1")), 0, 0.5);
  EXPECT_NEAR(view->defaultRow()->decoration()->row().geometryNow().content.left(), 14, 0.5);

  auto* title = brisel::childOfType<brisel::StyledText>(&rowTitled(longest)->decoration()->row());
  ASSERT_NE(title, nullptr);
  const double line = QFontMetricsF(title->shownStyle().toFont()).lineSpacing();
  EXPECT_GT(title->height(), 3 * line) << "wrapped, not cut to one line";
  EXPECT_LE(title->height(), 4 * line + 1);
}

}  // namespace user_agents_view_test
}  // namespace korvel::screens
