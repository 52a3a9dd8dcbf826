// The profiles page over fixture state, driven by clicks and keys as a user drives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/add_profile_menu.h"
#include "korvel_app/screens/profiles/profile_item.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

void settle() { processEventsUntil([] { return false; }, 30ms); }

TEST(ProfilesGrid, ColumnsFollowTheWidthWithinOneToThree) {
  struct Case {
    double width;
    double spacing;
    double damped;
    int columns;
  };
  const Case cases[] = {{600, 12, 1, 1},  {643, 12, 1, 1},  {644, 12, 1, 2},   {700, 12, 1, 2}, {955, 12, 1, 2},
                        {956, 12, 1, 3},  {4000, 12, 1, 3}, {0, 8, 1, 1},      {-50, 8, 1, 1},
                        // Text scaled to 1.4: the damped 1.2 makes the cards at least 360 wide.
                        {763, 12, 1.2, 1}, {764, 12, 1.2, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(profilesGridColumnCount(c.width, c.spacing, c.damped), c.columns) << c.width << " at " << c.damped;
  // The gaps shrink with smaller text, never grow with larger.
  EXPECT_EQ(viewModeGapOf(models::ViewMode::laptop, 1.2), 12);
  EXPECT_EQ(viewModeGapOf(models::ViewMode::desktop, 0.9), 16 * 0.9);
  EXPECT_EQ(viewModeGapOf(models::ViewMode::mobile, 1), 8);
}

TEST(ProfileItem, SubtitleAndExpiryComeFromTheSubscription) {
  models::Profile profile = models::Profile::create(std::string("Sub"), "https://s.example.com");
  EXPECT_EQ(profileSubtitleOf(profile), QStringLiteral("Remote"));
  profile.subscriptionInfo = models::SubscriptionInfo{.upload = 1 << 30, .download = 1 << 29, .total = 0, .expire = 0};
  EXPECT_EQ(profileSubtitleOf(profile), QStringLiteral("Remote"));
  EXPECT_EQ(profileExpiryOf(profile), std::nullopt);
  profile.subscriptionInfo->total = std::int64_t(10) << 30;
  profile.subscriptionInfo->expire = 1'800'000'000;
  EXPECT_EQ(profileSubtitleOf(profile), QStringLiteral("1.5GB / 10GB"));
  EXPECT_EQ(profileExpiryOf(profile), QDateTime::fromSecsSinceEpoch(1'800'000'000));
  profile.type = models::ProfileType::file;
  EXPECT_EQ(profileSubtitleOf(profile), QStringLiteral("Local"));
  EXPECT_EQ(profileExpiryOf(profile), std::nullopt);
}

TEST(ChipTitle, TheExpiryChipGivesWayBeforeTheTitleShrinksBelowHalf) {
  // W − (G + E + 8) ≥ min(T, W / 2)
  EXPECT_TRUE(ChipTitle::expireChipFits(300, 100, 0, 90));
  EXPECT_TRUE(ChipTitle::expireChipFits(300, 250, 0, 142));
  EXPECT_FALSE(ChipTitle::expireChipFits(300, 250, 0, 143));
  EXPECT_FALSE(ChipTitle::expireChipFits(80, 40, 0, 40));
  EXPECT_EQ(ChipTitle::expireText(QDateTime(QDate(2025, 1, 31), QTime(23, 0))), QStringLiteral("2025-01-31"));
}

// The page inside the application's kit root over the fixture, at the entry page's size.
class ProfilesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.state().setErrorPresenter([this](const providers::ErrorNotice& notice) { banners.push_back(notice.message); });
  }

  // `page` hosts the view; null puts the view straight into the root.
  ProfilesView* show(std::optional<bool> active = std::nullopt, bool inSheet = false) {
    root = entry::makeEntryRoot(fixture, entry::EntryPage::profiles, false);
    auto* page = new QWidget;
    if (active) scope = new PageActivityScope(page, *active);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ProfilesView(fixture.container(), inSheet);
    layout->addWidget(view);
    root->setHome(page);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
    return view;
  }

  std::vector<models::Profile> manyProfiles(int count) {
    std::vector<models::Profile> profiles;
    for (int i = 0; i < count; ++i)
      profiles.push_back(models::Profile::create("Profile " + std::to_string(i + 1)));
    return profiles;
  }

  std::optional<std::int64_t> currentId() { return fixture.container().read(providers::currentProfileIdProvider); }
  List<models::Profile> profiles() { return fixture.container().read(providers::profilesProvider); }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  PageActivityScope* scope = nullptr;
  std::vector<std::string> banners;
};

TEST_F(ProfilesViewTest, AClickOnACardMakesItsProfileCurrent) {
  entry::seedProfiles(fixture, true);
  ProfilesView* view = show();
  const models::Profile office = profiles()[2];
  ASSERT_NE(currentId(), office.id);
  ProfileItem* card = view->grid()->cardOf(office.id);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->isCurrent());
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  ASSERT_TRUE(processEventsUntil([&] { return currentId() == office.id; }, 2s));
  // The card redraws as the current one; the one before does not.
  ASSERT_TRUE(processEventsUntil([&] { return view->grid()->cardOf(office.id)->isCurrent(); }, 2s));
  EXPECT_FALSE(view->grid()->cardOf(profiles()[1].id)->isCurrent());
  EXPECT_EQ(view->grid()->columns(), 3);
}

TEST_F(ProfilesViewTest, ACurrentIdThatNamesNoProfileGivesWayToTheFirst) {
  const std::vector<models::Profile> list = manyProfiles(3);
  fixture.setProfiles(List<models::Profile>(list), 42);
  show();
  EXPECT_TRUE(processEventsUntil([&] { return currentId() == list[0].id; }, 2s));
}

TEST_F(ProfilesViewTest, TheEmptyListShowsOnlyTheEmptyStateWithItsAddButton) {
  entry::seedProfiles(fixture, false);
  ProfilesView* view = show();
  EXPECT_EQ(view->updateButton(), nullptr);
  EXPECT_EQ(view->headerAddMenu(), nullptr);
  ASSERT_NE(view->emptyAddMenu(), nullptr);
  EXPECT_TRUE(processEventsUntil([&] { return view->emptyAddMenu()->isVisible(); }, 2s));
  fixture.setProfiles(List<models::Profile>(manyProfiles(1)));
  ASSERT_TRUE(processEventsUntil([&] { return view->updateButton() != nullptr; }, 2s));
  EXPECT_NE(view->headerAddMenu(), nullptr);
}

TEST_F(ProfilesViewTest, TheJumpToTheCurrentProfileWaitsUntilThePageIsActive) {
  const std::vector<models::Profile> list = manyProfiles(30);
  fixture.setProfiles(List<models::Profile>(list), list[28].id);
  ProfilesView* view = show(false);
  detail::ProfilesGrid* grid = view->grid();
  settle();
  EXPECT_EQ(grid->list()->pixels(), 0);
  EXPECT_FALSE(grid->scrolledToCurrent());

  scope->setValue(true);
  ASSERT_TRUE(processEventsUntil([&] { return grid->list()->pixels() > 0; }, 2s));
  // Row 9 of three columns, brought to the middle between touching the top and the bottom.
  const double a = 9 * (grid->spacing() + grid->cardHeight());
  const double b = a + grid->topPadding() + grid->bottomPadding() + grid->cardHeight() -
                   grid->list()->viewport()->height();
  EXPECT_NEAR(grid->list()->pixels(), std::min((a + b) / 2, grid->list()->maxScrollExtent()), 1);
  ASSERT_NE(grid->cardOf(list[28].id), nullptr);

  // Once only: going back to the top and showing the page again leaves it there.
  grid->list()->scrollTo(0);
  scope->setValue(false);
  settle();
  scope->setValue(true);
  settle();
  EXPECT_EQ(grid->list()->pixels(), 0);
}

TEST_F(ProfilesViewTest, AVisibleCurrentProfileAndTheSheetNeverJump) {
  const std::vector<models::Profile> list = manyProfiles(30);
  fixture.setProfiles(List<models::Profile>(list), list[1].id);
  ProfilesView* view = show(true);
  settle();
  EXPECT_TRUE(view->grid()->scrolledToCurrent());
  EXPECT_EQ(view->grid()->list()->pixels(), 0);

  fixture.setProfiles(List<models::Profile>(list), list[28].id);
  ProfilesView* inSheet = show(true, true);
  settle();
  EXPECT_EQ(inSheet->grid()->list()->pixels(), 0);
  EXPECT_EQ(inSheet->updateButton(), nullptr);
  EXPECT_EQ(inSheet->headerAddMenu(), nullptr);
}

TEST_F(ProfilesViewTest, UpdateShowsTheFailuresOfAllSubscriptionsInOneBanner) {
  // Nothing listens on port 1 of the loopback: every download is refused.
  std::vector<models::Profile> list{models::Profile::create(std::string("A"), "http://127.0.0.1:1/a"),
                                    models::Profile::create(std::string("Local")),
                                    models::Profile::create(std::string("B"), "http://127.0.0.1:1/b")};
  fixture.setProfiles(List<models::Profile>(list), list[0].id);
  ProfilesView* view = show();
  ASSERT_NE(view->updateButton(), nullptr);
  QTest::mouseClick(view->updateButton()->button(), Qt::LeftButton, {}, view->updateButton()->rect().center());
  EXPECT_TRUE(view->isUpdating());
  // A second press while it runs is ignored.
  view->updateProfiles();
  ASSERT_TRUE(processEventsUntil([&] { return !view->isUpdating(); }, 30s));
  EXPECT_EQ(banners, std::vector<std::string>{"2 items failed. Tap to view"});
}

TEST_F(ProfilesViewTest, UpdateWithoutSubscriptionsEndsAtOnceAndShowsNothing) {
  models::Profile custom = models::Profile::create(std::string("Custom"));
  custom.type = models::ProfileType::custom;
  const std::vector<models::Profile> list{models::Profile::create(std::string("Local")), custom};
  fixture.setProfiles(List<models::Profile>(list), list[0].id);
  ProfilesView* view = show();
  view->updateProfiles();
  ASSERT_TRUE(processEventsUntil([&] { return !view->isUpdating(); }, 2s));
  settle();
  EXPECT_EQ(banners, std::vector<std::string>{});
}

TEST_F(ProfilesViewTest, AnUpdatingCardShowsItsSpinnerInsteadOfTheTime) {
  const std::vector<models::Profile> list{models::Profile::create(std::string("Sub"), "https://s.example.com/x")};
  fixture.setProfiles(List<models::Profile>(list), list[0].id);
  ProfilesView* view = show();
  ProfileItem* card = view->grid()->cardOf(list[0].id);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->showsUpdating());
  EXPECT_EQ(card->updateTimeText(), QStringLiteral("Unknown"));
  auto keys = fixture.container().read(providers::updatingKeysProvider.notifier());
  const std::int64_t token = keys->begin(list[0].updatingKey());
  ASSERT_TRUE(processEventsUntil([&] { return card->showsUpdating(); }, 2s));
  EXPECT_EQ(card->updateTimeText(), QString());
  keys->end(list[0].updatingKey(), token);
  ASSERT_TRUE(processEventsUntil([&] { return !card->showsUpdating(); }, 2s));
  EXPECT_EQ(card->updateTimeText(), QStringLiteral("Unknown"));
}

