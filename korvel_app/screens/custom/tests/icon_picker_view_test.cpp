// The icon picker driven as a user drives it: opened as the group editor opens it, a tap on a
// tile, the remove button and the back button as its three endings; the current icon's header;
// the link dialog; forgetting a recently used icon by a long press or a secondary click; the
// search over every tab; the empty state; and many icons matched in the background.

#include "korvel_app/screens/custom/icon/icon_picker_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <memory>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/small_controls.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/icon_grid_scroll_view.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/database/database.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/icon_grid.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace icon_picker_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

void settlePicker() {
  processEventsUntil([] { return false; }, 60ms);
}

const std::string kHongKong = "https://icons.example/flags/hong_kong.png";
const std::string kIsland = "https://icons.example/flags/hong_kong_island.png";
const std::string kOffice = "https://cdn.example.net/icons/hk_office.png";
const std::string kInline =
    "data:image/svg+xml;base64," +
    QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'><rect width='4' height='4'/></svg>")
        .toBase64()
        .toStdString();

models::IconSet iconSetOf(std::int64_t id, std::string name, const std::string& folder,
                          const std::vector<std::string>& files) {
  std::vector<models::IconSetIcon> icons;
  for (const std::string& file : files)
    icons.push_back({.name = file, .url = "https://icons.example/" + folder + "/" + file});
  return {
      .id = id, .name = std::move(name), .url = "", .icons = List<models::IconSetIcon>(std::move(icons)), .order = id};
}

class IconPickerViewTest : public KitRootTest {
 protected:
  void TearDown() override {
    root.setHome(new QWidget);
    settlePicker();
    KitRootTest::TearDown();
  }

  void seedSets(const std::vector<models::IconSet>& sets) {
    database::Database& db = fixture.database();
    runUntilComplete(db.batch([&](database::Batch& batch) {
      for (const auto& set : sets) batch.insertOnConflictUpdate(db.iconSets(), database::toCompanion(set));
    }));
  }
  void seedStandard() {
    seedSets({iconSetOf(1, "Country flags", "flags",
                        {"hong_kong.png", "hong_kong_island.png", "japan.png", "united_states.png"}),
              iconSetOf(2, "Services", "services", {"video.svg", "office_suite.svg"})});
    // The newest first: the flag, the office, the inline image.
    database::Database& db = fixture.database();
    runUntilComplete(db.batch([&](database::Batch& batch) {
      std::int64_t stamp = 3000;
      for (const std::string& url : {kHongKong, kOffice, kInline})
        batch.insertOnConflictUpdate(db.iconRecords(), database::IconRecordsCompanion::insert(url, stamp -= 1000));
    }));
  }
  std::vector<std::string> storedRecords() {
    std::vector<std::string> urls;
    for (const auto& record : runUntilComplete(fixture.database().iconRecordsDao().recentRecords()))
      urls.push_back(record.url);
    return urls;
  }

  // Opens the picker as the group editor does and waits until it shows what it loaded.
  IconPickerView* open(std::optional<std::string> current, std::string name = "Hong Kong") {
    // The page of an earlier opening is gone first.
    processEventsUntil([&] { return brisel::childOfType<IconPickerView>(&root) == nullptr; }, 3s);
    // Shared with the picking, which may end after this test when it leaves the picker open.
    opening = std::make_shared<Opening>();
    async::detach([](std::shared_ptr<Opening> opening, QWidget* context, container::ProviderContainer& container,
                     std::optional<std::string> current, std::string name) -> QCoro::Task<> {
      auto picking = pickGroupIcon(context, container, std::move(current), std::move(name));
      opening->result = co_await std::move(picking);
      opening->ended = true;
    }(opening, root.home(), fixture.container(), std::move(current), std::move(name)));
    IconPickerView* view = nullptr;
    processEventsUntil([&] { return (view = brisel::childOfType<IconPickerView>(&root)) && !view->isLoading(); }, 3s);
    settlePicker();
    return view;
  }
  bool waitEnded() {
    return processEventsUntil([&] { return opening->ended; }, 3s);
  }

