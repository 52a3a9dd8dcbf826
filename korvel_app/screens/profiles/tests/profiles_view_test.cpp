// The profiles page over fixture state, driven by clicks and keys as a user drives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/motion/frame_clock.h"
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
#include "korvel_app/screens/components/custom_profile_pages.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/add_profile_menu.h"
#include "korvel_app/screens/profiles/profile_item.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/profiles/reorderable_profiles_sheet.h"
#include "korvel_app/screens/profiles/tests/add_menu_support.h"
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
  QTest::mouseClick(view->updateButton(), Qt::LeftButton, {}, view->updateButton()->rect().center());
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
    // "Link" is the third entry, after "QR code" and "File".
    EXPECT_TRUE(pickAddProfileEntry(view->headerAddMenu(), 2));
    form::NamedUrlForm* form = nullptr;
    processEventsUntil([&] {
      form = shownForm();
      return form != nullptr;
    }, 3s);
    return form;
  }
};

TEST_F(LinkImportTest, TheMenuOffersQrCodeFileLinkAndInASectionOfItsOwnCustom) {
  entry::seedProfiles(fixture, true);
  ProfilesView* view = show();
  std::vector<QString> labels;
  std::vector<bool> sections;
  for (const brisel::PopupMenuItem& item : view->headerAddMenu()->entries()) {
    labels.push_back(item.label);
    sections.push_back(item.section.has_value());
    EXPECT_NE(item.icon, nullptr) << item.label.toStdString();
  }
  EXPECT_EQ(labels, (std::vector<QString>{"QR code", "File", "Link", "Custom"}));
  EXPECT_EQ(sections, (std::vector<bool>{false, false, false, true}));

  // "Custom" stores a new, unnamed custom profile and opens its editor as new.
  std::vector<std::pair<std::int64_t, bool>> opened;
  setCustomProfileViewBuilder([&opened](container::ProviderContainer&, std::int64_t id, bool isNew) -> QWidget* {
    opened.emplace_back(id, isNew);
    return new QWidget;
  });
  view->headerAddMenu()->entries().back().onTap();
  setCustomProfileViewBuilder({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].second);
  std::optional<models::Profile> created;
  processEventsUntil(
      [&] { return (created = fixture.container().read(providers::profileProvider(opened[0].first))).has_value(); },
      3s);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->type, models::ProfileType::custom);
  EXPECT_EQ(created->label, "Unnamed");
  EXPECT_FALSE(created->autoUpdate);

  // The empty state's menu is the same menu.
  entry::seedProfiles(fixture, false);
  ProfilesView* empty = show();
  ASSERT_NE(empty->emptyAddMenu(), nullptr);
  EXPECT_EQ(empty->emptyAddMenu()->entries().size(), 4u);
}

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

// A link imported already is refused in single mode, naming the profile that has it, as batch
// mode skips it; another link is taken again.
TEST_F(LinkImportTest, ALinkImportedAlreadyIsRefusedAsTheBatchSkipsIt) {
  entry::seedProfiles(fixture, true);
  const List<models::Profile> before = profiles();
  ASSERT_FALSE(before[0].url.empty());
  ProfilesView* view = show();
  form::NamedUrlForm* form = openLinkForm(view);
  ASSERT_NE(form, nullptr);
  QWidget* url = form->urlField()->input();
  url->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(url, QStringLiteral("  ") + QString::fromStdString(before[0].url));
  QWidget* submit = form->page()->submitButton();
  clickWhereUserWould(submit);
  settle();
  EXPECT_EQ(form->page()->errorBanner()->message(),
            QString::fromStdString("Link already exists in the profile “" + before[0].label + "”"));
  EXPECT_TRUE(form->urlRow()->hasError());
  EXPECT_EQ(shownForm(), form);
  EXPECT_EQ(profiles(), before);
  // One more character makes it another link.
  QTest::keyClicks(url, QStringLiteral("2"));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt);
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


