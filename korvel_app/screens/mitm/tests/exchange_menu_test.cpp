// The exchange menu as a user drives it: opened as the app's popup, entries picked with the
// menu's keys, the private-data question answered with a click, the HAR file written where
// a stand-in save panel says, and rules handed to a module's editor or, for an override,
// to the clipboard.

#include "korvel_app/screens/mitm/exchange_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "codeloom/controller.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/mitm.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::mitm {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

models::MitmExchange menuExchange() {
  models::MitmExchange e;
  e.id = 7;
  e.method = "GET";
  e.url = "https://example.com/v1/feed?page=2";
  e.originalUrl = "https://old.example.com/feed";
  e.proto = "HTTP/1.1";
  e.status = 200;
  e.requestHeader = Map<std::string, List<std::string>>{{"Accept", List<std::string>{"*/*"}}};
  return e;
}

class ExchangeMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    fixture.state().setPackageInfo({.appName = "Vornix", .version = "2.0.1", .buildNumber = "3"});
    root = entry::makeEntryRoot(fixture, entry::EntryPage::mitmExchangeMenu, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 720);
    root->show();
    QApplication::setActiveWindow(root.get());
    processEventsUntil([] { return false; }, 60ms);
  }
  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(_wasReduced); }

  QString dataDir() { return fixture.container().read(providers::actionEnvironmentProvider)->dataDir(); }
  void writeModuleFile(const models::MitmModule& module, const std::string& text) {
    QFile file(QString::fromStdString(module.filePath(dataDir().toStdString())));
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
  }

  // The menu of the exchange, shown as the app shows a popup menu, once it stands.
  brisel::PopupMenu* openMenu(std::vector<models::MitmModule> modules = {}) {
    providers::ExchangeLoader load = []() -> QCoro::Task<std::optional<models::MitmExchange>> {
      co_return menuExchange();
    };
    auto entries = mitmExchangeMenu(
        root->home(), fixture.container(), load, {.status = 200, .url = menuExchange().url}, modules,
        [offered = offered, target = saveTarget](QPointer<QWidget>, QString name,
                                                 QString) -> QCoro::Task<std::optional<QString>> {
          offered->push_back(name);
          // A copy: the promise moves from what it is given.
          std::optional<QString> chosen = *target;
          co_return chosen;
        });
    brisel::AnchoredPopup* popup = brisel::showPopupMenu(
        root->home(), [] { return std::optional(QRect(QPoint(200, 120), QSize(0, 0))); }, std::move(entries),
        brisel::PopupPlacement::belowPoint);
    brisel::PopupMenu* menu = nullptr;
    processEventsUntil(
        [&] {
          menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
          return menu && !menu->platter();
        },
        3s);
    processEventsUntil([] { return false; }, 30ms);
    return menu;
  }

  static bool pick(brisel::PopupMenu* menu, const QString& label) { return pickMenuRow(menu, label); }

  bool bannerShown(const QString& text) {
    return processEventsUntil(
        [&] {
          for (const brisel::BannerEntry& entry : *root->bannerHost().queue().entries())
            if (entry.message.text == text) return true;
          for (const brisel::BannerMessage& queued : root->bannerHost().queue().queue())
            if (queued.text == text) return true;
          return false;
        },
        3s);
  }

  EditorPage* shownEditor() {
    EditorPage* editor = nullptr;
    processEventsUntil(
        [&] {
          editor = brisel::childOfType<EditorPage>(root.get());
          return editor && editor->controller() && editor->editorView()->codeLoom();
        },
        5s);
    return editor;
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  std::shared_ptr<std::vector<QString>> offered = std::make_shared<std::vector<QString>>();
  std::shared_ptr<std::optional<QString>> saveTarget = std::make_shared<std::optional<QString>>();

 private:
  bool _wasReduced = false;
};

TEST_F(ExchangeMenuTest, HarExportAsksOnceThenWritesTheDocumentWhereTheSavePanelSays) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  *saveTarget = QDir(dir.path()).filePath(QStringLiteral("chosen.har"));

  brisel::PopupMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(pick(menu, t.exportHar()));
  EXPECT_EQ(alertQuestionOver(root.get()), t.httpExportPrivate());
  answerAlertOver(root.get(), t.exportHar());
  ASSERT_TRUE(bannerShown(t.exportSuccess()));
  EXPECT_EQ(*offered, std::vector<QString>{QStringLiteral("example.com-7.har")});
  QFile saved(**saveTarget);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), common::mitmHar(menuExchange(), std::nullopt, std::nullopt, "2.0.1"));
  EXPECT_TRUE(fixture.container().read(providers::mitmExportWarnedProvider));

  // Confirmed once: the next copy asks nothing.
  menu = openMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(pick(menu, t.copyAsCurl()));
  const QString curl = QString::fromStdString(common::mitmCurl(menuExchange(), std::nullopt));
  ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::clipboard()->text() == curl; }, 3s));
  EXPECT_TRUE(brisel::childrenOfType<brisel::AlertRoute>(root.get()).empty());
}

TEST_F(ExchangeMenuTest, ARejectRuleOpensTheLocalModulesEditorWithTheLineAsAnUnsavedChange) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  models::MitmModule local{.id = 51, .name = "Dev"};
  models::MitmModule remote{.id = 52, .name = "Fetched", .url = "https://m.example.com/a.sgmodule"};
  const std::string text = "#!name=Dev\n\n[URL Rewrite]\n^https://a\\.example\\.com - reject\n\n[MITM]\nhostname = a\n";
  writeModuleFile(local, text);

  brisel::PopupMenu* menu = openMenu({remote, local});
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(pick(menu, t.mitmAddRejectRule()));
  const std::vector<brisel::PopupMenuItem>& targets = *menu->state().levels().back().entries;
  ASSERT_EQ(targets.size(), 2u) << "a fetched module takes no rules";
  EXPECT_EQ(targets[0].label, t.mitmNewModule());
  ASSERT_TRUE(pick(menu, QStringLiteral("Dev")));

  EditorPage* editor = shownEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->titleText(), QStringLiteral("Dev"));
  const std::string line = common::rejectRuleLine("https://old.example.com/feed");
  ASSERT_TRUE(processEventsUntil([&] { return editor->barState().isDirty; }, 3s));
  EXPECT_EQ(editor->controller()->text().toStdString(),
            "#!name=Dev\n\n[URL Rewrite]\n^https://a\\.example\\.com - reject\n" + line +
                "\n\n[MITM]\nhostname = a\n");
  EXPECT_TRUE(editor->barState().canUndo);
}

TEST_F(ExchangeMenuTest, AnOverrideGetsTheRuleOnTheClipboardAndNoEditor) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  models::MitmModule stash{.id = 53, .name = "Override"};
  writeModuleFile(stash, "name: Override\nhttp:\n  mitm:\n    - a.example.com\n");
  QGuiApplication::clipboard()->clear();

  brisel::PopupMenu* menu = openMenu({stash});
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(pick(menu, t.mitmAddRejectRule()));
  ASSERT_TRUE(pick(menu, QStringLiteral("Override")));
  ASSERT_TRUE(bannerShown(t.mitmRuleCopiedForStash()));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            common::rejectRuleLine("https://old.example.com/feed"));
  EXPECT_EQ(brisel::childOfType<EditorPage>(root.get()), nullptr);
}

}  // namespace
}  // namespace korvel::screens::mitm