  static std::vector<QString> labelsOf(IconPickerView* view) {
    std::vector<QString> labels;
    for (auto* tile : view->shownTiles()) labels.push_back(tile->tile().label);
    return labels;
  }
  static screens::detail::IconTile* tileLabeled(IconPickerView* view, const QString& label) {
    for (auto* tile : view->shownTiles())
      if (tile->tile().label == label) return tile;
    ADD_FAILURE() << "no tile " << label.toStdString();
    return nullptr;
  }
  // The tabs' titles, each a card of the strip; and the title of the one shown.
  static std::vector<std::string> tabsOf(IconPickerView* view) {
    std::vector<std::string> titles;
    for (const detail::IconSource& source : view->sources()) titles.push_back(source.title);
    EXPECT_EQ(view->sourceStrip()->chips().size(), titles.size());
    return titles;
  }
  static std::string shownTab(IconPickerView* view) {
    for (const detail::IconSource& source : view->sources())
      if (source.key == view->currentTab()) return source.title;
    return {};
  }
  void tapTab(IconPickerView* view, int index) {
    clickCentre(view->sourceStrip()->chips()[std::size_t(index)]);
    settlePicker();
  }
  // A secondary click: the context menu event it brings, on the deepest widget under the square.
  static void secondaryClick(screens::detail::IconTile* tile) {
    QWidget* target = tile->square();
    QPoint at = target->rect().center();
    while (QWidget* child = target->childAt(at)) {
      at = child->mapFrom(target, at);
      target = child;
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    settlePicker();
  }
  // Holds the mouse on the square until the question comes, then lets go.
  void longPress(screens::detail::IconTile* tile) {
    QWidget* square = tile->square();
    QTest::mousePress(square, Qt::LeftButton, {}, square->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return tile->tooltip()->bubble() != nullptr; }, 3s));
    QTest::mouseRelease(square, Qt::LeftButton, {}, square->rect().center());
    settlePicker();
  }
  // The bar's button of an action, alone or in a tonal group with others; null while none shows.
  static QWidget* barButton(IconPickerView* view, const QString& tooltip) {
    for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(view->scaffold()->appBar()))
      if (button->data().tooltip == tooltip && button->isVisible()) return button->button();
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(view->scaffold()->appBar()))
      if (button->accessibleName() == tooltip && button->isVisible()) return button;
    return nullptr;
  }
  // Presses the bar's action `tooltip` once it shows.
  void pressBarButton(IconPickerView* view, const QString& tooltip) {
    QWidget* button = nullptr;
    processEventsUntil([&] { return (button = barButton(view, tooltip)) != nullptr; }, 3s);
    ASSERT_NE(button, nullptr) << tooltip.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  brisel::InputDialog* openLinkDialog(IconPickerView* view) {
    pressBarButton(view, "Icon URL");
    brisel::InputDialog* dialog = nullptr;
    processEventsUntil(
        [&] {
          for (auto* shown : brisel::childrenOfType<brisel::InputDialog>(&root))
            if (!shown->isClosed() && shown->isVisible()) dialog = shown;
          return dialog != nullptr;
        },
        3s);
    settlePicker();
    return dialog;
  }
  static QWidget* searchEditor(IconPickerView* view) { return view->scaffold()->searchField()->editor(); }
  void typeSearch(IconPickerView* view, const QString& text) {
    pressBarButton(view, "Search");
    ASSERT_TRUE(processEventsUntil([&] { return view->scaffold()->isSearchSettled(); }, 3s));
    ASSERT_NE(view->scaffold()->searchField(), nullptr);
    QTest::keyClicks(view->scaffold()->searchField()->editor(), text);
    settlePicker();
  }

  entry::ScreensFixture fixture;
  struct Opening {
    std::optional<std::string> result;
    bool ended = false;
  };
  std::shared_ptr<Opening> opening = std::make_shared<Opening>();
};

