// The resources page driven as a user drives it, over the screens fixture: what it lists, the
// automatic-update switch and its interval dialog, update-all, a geo row's sync and URL
// dialog, and the rows' chips and links; and the read of the files behind the rows.

#include "korvel_app/screens/settings/resources/resources_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/actions/resources.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/resources/resource_items.h"
#include "platform/testsupport/event_loop.h"
#include "platform/records/enums.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using entry::EntryPage;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

void settleResources(std::chrono::milliseconds time = 60ms) { processEventsUntil([] { return false; }, time); }

void writeResourceTestFile(const QString& path, const QByteArray& bytes, std::optional<QDateTime> time = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.flush();
  if (time) {
    ASSERT_TRUE(file.setFileTime(*time, QFileDevice::FileModificationTime));
  }
}

TEST(ReadResourceFileInfos, PairsEveryFileWithItsKeyAndGivesNothingForWhatIsNoFile) {
  korvel::testing::TempDir dir;
  const QString data = dir.path();
  const models::ClashProvider provider{.id = 7, .label = "ads", .url = "https://rules.example/ads.yaml"};
  const models::Script script{.id = 3, .label = "rename", .url = std::string("https://s.example/r.js")};
  writeResourceTestFile(data + "/GEOIP.metadb", QByteArray(2048, 'x'));
  QDir().mkpath(data + "/ASN.mmdb");  // a directory of the name
  writeResourceTestFile(data + "/GEOIP.dat", "dat", QDateTime(QDate(1970, 6, 1), QTime(12, 0)));
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash("7@https://rules.example/ads.yaml", QCryptographicHash::Md5).toHex());
  writeResourceTestFile(data + "/providers/rules/" + digest, "payload: []");

  const FileInfoMap infos = runUntilComplete(
      readResourceFileInfos(data.toStdString(), {.ruleProviders = {provider}, .scripts = {script}}));
  EXPECT_EQ(infos.size(), 6u);
  ASSERT_TRUE(infos.at("geo_resource_MMDB"));
  EXPECT_EQ(infos.at("geo_resource_MMDB")->size, 2048);
  EXPECT_TRUE(lastModifiedOf(*infos.at("geo_resource_MMDB")));
  EXPECT_EQ(infos.at("geo_resource_ASN"), std::nullopt);
  ASSERT_TRUE(infos.at("geo_resource_GEOIP"));
  EXPECT_EQ(lastModifiedOf(*infos.at("geo_resource_GEOIP")), std::nullopt) << "a time in 1970 is none";
  EXPECT_EQ(infos.at("geo_resource_GEOSITE"), std::nullopt);
  ASSERT_TRUE(infos.at("rule_provider_7"));
  EXPECT_EQ(infos.at("rule_provider_7")->size, 11);
  EXPECT_EQ(infos.at("script_3"), std::nullopt);
}

