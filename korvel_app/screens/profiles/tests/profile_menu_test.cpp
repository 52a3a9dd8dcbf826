// The profile card's menu, opened with a right click on a card of the profiles page and
// driven with the keyboard: its entries by type, none while updating, the export through a
// stand-in save panel, copying the link, deleting, and the custom profile's groups chip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database_lists.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/profiles/profile_item.h"
#include "korvel_app/screens/profiles/profile_menu.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "platform/async/stream.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

void settleMenus() { processEventsUntil([] { return false; }, 30ms); }

models::Profile profileOf(std::int64_t id, models::ProfileType type, std::string label, std::string url = {}) {
  models::Profile profile = models::Profile::create(std::move(label), std::move(url));
  profile.id = id;
  profile.type = type;
  return profile;
}

// "Edit, More (Runtime config), Delete".
QString describe(const std::vector<brisel::PopupMenuItem>& entries) {
  QStringList parts;
  for (const brisel::PopupMenuItem& entry : entries)
    parts << (entry.children.empty() ? entry.label : entry.label + QStringLiteral(" (") + describe(entry.children) +
                                                         QStringLiteral(")"));
  return parts.join(QStringLiteral(", "));
}

TEST(ProfileMenu, TheExportNameEndsInAYamlSuffixOfAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.YML", "a.YML"},       {"Home.Yaml", "Home.Yaml"}, {"work", "work.yaml"},
      {"x.yaml.bak", "x.yaml.bak.yaml"}, {"rules.yml.txt", "rules.yml.txt.yaml"}, {"yaml", "yaml.yaml"}};
  for (const auto& [label, name] : cases)
    EXPECT_EQ(profileExportFileName(profileOf(1, models::ProfileType::file, label)), QString::fromUtf8(name)) << label;
  // Without a label: the URL's host, else the id.
  EXPECT_EQ(profileExportFileName(profileOf(1, models::ProfileType::url, "", "https://sub.example.com/s?t=1")),
            QStringLiteral("sub.example.com.yaml"));
  EXPECT_EQ(profileExportFileName(profileOf(42, models::ProfileType::file, "")), QStringLiteral("42.yaml"));
}

TEST(ProfileMenu, TheDeleteQuestionNamesTheProfilesThatStillUseIt) {
  const models::Profile work = profileOf(1, models::ProfileType::url, "Work", "https://w.example.com");
  EXPECT_EQ(profileDeleteQuestion(work, {}), QStringLiteral("Are you sure you want to delete this Profile?"));
  const List<models::Profile> users({profileOf(2, models::ProfileType::custom, "Mine"),
                                     profileOf(3, models::ProfileType::custom, "", "")});
  EXPECT_EQ(profileDeleteQuestion(work, users),
            QStringLiteral("Work is still used by Mine, 3, which will not work properly once it is deleted. Are you "
                           "sure you want to delete it?"));
}

constexpr std::int64_t kUrlId = 101;
constexpr std::int64_t kFileId = 102;
constexpr std::int64_t kCustomId = 103;

// The profiles page over a URL, a file and a custom profile, whose group count the test feeds.
class ProfileMenuTest : public ::testing::Test {
 protected:
  ProfileMenuTest()
      : fixture({providers::profileGroupsCountProvider(kCustomId).overrideWithBuild(
            [this](container::Ref) { return groupCounts.stream(); })}) {}