TEST_F(IconPickerViewTest, ATapEndsWithTheIconTheRemoveButtonWithNothingAndBackWithNone) {
  seedStandard();
  IconPickerView* view = open(kHongKong);
  ASSERT_NE(view, nullptr);
  // Suggestions exist, yet the page opens on the set of the current icon, its tile marked.
  EXPECT_EQ(tabsOf(view), (std::vector<std::string>{"Suggested", "Country flags", "Services"}));
  EXPECT_EQ(shownTab(view), "Country flags");
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong", "hong kong island", "japan", "united states"}));
  screens::detail::IconTile* current = tileLabeled(view, "hong kong");
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->isSelected());
  EXPECT_TRUE(current->badge()->isVisible());
  EXPECT_FALSE(tileLabeled(view, "japan")->badge()->isVisible());

  // A tap on the label selects as a tap on the square does.
  clickCentre(tileLabeled(view, "japan")->label());
  ASSERT_TRUE(waitEnded());
  EXPECT_EQ(opening->result, "https://icons.example/flags/japan.png");
  EXPECT_TRUE(storedRecords() == (std::vector<std::string>{kHongKong, kOffice, kInline})) << "choosing writes nothing";

  view = open(kHongKong);
  ASSERT_NE(view, nullptr);
  clickCentre(view->header()->removeButton()->button());
  ASSERT_TRUE(waitEnded());
  EXPECT_EQ(opening->result, "");

  view = open(std::nullopt);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->header()->isVisible(), false) << "no current icon, no header";
  auto* back = view->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(back, nullptr);
  clickCentre(back->button());
  ASSERT_TRUE(waitEnded());
  EXPECT_EQ(opening->result, std::nullopt);
}

TEST_F(IconPickerViewTest, TheHeaderNamesTheCurrentIcon) {
  seedStandard();
  const struct {
    std::string icon;
    const char* title;
    const char* subtitle;
  } cases[] = {
      {kInline, "Local image", ""},
      {kHongKong, "hong kong", "Country flags"},
      {"https://cdn.example.net/icons/hk_office.v2.png", "hk_office", "cdn.example.net"},
      {"  plain text  ", "plain text", ""},
  };
  for (const auto& c : cases) {
    auto* view = new IconPickerView(fixture.container(), c.icon, "Hong Kong", [](QVariant) {});
    root.setHome(view);
    processEventsUntil([&] { return !view->isLoading(); }, 3s);
    settlePicker();
    EXPECT_EQ(view->header()->texts(), (detail::CurrentIconTexts{c.title, c.subtitle})) << c.icon;
    EXPECT_TRUE(view->header()->isVisible());
    EXPECT_EQ(view->header()->title()->text(), c.title);
    EXPECT_EQ(view->header()->subtitle()->isVisible(), *c.subtitle != 0) << c.icon;
  }
}

TEST_F(IconPickerViewTest, TheLinkDialogPrefillsOnlyAWebAddressRefusesAFileNameAndTrims) {
  seedStandard();
  IconPickerView* view = open(kOffice);
  ASSERT_NE(view, nullptr);
  brisel::InputDialog* dialog = openLinkDialog(view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QString::fromStdString(kOffice));
  const QPointer<brisel::InputDialog> cancelled(dialog);
  QTest::keyClick(dialog->field()->input(), Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return !cancelled || cancelled->isClosed(); }, 3s));
  settlePicker();
  EXPECT_FALSE(opening->ended) << "a cancelled dialog changes nothing";
  EXPECT_EQ(brisel::childOfType<IconPickerView>(&root), view);
  root.navigator().pop();
  ASSERT_TRUE(waitEnded());

  // An icon set's reference is no web address: the field starts empty.
  view = open("icons/hong_kong.png");
  ASSERT_NE(view, nullptr);
  dialog = openLinkDialog(view);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), "");
  submitInputDialog(dialog, "hong_kong.png");
  settlePicker();
  EXPECT_EQ(dialog->field()->errorText(), "URL must be a URL");
  EXPECT_FALSE(dialog->isClosed());
  submitInputDialog(dialog, "   ");
  settlePicker();
  EXPECT_EQ(dialog->field()->errorText(), "URL cannot be empty");
  submitInputDialog(dialog, "  ftp://files.example.net/hk.png  ");
  ASSERT_TRUE(waitEnded());
  EXPECT_EQ(opening->result, "ftp://files.example.net/hk.png");
}