// The link form as the header's add menu opens it.
class LinkImportTest : public ProfilesViewTest {
 protected:
  // The kit's widgets have no meta-objects of their own: found by their C++ type.
  form::NamedUrlForm* shownForm() const {
    for (QWidget* widget : root->findChildren<QWidget*>())
      if (auto* form = dynamic_cast<form::NamedUrlForm*>(widget); form && form->isVisible()) return form;
    return nullptr;
  }

  form::NamedUrlForm* openLinkForm(ProfilesView* view) {
    AddProfileMenu* menu = view->headerAddMenu();
    EXPECT_NE(menu, nullptr);
    QWidget* trigger = menu->anchor()->view();
    QTest::mousePress(trigger, Qt::LeftButton, {}, trigger->rect().center());
    QTest::mouseRelease(trigger, Qt::LeftButton, {}, trigger->rect().center());
    QPointer<brisel::AnchoredPopup> popup = menu->anchor()->popup();
    EXPECT_NE(popup, nullptr);
    if (!popup) return nullptr;
    brisel::PopupMenu* popupMenu = nullptr;
    processEventsUntil([&] {
      popupMenu = nullptr;
      if (popup)
        for (QWidget* widget : popup->findChildren<QWidget*>())
          if (auto* found = dynamic_cast<brisel::PopupMenu*>(widget)) popupMenu = found;
      // Grown out of its anchor: the menu takes keys.
      return popupMenu != nullptr && !popupMenu->platter();
    }, 3s);
    EXPECT_NE(popupMenu, nullptr);
    if (!popupMenu) return nullptr;
    // Its one entry is picked with the keyboard.
    QTest::keyClick(popupMenu, Qt::Key_Down);
    QTest::keyClick(popupMenu, Qt::Key_Return);
    form::NamedUrlForm* form = nullptr;
    processEventsUntil([&] {
      form = shownForm();
      return form != nullptr;
    }, 3s);
    return form;
  }
};