  void SetUp() override {
    reduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    fixture.state().setErrorPresenter([this](const providers::ErrorNotice& notice) { errors.push_back(notice.message); });
    fixture.setProfiles(List<models::Profile>({profileOf(kUrlId, models::ProfileType::url, "Work", kUrl),
                                               profileOf(kFileId, models::ProfileType::file, "Office"),
                                               profileOf(kCustomId, models::ProfileType::custom, "Mine")}),
                        kUrlId);
    root = entry::makeEntryRoot(fixture, entry::EntryPage::profiles, false);
    view = new ProfilesView(fixture.container());
    root->setHome(view);
    root->resize(entry::kPageSize);
    root->show();
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(processEventsUntil([&] { return card(kCustomId) != nullptr; }, 3s));
  }

  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(reduced); }

  ProfileItem* card(std::int64_t id) const { return view->grid()->cardOf(id); }
  // Where the card lies in the window, once the grid has placed it.
  QPoint centreOf(ProfileItem* item) const {
    QPoint at;
    processEventsUntil([&] {
      at = item->mapTo(root.get(), item->rect().center());
      return root->rect().contains(at);
    }, 3s);
    return at;
  }
  QString dataDir() { return fixture.container().read(providers::actionEnvironmentProvider)->dataDir(); }

  // A right click on the card, through its window as the pointer gives it; the menu then
  // standing, grown out of its place.
  brisel::PopupMenu* rightClick(ProfileItem* item) {
    QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, centreOf(item));
    brisel::PopupMenu* found = nullptr;
    processEventsUntil([&] {
      found = nullptr;
      if (brisel::AnchoredPopup* popup = item->menuRegion()->menu())
        for (QWidget* widget : popup->findChildren<QWidget*>())
          if (auto* menu = dynamic_cast<brisel::PopupMenu*>(widget)) found = menu;
      return found && !found->platter();
    }, 3s);
    return found;
  }

  static bool pick(brisel::PopupMenu* menu, const QString& label) { return pickMenuRow(menu, label); }

  // A right click on the card, then "More" and `label` in its submenu.
  bool pickInMore(std::int64_t id, const QString& label) {
    brisel::PopupMenu* menu = rightClick(card(id));
    return menu && pick(menu, QStringLiteral("More")) && pick(menu, label);
  }
  // The card's save panel answers `target` (none: cancelled); `offered` keeps the names offered.
  void answerSaveWith(std::int64_t id, std::optional<QString> target) {
    card(id)->setMenuSeams(
        {.chooseSave = [this, target](QPointer<QWidget>, QString name, QString) -> QCoro::Task<std::optional<QString>> {
          offered.push_back(name);
          co_return target;
        }});
  }

  std::vector<QString> bannerTexts() {
    std::vector<QString> texts;
    for (const brisel::BannerEntry& entry : *root->bannerHost().queue().entries()) texts.push_back(entry.message.text);
    for (const brisel::BannerMessage& queued : root->bannerHost().queue().queue()) texts.push_back(queued.text);
    return texts;
  }
  bool bannerShown(const QString& text) {
    return processEventsUntil([&] {
      const auto texts = bannerTexts();
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    }, 3s);
  }

  brisel::AlertRoute* standingAlert() {
    brisel::AlertRoute* found = nullptr;
    processEventsUntil([&] {
      const auto routes = brisel::childrenOfType<brisel::AlertRoute>(root.get());
      found = routes.empty() ? nullptr : routes.back();
      return found && found->value() >= 1 && !found->isClosing();
    }, 3s);
    return found;
  }
  static bool clickButton(QWidget* alert, const QString& text) {
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert))
      if (button->text() == text) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
      }
    return false;
  }

  static inline const std::string kUrl = "https://sub.example.com/api/v1/client?token=demo";

  async::StreamController<std::int64_t> groupCounts;
  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  ProfilesView* view = nullptr;
  std::vector<std::string> errors;
  std::vector<QString> offered;
  bool reduced = false;
};

TEST_F(ProfileMenuTest, EachTypeOffersItsOwnEntries) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {kUrlId, "Edit, Extend, Sync, More (Runtime config, Copy link, QR code, Export file), Delete"},
      {kFileId, "Edit, Extend, More (Runtime config, Export file), Delete"},
      {kCustomId, "Edit, Rename, Runtime config, Delete"}};
  for (const auto& [id, expected] : cases) {
    brisel::PopupMenu* menu = rightClick(card(id));
    ASSERT_NE(menu, nullptr) << id;
    EXPECT_EQ(describe(menu->state().entries()), QString::fromUtf8(expected));
    const std::vector<brisel::PopupMenuItem>& entries = menu->state().entries();
    EXPECT_TRUE(entries.back().destructive);
    QTest::keyClick(menu, Qt::Key_Escape);
    processEventsUntil([&] { return card(id)->menuRegion()->menu() == nullptr || card(id)->menuRegion()->menu()->isClosing(); }, 3s);
    settleMenus();
  }
}