TEST_F(IconPickerViewTest, ARecentIconIsForgottenFromTheSuggestionsOnlyAfterTheQuestion) {
  seedStandard();
  IconPickerView* view = open(std::nullopt);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(shownTab(view), "Suggested");
  // The ranked matches, the flag once though it is in a set and used lately, then the other
  // recent icons.
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong", "hong kong island", "hk office", "Local image"}));

  // A suggestion nobody used has no record: nothing is asked.
  secondaryClick(tileLabeled(view, "hong kong island"));
  EXPECT_EQ(brisel::childOfType<brisel::AlertRoute>(&root), nullptr);

  secondaryClick(tileLabeled(view, "hk office"));
  EXPECT_EQ(question(), "Are you sure you want to delete this hk office?");
  answer("Cancel");
  EXPECT_EQ(storedRecords().size(), 3u);

  longPress(tileLabeled(view, "Local image"));
  EXPECT_EQ(question(), "Are you sure you want to delete this Local image?");
  answer("Delete");
  ASSERT_TRUE(processEventsUntil([&] { return storedRecords().size() == 2u; }, 3s));
  settlePicker();
  EXPECT_EQ(storedRecords(), (std::vector<std::string>{kHongKong, kOffice}));
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong", "hong kong island", "hk office"}));
  EXPECT_FALSE(opening->ended) << "the long press chose nothing";

  // The flag's record goes; the flag stays a suggestion, and stays in its set.
  secondaryClick(tileLabeled(view, "hong kong"));
  answer("Delete");
  ASSERT_TRUE(processEventsUntil([&] { return storedRecords().size() == 1u; }, 3s));
  settlePicker();
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong", "hong kong island", "hk office"}));
  tapTab(view, 1);
  EXPECT_EQ(shownTab(view), "Country flags");
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong", "hong kong island", "japan", "united states"}));

  // On an icon set's tab neither a secondary click nor a long press asks anything.
  secondaryClick(tileLabeled(view, "japan"));
  EXPECT_EQ(brisel::childOfType<brisel::AlertRoute>(&root), nullptr);
  longPress(tileLabeled(view, "japan"));
  EXPECT_EQ(tileLabeled(view, "japan")->tooltip()->message(), "japan");
  EXPECT_EQ(brisel::childOfType<brisel::AlertRoute>(&root), nullptr);
  EXPECT_FALSE(opening->ended);
}

TEST_F(IconPickerViewTest, ASearchShowsEachMatchOnceUnderTheFirstTabHoldingIt) {
  seedStandard();
  IconPickerView* view = open(kHongKong);
  ASSERT_NE(view, nullptr);
  typeSearch(view, "office");
  ASSERT_EQ(view->searchSections().size(), 2u);
  EXPECT_EQ(view->searchSections()[0].title, "Suggested");
  EXPECT_EQ(view->searchSections()[1].title, "Services");
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hk office", "office suite"}));
  EXPECT_NE(brisel::childOfType<brisel::ListHeader>(view->list()), nullptr);

  QTest::keyClick(searchEditor(view), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(searchEditor(view), "kong");
  settlePicker();
  ASSERT_EQ(view->searchSections().size(), 1u) << "the flags were shown under the suggestions";
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong", "hong kong island"}));

  QTest::keyClicks(searchEditor(view), " png");
  settlePicker();
  EXPECT_TRUE(view->showsEmpty());
  EXPECT_TRUE(view->shownTiles().empty());
  // Tapping a tile of the results chooses it.
  QTest::keyClick(searchEditor(view), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(searchEditor(view), "video");
  settlePicker();
  clickCentre(tileLabeled(view, "video")->square());
  ASSERT_TRUE(waitEnded());
  EXPECT_EQ(opening->result, "https://icons.example/services/video.svg");
}

TEST_F(IconPickerViewTest, WithoutIconSetsOrRecentIconsThePageSaysWhereToAddThem) {
  IconPickerView* view = open(std::nullopt);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->sources().empty());
  EXPECT_TRUE(view->showsEmpty());
  auto* status = brisel::childOfType<brisel::NullStatus>(view->list());
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisible());
}

TEST_F(IconPickerViewTest, AThousandIconsAreMatchedInTheBackgroundAndTheirSuggestionsShow) {
  std::vector<std::string> files;
  for (int i = 0; i < 999; ++i) files.push_back("icon_" + std::to_string(i) + ".png");
  files.push_back("hong_kong.png");
  seedSets({iconSetOf(1, "Everything", "all", files)});
  IconPickerView* view = open(std::nullopt);
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->sources().empty());
  EXPECT_EQ(view->sources().front().key, "recommended");
  EXPECT_EQ(labelsOf(view), (std::vector<QString>{"hong kong"}));
}

}  // namespace icon_picker_view_test
}  // namespace korvel::screens::custom