TEST_F(LinkImportTest, ABadLinkKeepsTheFormOpenWithItsMessage) {
  entry::seedProfiles(fixture, true);
  ProfilesView* view = show();
  form::NamedUrlForm* form = openLinkForm(view);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->keyField() != nullptr);
  QWidget* url = form->urlField()->input();
  url->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(url, Qt::Key_Return);
  QTest::keyClick(form->keyField()->input(), Qt::Key_Return);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Link cannot be empty"));
  QTest::keyClicks(url, QStringLiteral("just some words"));
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Not a subscription link or a proxy share link"));
  EXPECT_TRUE(form->urlRow()->hasError());
  // A share link is a link.
  form->urlField()->editor()->selectAll();
  QTest::keyClicks(url, QStringLiteral("trojan://pw@t.example.com:443#t"));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt);
  // Escape leaves the form; the import that waited on it ends with nothing added.
  const std::size_t before = profiles().size();
  QPointer<form::NamedUrlForm> shown(form);
  QTest::keyClick(url, Qt::Key_Escape);
  processEventsUntil([&] { return !shown; }, 3s);
  EXPECT_FALSE(shown) << "the sheet and its form are gone";
  EXPECT_EQ(profiles().size(), before);
}

TEST_F(LinkImportTest, AFailedDownloadShowsOneBannerAndStoresNothing) {
  entry::seedProfiles(fixture, true);
  const std::size_t before = profiles().size();
  ProfilesView* view = show();
  form::NamedUrlForm* form = openLinkForm(view);
  ASSERT_NE(form, nullptr);
  QWidget* url = form->urlField()->input();
  url->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(url, QStringLiteral("http://127.0.0.1:1/sub"));
  QTest::keyClick(url, Qt::Key_Return);
  QTest::keyClick(form->keyField()->input(), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return !banners.empty(); }, 30s));
  settle();
  EXPECT_EQ(banners.size(), 1u);
  EXPECT_EQ(profiles().size(), before);
  EXPECT_TRUE(processEventsUntil([&] { return shownForm() == nullptr; }, 2s));
}

TEST_F(LinkImportTest, SeveralLinksGoTogetherAsOneBatch) {
  entry::seedProfiles(fixture, true);
  ProfilesView* view = show();
  form::NamedUrlForm* form = openLinkForm(view);
  ASSERT_NE(form, nullptr);
  QTest::mouseClick(form->toggleButton(), Qt::LeftButton, {}, form->toggleButton()->rect().center());
  ASSERT_TRUE(form->isBatch());
  QWidget* box = form->batchSection()->field()->input();
  box->setFocus(Qt::MouseFocusReason);
  // The first is stored already.
  QTest::keyClicks(box, QString::fromStdString(profiles()[0].url));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("http://127.0.0.1:1/one"));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("http://127.0.0.1:1/two"));
  EXPECT_EQ(form->batchSection()->previewText(), QStringLiteral("2 to add, 1 skipped as existing"));
  form->page()->submit();
  // Both fail to download: one banner for the batch.
  ASSERT_TRUE(processEventsUntil([&] { return !banners.empty(); }, 30s));
  settle();
  EXPECT_EQ(banners, std::vector<std::string>{"2 items failed. Tap to view"});
}

}  // namespace
}  // namespace korvel::screens