TEST_F(ProfileMenuTest, AnUpdatingProfileOffersNoMenuUntilItIsDone) {
  ProfileItem* item = card(kUrlId);
  auto keys = fixture.container().read(providers::updatingKeysProvider.notifier());
  const std::int64_t token = keys->begin(models::Profile{.id = kUrlId}.updatingKey());
  ASSERT_TRUE(processEventsUntil([&] { return item->showsUpdating(); }, 2s));
  EXPECT_TRUE(item->menuEntries().empty());
  QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, centreOf(item));
  settleMenus();
  EXPECT_EQ(item->menuRegion()->menu(), nullptr);
  keys->end(models::Profile{.id = kUrlId}.updatingKey(), token);
  ASSERT_TRUE(processEventsUntil([&] { return !item->menuEntries().empty(); }, 2s));
  EXPECT_NE(rightClick(item), nullptr);
}

TEST_F(ProfileMenuTest, ExportOffersACopyOfTheFileAndKeepsTheProfileFile) {
  const korvel::testing::TempDir chosen;
  const models::Profile office = profileOf(kFileId, models::ProfileType::file, "Office");
  const QString path = QString::fromStdString(office.file(dataDir().toStdString()));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mixed-port: 7890\nproxies: []\n");
  }
  const QString answer = chosen.filePath("Office.yaml");
  answerSaveWith(kFileId, answer);
  ASSERT_TRUE(pickInMore(kFileId, QStringLiteral("Export file")));
  ASSERT_TRUE(bannerShown(QStringLiteral("Export successful")));
  EXPECT_EQ(offered, std::vector<QString>{QStringLiteral("Office.yaml")});
  QFile saved(answer);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("mixed-port: 7890\nproxies: []\n"));
  EXPECT_TRUE(QFile::exists(path)) << "the profile's own file stays";
  EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(ProfileMenuTest, ACancelledExportShowsNothingAndLeavesNoCopyBehind) {
  answerSaveWith(kFileId, std::nullopt);
  ASSERT_TRUE(pickInMore(kFileId, QStringLiteral("Export file")));
  ASSERT_TRUE(processEventsUntil([&] { return !offered.empty(); }, 3s));
  settleMenus();
  EXPECT_EQ(bannerTexts(), std::vector<QString>{});
  EXPECT_EQ(errors, std::vector<std::string>{});
  const QStringList left = QDir(fixture.container().read(providers::actionEnvironmentProvider)->tempDir())
                               .entryList({QStringLiteral("export_*")}, QDir::Files);
  EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
}

TEST_F(ProfileMenuTest, ExportingAProfileWithoutAFileOffersAnEmptyOne) {
  const korvel::testing::TempDir chosen;
  const QString target = chosen.filePath("Work.yaml");
  const QString path = QString::fromStdString(models::profileFilePath(dataDir().toStdString(), kUrlId));
  ASSERT_FALSE(QFile::exists(path));
  answerSaveWith(kUrlId, target);
  ASSERT_TRUE(pickInMore(kUrlId, QStringLiteral("Export file")));
  ASSERT_TRUE(bannerShown(QStringLiteral("Export successful")));
  EXPECT_TRUE(QFile::exists(path)) << "made empty";
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray());
}

TEST_F(ProfileMenuTest, CopyLinkPutsTheUrlOnTheClipboard) {
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  ASSERT_TRUE(pickInMore(kUrlId, QStringLiteral("Copy link")));
  ASSERT_TRUE(bannerShown(QStringLiteral("Copied successfully")));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kUrl);
}