// The page in the kit root, over a fixture the entry seeds for `page`.
class ResourcesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
  }
  void TearDown() override {
    root.reset();
    fixture.reset();
    brisel::FrameClock::instance().setReducedMotion(_wasReduced);
  }
  void open(EntryPage page, std::vector<container::Override> overrides = {}) {
    fixture = std::make_unique<entry::ScreensFixture>(std::move(overrides));
    entry::seedEntryPage(*fixture, page);
    root = entry::makeEntryRoot(*fixture, page, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 1000);
    root->show();
    QApplication::setActiveWindow(root.get());
    view = brisel::childOfType<ResourcesView>(root.get());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return view->snapshot().has_value(); }, 3s));
    settleResources();
  }
  container::ProviderContainer& container() { return fixture->container(); }
  models::PatchClashConfig patch() { return container().read(providers::patchClashConfigProvider); }
  std::vector<QString> keys() {
    std::vector<QString> out;
    for (const SliverEntry& entry : view->list()->entries()) out.push_back(entry.key);
    return out;
  }
  template <class Row>
  Row* row(const QString& key) {
    return dynamic_cast<Row*>(view->list()->widgetOf(key));
  }
  detail::GeoResourceItem* geoRow(models::GeoResource resource) {
    for (auto* item : brisel::childrenOfType<detail::GeoResourceItem>(root.get()))
      if (item->resource() == resource) return item;
    return nullptr;
  }
  brisel::AlertRoute* standingAlert() { return standingAlertOver(root.get()); }
  brisel::InputDialog* inputDialog() {
    brisel::AlertRoute* alert = standingAlert();
    return alert ? brisel::childOfType<brisel::InputDialog>(alert) : nullptr;
  }
  void press(const QString& text) {
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr) << "no dialog for " << text.toStdString();
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert)) {
      if (button->text() == text && button->isVisible()) {
        clickWhereUserWould(button);
        settleResources();
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // Replaces the focused field's text key by key.
  static void retype(QWidget* editor, const QString& text) {
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
  }
  // Opens the row's menu with a secondary click and picks the entry.
  bool pick(ResourceItem* item, const QString& label) {
    item->activateWindow();
    QContextMenuEvent event(QContextMenuEvent::Mouse, item->rect().center(), item->mapToGlobal(item->rect().center()));
    QApplication::sendEvent(item->region(), &event);
    settleResources();
    for (brisel::AnchoredPopup* popup : brisel::childrenOfType<brisel::AnchoredPopup>(root.get())) {
      if (popup->isClosing()) continue;
      auto* menu = dynamic_cast<brisel::PopupMenu*>(popup->content());
      if (!menu) continue;
      const auto& entries = menu->state().entries();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].label != label) continue;
        const std::optional<QRectF> rect = menu->rowRect(0, int(i));
        if (!rect) return false;
        clickWhereUserWould(menu, rect->center().toPoint());
        settleResources();
        return true;
      }
    }
    return false;
  }
  std::vector<QString> banners() {
    std::vector<QString> texts;
    for (const brisel::BannerEntry& entry : *root->bannerHost().queue().entries()) texts.push_back(entry.message.text);
    return texts;
  }

  std::unique_ptr<entry::ScreensFixture> fixture;
  std::unique_ptr<brisel::BriselApp> root;
  ResourcesView* view = nullptr;

 private:
  bool _wasReduced = false;
};

TEST_F(ResourcesViewTest, ListsTheGeoDatabasesAndOnlyTheItemsThatComeFromAUrl) {
  // The loading page seeds nothing; its lists arrive here as the database has them.
  open(EntryPage::resourcesLoading);
  EXPECT_EQ(keys(), (std::vector<QString>{"auto-update:0:24", "geo"}));
  EXPECT_EQ(brisel::childrenOfType<detail::GeoResourceItem>(root.get()).size(), 4u);

  // A script with a URL is listed; one written here is not.
  database::Database& db = fixture->database();
  runUntilComplete(db.batch([&](database::Batch& batch) {
    batch.insertOnConflictUpdate(db.scripts(), database::toCompanion(models::Script{
        .id = 1, .label = "remote", .lastUpdateTime = DateTime::now(), .url = std::string("https://s.example/a.js")}));
    batch.insertOnConflictUpdate(db.scripts(),
                                 database::toCompanion(models::Script{.id = 2, .label = "local", .lastUpdateTime = DateTime::now()}));
  }));
  ASSERT_TRUE(processEventsUntil([&] { return view->snapshot()->scripts.size() == 1; }, 3s));
  EXPECT_EQ(view->snapshot()->scripts.front().label, "remote");
  settleResources();
  EXPECT_EQ(keys(), (std::vector<QString>{"auto-update:0:24", "geo", "header:script_1:Script", "script_1"}));
}

TEST_F(ResourcesViewTest, TurningAutoUpdateOffHidesTheIntervalAndKeepsIt) {
  open(EntryPage::resourcesAutoUpdate);
  ASSERT_FALSE(brisel::childrenOfType<brisel::Switch>(view).empty());
  const auto intervalRows = [&] {
    int count = 0;
    for (ListItem* item : brisel::childrenOfType<ListItem>(view))
      if (item->isVisible() && !item->toggleSwitch() && item->hasTapHandler()) ++count;
    return count;
  };
  EXPECT_EQ(intervalRows(), 1);
  brisel::Switch* toggle = brisel::childrenOfType<brisel::Switch>(view).front();
  clickWhereUserWould(toggle);
  ASSERT_TRUE(processEventsUntil([&] { return !patch().geoAutoUpdate; }, 2s));
  settleResources();
  EXPECT_EQ(patch().geoUpdateInterval, 48);
  EXPECT_EQ(intervalRows(), 0);
}