// The sort sheet as the page's "Sort profiles" action opens it, dragged with the mouse.
class SortSheetTest : public ProfilesViewTest {
 protected:
  // Every motion ends on its next frame: rows stand where they will stay after each drop.
  void SetUp() override {
    ProfilesViewTest::SetUp();
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
  }
  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(_wasReduced); }
  bool _wasReduced = false;

  // Profiles numbered as stored: their order keys are their places.
  std::vector<models::Profile> numbered(const std::vector<std::string>& labels) {
    std::vector<models::Profile> list;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      models::Profile profile = models::Profile::create(labels[i]);
      profile.order = std::int64_t(i);
      list.push_back(profile);
    }
    return list;
  }

  ReorderableProfilesSheet* openSheet(ProfilesView* view) {
    QWidget* sort = view->sortButton();
    EXPECT_NE(sort, nullptr);
    if (!sort) return nullptr;
    QTest::mouseClick(sort, Qt::LeftButton, {}, sort->rect().center());
    ReorderableProfilesSheet* sheet = nullptr;
    processEventsUntil([&] {
      sheet = nullptr;
      for (QWidget* widget : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<ReorderableProfilesSheet*>(widget); found && found->isVisible()) sheet = found;
      return sheet != nullptr;
    }, 3s);
    // The sheet's entrance settles before a row is pressed.
    settle();
    processEventsUntil([] { return false; }, 400ms);
    if (sheet) sheet->list()->list().layoutNow();
    return sheet;
  }

  static std::vector<std::string> labelsOf(const List<models::Profile>& list) {
    std::vector<std::string> labels;
    for (const models::Profile& profile : list) labels.push_back(profile.label);
    return labels;
  }
  std::vector<std::string> stored() {
    return labelsOf(korvel::testing::runUntilComplete(fixture.database().profilesDao().selectAll().get()));
  }

  static std::optional<brisel::ItemPosition> positionOf(ReorderableProfilesSheet* sheet, int index) {
    QWidget* row = sheet->list()->rowOf(index);
    if (!row) return std::nullopt;
    const auto* scope = brisel::ScopeBase::nearest<brisel::ItemPositionProvider>(row);
    return scope ? std::optional(scope->value()) : std::nullopt;
  }

  static void sendMouse(QWidget* to, QEvent::Type type, QPointF at) {
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
  }

  // Presses row `from` where the pointer finds it, carries it over row `to` and lets go.
  static void drag(ReorderableProfilesSheet* sheet, int from, int to) {
    brisel::BriselReorderableListView* list = sheet->list();
    // The rows stand where the last drop put them.
    settle();
    list->list().layoutNow();
    QWidget* row = list->rowOf(from);
    ASSERT_NE(row, nullptr);
    QWidget* host = row->parentWidget();
    const QPoint pressAt = row->mapTo(host, row->rect().center());
    QWidget* pressed = host->childAt(pressAt);
    ASSERT_NE(pressed, nullptr);
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->mapFrom(host, pressAt));
    ASSERT_EQ(list->draggedIndex(), from);
    const QPointF start = row->mapTo(list, QPointF(row->rect().center()));
    // A third of a row past the target's middle: the drop goes past every row whose middle
    // the carried row's middle has passed.
    const double rows = (to - from) + (to > from ? 0.3 : -0.3);
    const double step = rows * row->height() / 8;
    for (int i = 1; i <= 8; ++i) sendMouse(list, QEvent::MouseMove, start + QPointF(0, step * i));
    sendMouse(list, QEvent::MouseButtonRelease, start + QPointF(0, step * 8));
    processEventsUntil([&] { return !list->dropping() && !list->draggedIndex(); }, 2s);
  }

  // The sheet's bar button by its tooltip: alone, or one of a tonal group.
  static QWidget* barButton(QWidget* in, const QString& tooltip) {
    for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(in))
      if (button->data().tooltip == tooltip && button->isVisible()) return button->button();
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(in))
      if ((button->toolTip() == tooltip || button->accessibleName() == tooltip) && button->isVisible()) return button;
    return nullptr;
  }

  std::size_t sheetsShown() {
    std::size_t shown = 0;
    for (QWidget* widget : root->findChildren<QWidget*>())
      if (auto* sheet = dynamic_cast<ReorderableProfilesSheet*>(widget); sheet && sheet->isVisible()) ++shown;
    return shown;
  }
};