TEST_F(ProfileMenuTest, RuntimeConfigOpensTheEditorReadOnlyWithoutSave) {
  // The editor's documents live in the native library.
  tarn::testing::initTarnLib();
  brisel::PopupMenu* menu = rightClick(card(kCustomId));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(pick(menu, QStringLiteral("Runtime config")));
  EditorPage* page = nullptr;
  ASSERT_TRUE(processEventsUntil([&] {
    page = brisel::childOfType<EditorPage>(root.get());
    return page != nullptr && page->document() != nullptr;
  }, 5s));
  EXPECT_EQ(page->titleText(), QStringLiteral("Mine"));
  EXPECT_TRUE(page->readOnly());
  EXPECT_FALSE(page->options().onSave);
  EXPECT_EQ(page->options().language, Language::yaml);
}

TEST_F(ProfileMenuTest, QrCodeShowsTheLinkUnderTheProfileNameWithOneCloseButton) {
  ASSERT_TRUE(pickInMore(kUrlId, QStringLiteral("QR code")));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_NE(brisel::childOfType<QrCodeView>(alert), nullptr);
  std::vector<QString> buttons;
  for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert)) buttons.push_back(button->text());
  EXPECT_EQ(buttons, std::vector<QString>{QStringLiteral("Close")});
  ASSERT_TRUE(clickButton(alert, QStringLiteral("Close")));
  EXPECT_TRUE(processEventsUntil([&] { return brisel::childrenOfType<brisel::AlertRoute>(root.get()).empty(); }, 3s));
}

TEST_F(ProfileMenuTest, DeleteAsksFirstAndOnlyAConfirmationDeletes) {
  const auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const models::Profile& profile : fixture.container().read(providers::profilesProvider)) out.push_back(profile.id);
    return out;
  };
  for (const bool confirm : {false, true}) {
    brisel::PopupMenu* menu = rightClick(card(kFileId));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(pick(menu, QStringLiteral("Delete")));
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    const auto texts = brisel::childrenOfType<brisel::SelectableText>(alert);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front()->text(), QStringLiteral("Are you sure you want to delete this Profile?"));
    auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isDestructiveAction(1));
    ASSERT_TRUE(clickButton(alert, confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel")));
    if (confirm) {
      ASSERT_TRUE(processEventsUntil([&] { return ids() == std::vector<std::int64_t>{kUrlId, kCustomId}; }, 3s));
      // The list drops it at once; the deletion ends after its row, its file and the core's effect are gone.
      ASSERT_TRUE(
          processEventsUntil([&] { return fixture.core().count(core::CoreMethod::profileClearEffect) == 1; }, 3s));
      settleMenus();
    } else {
      processEventsUntil([&] { return brisel::childrenOfType<brisel::AlertRoute>(root.get()).empty(); }, 3s);
      settleMenus();
      EXPECT_EQ(ids(), (std::vector<std::int64_t>{kUrlId, kFileId, kCustomId}));
    }
  }
}

TEST_F(ProfileMenuTest, ACustomProfileShowsItsGroupCountOnceKnown) {
  ProfileItem* item = card(kCustomId);
  EXPECT_EQ(item->groupsCountText(), QString());
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "1 proxy group"}, {12, "12 proxy groups"}, {0, "0 proxy groups"}, {1'234, "1.23K proxy groups"}};
  for (const auto& [count, tooltip] : cases) {
    groupCounts.add(count);
    ASSERT_TRUE(processEventsUntil([&] { return item->groupsCountTooltip() == QString::fromUtf8(tooltip); }, 2s))
        << item->groupsCountTooltip().toStdString();
    EXPECT_EQ(item->groupsCountText(), QString::fromUtf8(tooltip).section(QLatin1Char(' '), 0, 0));
  }
  // Other kinds show no chip.
  EXPECT_EQ(card(kFileId)->groupsCountText(), QString());
}

}  // namespace
}  // namespace korvel::screens