TEST_F(ResourcesViewTest, TheIntervalDialogTakesOnlyPositiveNumbersOfSixDigits) {
  open(EntryPage::resourcesAutoUpdate);
  ListItem* interval = nullptr;
  for (ListItem* item : brisel::childrenOfType<ListItem>(view))
    if (item->isVisible() && !item->toggleSwitch() && item->hasTapHandler()) interval = item;
  ASSERT_NE(interval, nullptr);
  clickWhereUserWould(interval);
  brisel::InputDialog* dialog = inputDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("48"));
  QLineEdit* editor = dialog->field()->editor();
  ASSERT_TRUE(editor->isVisible());

  for (const QString& zero : {QStringLiteral("0"), QStringLiteral("000")}) {
    retype(editor, zero);
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("The auto-update interval must be greater than 0"));
  }
  retype(editor, QStringLiteral("12a"));
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("12")) << "only digits are typed";
  retype(editor, QStringLiteral(""));
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Auto-update interval cannot be empty"));
  retype(editor, QStringLiteral("9999999"));
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("999999")) << "a seventh digit is not typed";
  EXPECT_EQ(dialog->field()->errorText(), std::nullopt);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return patch().geoUpdateInterval == 999999; }, 2s));
}

TEST_F(ResourcesViewTest, UpdateAllIsOffWhileAResourceUpdatesSkipsItAndShowsTheFailuresInOneBanner) {
  std::vector<std::string> tried;
  open(EntryPage::resources, {providers::resourceUpdatersProvider.overrideWithBuild([&tried](container::Ref) {
         return providers::ResourceUpdaters{
             .iconSet = [&tried](models::IconSet set) -> QCoro::Task<> {
               tried.push_back(set.name);
               throw std::runtime_error("the icon host is offline");
               co_return;
             },
             .script = [&tried](models::Script script) -> QCoro::Task<> {
               tried.push_back(script.label);
               throw std::runtime_error("the script host is offline");
               co_return;
             }};
       })});
  // The seeded rule provider is being updated: the title's Update is off.
  EXPECT_FALSE(view->canUpdateAll());
  ASSERT_FALSE(view->scaffold()->options().actions.empty());
  EXPECT_EQ(view->scaffold()->options().actions.front().onPressed, nullptr);

  auto failures = runUntilComplete(container().read(providers::resourcesActionProvider.notifier())->updateAll());
  EXPECT_EQ(failures.size(), 2u);
  EXPECT_EQ(tried, (std::vector<std::string>{"Country and service icons", "Rename nodes"}));
  EXPECT_EQ(fixture->core().count(core::CoreMethod::ruleSetCompile), 0u) << "the provider already updating is skipped";

  // Its update ended; the core's geo updates still run.
  for (models::GeoResource resource : records::enumValues<models::GeoResource>())
    container().read(providers::geoResourceActionProvider.notifier())->onGeoUpdate(std::string(records::enumName(resource)), false, false, std::nullopt);
  container().read(providers::updatingKeysProvider.notifier())->removeKeys({"rule_provider_301"});
  // The provider's next update is one the core refuses, so three fail; only one banner shows.
  fixture->core().fail(core::CoreMethod::ruleSetCompile,
                       std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "busy")));
  ASSERT_TRUE(processEventsUntil([&] { return view->canUpdateAll(); }, 2s));
  QWidget* update = view->scaffold()->actionRow();
  ASSERT_NE(update, nullptr);
  auto buttons = brisel::childrenOfType<brisel::StyledButton>(update);
  ASSERT_FALSE(buttons.empty());
  clickWhereUserWould(buttons.back());
  ASSERT_TRUE(processEventsUntil([&] { return !banners().empty(); }, 3s));
  EXPECT_EQ(banners().size(), 1u);
  EXPECT_TRUE(banners().front().endsWith(QStringLiteral(" items failed. Tap to view"))) << banners().front().toStdString();
}