TEST_F(SortSheetTest, ADraggedOrderIsMergedWithProfilesAddedAndDeletedMeanwhile) {
  const std::vector<models::Profile> list = numbered({"Home", "Office", "Travel", "Backup"});
  fixture.setProfiles(List<models::Profile>(list), list[0].id);
  ProfilesView* view = show();
  ReorderableProfilesSheet* sheet = openSheet(view);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->scaffold()->options().title, QStringLiteral("Sort profiles"));
  EXPECT_EQ(sheet->list()->rowOf(0)->height(), 64);
  const std::vector<std::optional<brisel::ItemPosition>> positions{positionOf(sheet, 0), positionOf(sheet, 1),
                                                                    positionOf(sheet, 2), positionOf(sheet, 3)};
  EXPECT_EQ(positions, (std::vector<std::optional<brisel::ItemPosition>>{
                           brisel::ItemPosition::start, brisel::ItemPosition::middle, brisel::ItemPosition::middle,
                           brisel::ItemPosition::end}));

  // The last to the top, then "Office" below "Travel".
  drag(sheet, 3, 0);
  EXPECT_EQ(labelsOf(sheet->profiles()), (std::vector<std::string>{"Backup", "Home", "Office", "Travel"}));
  drag(sheet, 2, 3);
  EXPECT_EQ(labelsOf(sheet->profiles()), (std::vector<std::string>{"Backup", "Home", "Travel", "Office"}));
  EXPECT_EQ(stored(), std::vector<std::string>{}) << "nothing is stored while the sheet is open";

  // Meanwhile "Home" is deleted, "Office" renamed and a new profile added.
  std::vector<models::Profile> now{list[1], list[2], list[3]};
  now[0].label = "Work";
  now.push_back(models::Profile::create(std::string("Synced")));
  fixture.container().read(providers::profilesProvider.notifier())->setState(List<models::Profile>(now));

  QWidget* save = barButton(sheet, QStringLiteral("Save"));
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
  ASSERT_TRUE(processEventsUntil([&] { return sheetsShown() == 0; }, 3s)) << "the sheet closes first";
  EXPECT_EQ(labelsOf(profiles()), (std::vector<std::string>{"Backup", "Travel", "Work", "Synced"}));
  std::vector<std::int64_t> orders;
  for (const models::Profile& profile : profiles()) orders.push_back(profile.order.value_or(-1));
  EXPECT_EQ(orders, (std::vector<std::int64_t>{0, 1, 2, 3}));
  ASSERT_TRUE(processEventsUntil([&] { return stored().size() == 4; }, 3s));
  EXPECT_EQ(stored(), (std::vector<std::string>{"Backup", "Travel", "Work", "Synced"}));
  // The page shows the new order.
  EXPECT_TRUE(processEventsUntil([&] {
    ProfileItem* first = view->grid()->cardOf(now[2].id);
    return first && first->mapTo(view, QPoint()).x() < view->grid()->cardOf(now[1].id)->mapTo(view, QPoint()).x();
  }, 2s));
}

TEST_F(SortSheetTest, ClosingWithoutSaveStoresNothing) {
  const std::vector<models::Profile> list = numbered({"Home", "Office", "Travel"});
  fixture.setProfiles(List<models::Profile>(list), list[0].id);
  ProfilesView* view = show();
  ReorderableProfilesSheet* sheet = openSheet(view);
  ASSERT_NE(sheet, nullptr);
  drag(sheet, 2, 0);
  ASSERT_EQ(labelsOf(sheet->profiles()), (std::vector<std::string>{"Travel", "Home", "Office"}));
  // Escape closes the side sheet.
  QTest::keyClick(sheet->list(), Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return sheetsShown() == 0; }, 3s));
  settle();
  EXPECT_EQ(labelsOf(profiles()), (std::vector<std::string>{"Home", "Office", "Travel"}));
  EXPECT_EQ(stored(), std::vector<std::string>{});
}

TEST_F(SortSheetTest, TheOnlyProfileIsStartAndEndAndSavingItWritesNothing) {
  const std::vector<models::Profile> list = numbered({"Home"});
  fixture.setProfiles(List<models::Profile>(list), list[0].id);
  ProfilesView* view = show();
  ReorderableProfilesSheet* sheet = openSheet(view);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(positionOf(sheet, 0), brisel::ItemPosition::startAndEnd);
  sheet->handleSave();
  ASSERT_TRUE(processEventsUntil([&] { return sheetsShown() == 0; }, 3s));
  settle();
  EXPECT_EQ(labelsOf(profiles()), std::vector<std::string>{"Home"});
  EXPECT_EQ(stored(), std::vector<std::string>{});
}

TEST(ProfileOrderMerge, KeepsTheSortedOrderOfTheProfilesAsTheyAreNow) {
  const auto make = [](std::int64_t id, std::string label) {
    models::Profile profile = models::Profile::create(std::move(label));
    profile.id = id;
    return profile;
  };
  const List<models::Profile> sorted{make(3, "c"), make(1, "a"), make(2, "b")};
  struct Case {
    const char* what;
    List<models::Profile> current;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {"unchanged", List<models::Profile>{make(1, "a"), make(2, "b"), make(3, "c")}, {3, 1, 2}},
      {"one deleted", List<models::Profile>{make(2, "b"), make(3, "c")}, {3, 2}},
      {"two added", List<models::Profile>{make(5, "e"), make(1, "a"), make(2, "b"), make(3, "c"), make(4, "d")},
       {3, 1, 2, 5, 4}},
      {"all deleted", List<models::Profile>{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> ids;
    for (const models::Profile& profile : mergedProfileOrder(sorted, c.current)) ids.push_back(profile.id);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
  // The current record, not the sheet's copy.
  const List<models::Profile> merged = mergedProfileOrder(sorted, List<models::Profile>{make(3, "renamed")});
  EXPECT_EQ(merged[0].label, "renamed");
}

}  // namespace
}  // namespace korvel::screens
