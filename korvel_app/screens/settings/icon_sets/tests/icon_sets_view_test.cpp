// The icon sets pages driven as a user drives them: the add menu, a row's menu, the delete
// question, a tap that opens the preview and a search typed into its bar.

#include "korvel_app/screens/settings/icon_sets/icon_sets_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QTest>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/components/icon_grid.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

void settleIconSetPages() { processEventsUntil([] { return false; }, 60ms); }

class IconSetsViewTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    entry::seedIconSets(fixture, entry::EntryPage::iconSets);
    picker = std::make_unique<Picker>([this](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> {
      co_return pickedPath;
    });
    view = new IconSetsView(fixture.container(), picker.get());
    root.setHome(view);
    settleIconSetPages();
    // The rows are built by the list's layout, which may come a turn after the count.
    ASSERT_TRUE(processEventsUntil([&] { return rowCount() == 3 && rowAt(0) && rowAt(2) && regionAt(0) && regionAt(2); }, 3s));
  }

  std::size_t rowCount() const { return view->page()->shownCount().value_or(0); }
  QWidget* rowAt(int index) const { return view->page()->list()->rowOf(index); }
  QStringList rowTexts(int index) const {
    QStringList texts;
    if (auto* title = brisel::childOfType<ChipTitle>(rowAt(index))) texts << title->options().title << *title->options().tag;
    for (auto* text : brisel::childrenOfType<EmojiText>(rowAt(index)))
      if (!dynamic_cast<ChipTitle*>(text->parentWidget())) texts << text->text();
    return texts;
  }
  static QStringList labels(const std::vector<brisel::PopupMenuItem>& entries) {
    QStringList texts;
    for (const auto& entry : entries) texts << entry.label;
    return texts;
  }
  // Picks entry `index` of the menu `popup` shows, once it has grown out of its anchor.
  void pickFromMenu(brisel::AnchoredPopup* popup, int index) {
    ASSERT_NE(popup, nullptr);
    brisel::PopupMenu* menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
      menu = dynamic_cast<brisel::PopupMenu*>(popup->content());
      return menu && !menu->platter();
    }, 3s));
    settleIconSetPages();
    // The keyboard, as the press that opened the menu may still be carried into it.
    for (int step = 0; step <= index; ++step) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settleIconSetPages();
  }
  brisel::ContextMenuRegion* regionAt(int index) const { return brisel::childOfType<brisel::ContextMenuRegion>(rowAt(index)); }
  brisel::ContextMenuRegion* openRowMenu(int index) {
    auto* region = regionAt(index);
    const QPoint at = region->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, region->mapToGlobal(at));
    QApplication::sendEvent(region, &event);
    settleIconSetPages();
    return region;
  }
  brisel::AlertRoute* standingAlertIfAny() {
    for (auto* route : brisel::childrenOfType<brisel::AlertRoute>(&root))
      if (!route->isClosing()) return route;
    return nullptr;
  }
  void answer(const QString& text) {
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert))
      if (button->text() == text) return clickCentre(button);
    ADD_FAILURE() << "no button " << text.toStdString();
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<Picker> picker;
  std::optional<QString> pickedPath;
  IconSetsView* view = nullptr;
  korvel::testing::TempDir files;
};

TEST_F(IconSetsViewTest, RowsShowCountAndKindAndTheAddMenuImportsAFile) {
  EXPECT_EQ(rowTexts(0), (QStringList{"Country flags", "18", "Remote"}));
  EXPECT_EQ(rowTexts(2), (QStringList{"my_icons", "2", "Local"}));

  EXPECT_EQ(labels(view->page()->addAction()->menuEntries()), (QStringList{"Import from URL", "Import from file"}));
  pickedPath = files.path() + "/travel_flags.json";
  QFile file(*pickedPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"icons": [{"url": "https://i.example/a_b.png"}, {"url": "ftp://i.example/c.png"}]})");
  file.close();
  clickCentre(view->page()->addAction()->button());
  ASSERT_TRUE(processEventsUntil([&] { return view->page()->addAction()->anchor()->popup() != nullptr; }, 3s));
  pickFromMenu(view->page()->addAction()->anchor()->popup(), 1);
  ASSERT_TRUE(processEventsUntil([&] { return rowCount() == 4; }, 3s));
  settleIconSetPages();
  EXPECT_EQ(rowTexts(3), (QStringList{"travel_flags", "1", "Local"}));
}

TEST_F(IconSetsViewTest, OnlyRemoteSetsSyncAndDeleteAsksFirst) {
  EXPECT_EQ(labels(regionAt(0)->entries()), (QStringList{"Sync", "Options", "Delete"}));
  brisel::ContextMenuRegion* local = openRowMenu(2);
  EXPECT_EQ(labels(local->entries()), (QStringList{"Options", "Delete"}));
  pickFromMenu(local->menu(), 1);
  answer("Cancel");
  settleIconSetPages();
  EXPECT_EQ(rowCount(), 3u);

  pickFromMenu(openRowMenu(2)->menu(), 1);
  answer("Delete");
  ASSERT_TRUE(processEventsUntil([&] { return rowCount() == 2; }, 3s));
  const auto stored = korvel::testing::runUntilComplete(fixture.database().iconSetsDao().selectAll().get());
  EXPECT_EQ(stored.size(), 2u);
}

TEST_F(IconSetsViewTest, RenamingARemoteSetDownloadsNothingAndAnEmptyNameKeepsTheOldOne) {
  // The set's address answers nothing here: a download would end in an error dialog.
  const auto rename = [&](const QString& name) {
    pickFromMenu(openRowMenu(0)->menu(), 1);
    form::NamedUrlForm* form = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (form = brisel::childOfType<form::NamedUrlForm>(&root)) && form->isVisible(); }, 3s));
    QWidget* input = form->nameField()->input();
    input->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, name);
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClick(form->urlField()->input(), Qt::Key_Return);
    settleIconSetPages();
  };
  const auto storedName = [&] {
    return korvel::testing::runUntilComplete(fixture.database().iconSetsDao().selectAll().get())[0].name;
  };
  rename("Flags");
  ASSERT_TRUE(processEventsUntil([&] { return storedName() == "Flags"; }, 3s));
  rename("");
  settleIconSetPages();
  EXPECT_EQ(storedName(), "Flags");
  EXPECT_EQ(standingAlertIfAny(), nullptr);
}

TEST_F(IconSetsViewTest, ATapOpensThePreviewWhoseSearchMatchesTheShownLabels) {
  clickCentre(rowAt(0));
  detail::IconSetPreviewView* preview = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (preview = brisel::childOfType<detail::IconSetPreviewView>(&root)) && preview->isVisible(); }, 3s));
  settleIconSetPages();
  EXPECT_EQ(preview->scaffold()->options().title, "Country flags");
  ASSERT_EQ(preview->shownCount(), 18u);
  EXPECT_EQ(preview->grid()->tiles()[0].label, "hong kong");

  preview->scaffold()->openSearch();
  settleIconSetPages();
  ASSERT_NE(preview->scaffold()->searchField(), nullptr);
  QTest::keyClicks(QApplication::focusWidget(), "united ");
  settleIconSetPages();
  EXPECT_EQ(preview->shownCount(), 2u);  // "united states", "united kingdom"
  QTest::keyClicks(QApplication::focusWidget(), "png");
  settleIconSetPages();
  EXPECT_TRUE(preview->showsEmpty()) << "the extension is no part of the label";
}

}  // namespace
}  // namespace korvel::screens