TEST_F(ResourcesViewTest, AGeoSyncTheCoreRefusesIsShownInADialogTitledWithItsNameAndEnds) {
  open(EntryPage::resourcesAutoUpdate);
  std::vector<providers::ErrorNotice> notices;
  fixture->state().setErrorPresenter([&](const providers::ErrorNotice& notice) { notices.push_back(notice); });
  fixture->core().fail(core::CoreMethod::geoUpdate, std::make_exception_ptr(core::CoreMethodException(
                                                         core::CoreErrorCode::coreUnavailable, "Core is not connected")));
  detail::GeoResourceItem* mmdb = geoRow(models::GeoResource::MMDB);
  ASSERT_NE(mmdb, nullptr);
  EXPECT_EQ(mmdb->item()->fields().chip, QStringLiteral("5.8MB"));
  ASSERT_TRUE(pick(mmdb->item(), QStringLiteral("Sync")));
  ASSERT_TRUE(processEventsUntil([&] { return !notices.empty(); }, 3s));
  EXPECT_EQ(notices.front().title, std::optional<std::string>("MMDB"));
  EXPECT_FALSE(notices.front().silence) << "shown in a dialog, not a banner";
  EXPECT_FALSE(container().read(providers::updatingKeysProvider).contains("geo_resource_MMDB"));
  settleResources();
  EXPECT_FALSE(mmdb->item()->fields().updating) << "no spinner once the request failed";
}

TEST_F(ResourcesViewTest, TheGeoUrlDialogResetsToTheDefaultAndStoresOnlyAChangedUrl) {
  open(EntryPage::resourcesAutoUpdate);
  detail::GeoResourceItem* mmdb = geoRow(models::GeoResource::MMDB);
  ASSERT_NE(mmdb, nullptr);
  const models::PatchClashConfig before = patch();

  // Unchanged: nothing is stored.
  ASSERT_TRUE(pick(mmdb->item(), QStringLiteral("Edit")));
  ASSERT_NE(inputDialog(), nullptr);
  press(QStringLiteral("Submit"));
  EXPECT_EQ(patch(), before);

  // Typed: empty is refused; three letters pass the dialog but are no address to store.
  ASSERT_TRUE(pick(mmdb->item(), QStringLiteral("Edit")));
  brisel::InputDialog* dialog = inputDialog();
  ASSERT_NE(dialog, nullptr);
  QWidget* input = dialog->field()->input();
  input->setFocus();
  retype(input, QString());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("cannot be empty"));
  retype(input, QStringLiteral("abc"));
  EXPECT_EQ(dialog->field()->errorText(), std::nullopt);
  press(QStringLiteral("Submit"));
  brisel::AlertRoute* refusal = standingAlert();
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(brisel::childOfType<brisel::InputDialog>(refusal), nullptr);
  press(QStringLiteral("Confirm"));
  EXPECT_EQ(patch(), before);

  // Reset: the built-in URL, stored without a check.
  ASSERT_TRUE(pick(mmdb->item(), QStringLiteral("Edit")));
  ASSERT_NE(inputDialog(), nullptr);
  press(QStringLiteral("Reset"));
  ASSERT_TRUE(processEventsUntil(
      [&] { return patch().geoXUrl.at(models::GeoResource::MMDB) == models::defaultGeoUrl(models::GeoResource::MMDB); },
      2s));
}

TEST_F(ResourcesViewTest, RowsShowTheCompactIconCountAndCopyOnlyALink) {
  open(EntryPage::resourcesAutoUpdate);
  auto* icons = row<detail::IconSetItem>(QStringLiteral("icon_set_201"));
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(icons->item()->fields().chip, QStringLiteral("1.5K"));
  ASSERT_TRUE(pick(icons->item(), QStringLiteral("Copy link")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://icons.example/all.json"));
  ASSERT_TRUE(processEventsUntil([&] { return !banners().empty(); }, 2s));
  EXPECT_EQ(banners().front(), QStringLiteral("Copied successfully"));

  // A row without a link offers no copy.
  ResourceItem bare(container(), {.label = QStringLiteral("local"), .sync = []() -> QCoro::Task<void> { co_return; }});
  for (const brisel::PopupMenuItem& entry : bare.menuEntries()) EXPECT_NE(entry.label, QStringLiteral("Copy link"));
}

}  // namespace
}  // namespace korvel::screens
