// The scripts page driven as a user drives it: keys into its dialogs, answers to its
// questions; scripts downloaded from a loopback server and stored in a database file.

#include "korvel_app/screens/settings/scripts/scripts_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/text/text_field.h"
#include "codeloom/code_area.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/async/microtask.h"
#include "tarn_api/tests/tarn_test_support.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::Script;

void settleScripts() { processEventsUntil([] { return false; }, 60ms); }

class ScriptsViewTest : public database::testing::DbTest {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    server.serve(QStringLiteral("/lists/rules.js"), {.body = "const main = (c) => c;"});
    server.serve(QStringLiteral("/"), {.body = "// no name"});
    root = entry::makeEntryRoot(fixture, entry::EntryPage::scriptsEmpty, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 720);
    root->show();
    QApplication::setActiveWindow(root.get());
    view = brisel::childOfType<ScriptsView>(root.get());
    ASSERT_NE(view, nullptr);
    settleScripts();
  }
  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(_wasReduced); }

  List<Script> scripts() {
    const auto value = fixture.container().read(providers::scriptsProvider);
    return value.valueOrNull() ? *value.valueOrNull() : List<Script>();
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const Script& script : scripts()) out.push_back(script.label);
    return out;
  }
  std::string fileOf(const Script& script) {
    QFile file(QString::fromStdString(
        script.filePath(fixture.container().read(providers::actionEnvironmentProvider)->dataDir().toStdString())));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<none>";
  }
  brisel::AlertRoute* standingAlert() {
    brisel::AlertRoute* found = nullptr;
    processEventsUntil(
        [&] {
          const auto routes = brisel::childrenOfType<brisel::AlertRoute>(root.get());
          found = routes.empty() ? nullptr : routes.back();
          return found && found->value() >= 1 && !found->isClosing();
        },
        3s);
    return found;
  }
  void answer(const QString& text) {
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr) << "no question for " << text.toStdString();
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert)) {
      if (button->text() == text) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settleScripts();
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // Types into the dialog's focused field and submits.
  void typeAndSubmit(const QString& text) {
    ASSERT_NE(standingAlert(), nullptr);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleScripts();
  }
  void importFrom(const QString& path) {
    async::detach(view->handleImportFromUrl());
    typeAndSubmit(QString::fromStdString(server.url(path)));
  }

  korvel::testing::ScriptedHttpServer server;
  entry::ScreensFixture fixture{{providers::databaseBindingProvider.overrideWithBuild([this](container::Ref) {
    return providers::DatabaseBinding{.db = &db(), .showErrorBanner = [](const std::string&) {}};
  })}};
  std::unique_ptr<brisel::BriselApp> root;
  ScriptsView* view = nullptr;

 private:
  bool _wasReduced = false;
};

TEST_F(ScriptsViewTest, ImportsFromAUrlAreRemoteAndCountUpTheirLabels) {
  std::vector<QString> menu;
  for (const brisel::PopupMenuItem& item : view->page()->addAction()->menuEntries()) menu.push_back(item.label);
  EXPECT_EQ(menu, (std::vector<QString>{"Start from scratch", "Import from URL", "Import from file"}));

  // The bar is busy while the download runs.
  server.hold();
  importFrom(QStringLiteral("/lists/rules.js"));
  EXPECT_TRUE(processEventsUntil([&] { return view->page()->scaffold()->options().isLoading; }, 3s));
  server.release();
  ASSERT_TRUE(processEventsUntil([&] { return scripts().size() == 1; }, 5s));
  importFrom(QStringLiteral("/lists/rules.js"));
  importFrom(QStringLiteral("/"));
  ASSERT_TRUE(processEventsUntil([&] { return scripts().size() == 3; }, 5s));
  EXPECT_EQ(labels(), (std::vector<std::string>{"rules", "rules(1)", "Script"}));
  const Script first = scripts()[0];
  EXPECT_EQ(first.url, server.url(QStringLiteral("/lists/rules.js")));
  EXPECT_EQ(fileOf(first), "const main = (c) => c;");
  ASSERT_TRUE(processEventsUntil([&] { return view->page()->list()->rowOf(2) != nullptr; }, 3s));

  // Deleting asks first and takes the file with the row.
  async::detach(view->handleDelete(first));
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(processEventsUntil([&] { return scripts().size() == 2; }, 5s));
  EXPECT_EQ(labels(), (std::vector<std::string>{"rules(1)", "Script"}));
  EXPECT_EQ(fileOf(first), "<none>");
}

TEST_F(ScriptsViewTest, ASyncThatChangesTheTextShowsTheChangeAndAsksFirst) {
  importFrom(QStringLiteral("/lists/rules.js"));
  ASSERT_TRUE(processEventsUntil([&] { return scripts().size() == 1; }, 5s));
  const Script script = scripts()[0];
  server.serve(QStringLiteral("/lists/rules.js"), {.body = "const main = (c) => { fetch('x'); return c; };"});

  for (const QString& choice : {QStringLiteral("Cancel"), QStringLiteral("Confirm")}) {
    async::detach(view->handleSync(script));
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    auto* message = brisel::childOfType<brisel::SelectableText>(alert);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("- const main = (c) => c;"))) << message->text().toStdString();
    EXPECT_TRUE(message->text().contains(QStringLiteral("+ const main = (c) => { fetch('x'); return c; };")));
    answer(choice);
    settleScripts();
  }
  ASSERT_TRUE(processEventsUntil([&] { return fileOf(script) != "const main = (c) => c;"; }, 5s));
  EXPECT_EQ(fileOf(script), "const main = (c) => { fetch('x'); return c; };");
}

TEST_F(ScriptsViewTest, ANewScriptWithoutATitleIsSavedOnlyUnderTheNameAskedFor) {
  QPointer<EditorPage> editor = view->handleToEditor(std::nullopt);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return editor->controller() && editor->editorView()->codeLoom(); }, 5s));
  settleScripts();
  QWidget* field = editor->editorView()->codeLoom()->field();
  field->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(field, QStringLiteral("// mine"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  async::drainMicrotasks();
  const auto save = [&] {
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    async::drainMicrotasks();
  };

  // A cancelled name stores nothing and keeps the editor.
  save();
  ASSERT_NE(standingAlert(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settleScripts();
  EXPECT_TRUE(scripts().empty());
  EXPECT_TRUE(editor && editor->isVisible());

  save();
  typeAndSubmit(QStringLiteral(" mine "));
  ASSERT_TRUE(processEventsUntil([&] { return scripts().size() == 1 && (!editor || !editor->isVisible()); }, 5s));
  EXPECT_EQ(labels(), std::vector<std::string>{"mine"});
  EXPECT_EQ(fileOf(scripts()[0]), "// mine\nconst main = (config) => {\n  return config;\n}");
}

}  // namespace
}  // namespace korvel::screens
