// The module editor as a user drives it: keys into the editor, saving with the keys, leaving
// with the back button, answers to its questions, and the ignored lines from its menu. The
// saves go to a stand-in for the modules action that stores into the fixture's modules list.

#include "korvel_app/screens/mitm/module_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/children_of_type.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/mitm/module_skips_view.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::mitm {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::MitmModule;

void settleModuleEditor(std::chrono::milliseconds time = 60ms) {
  processEventsUntil([] { return false; }, time);
}

// What the editor asked the stand-in to do, and the modules list it stores into.
struct ModuleStoreCalls {
  std::shared_ptr<providers::MitmModules> modules;
  std::vector<std::string> created;
  std::vector<std::pair<std::int64_t, std::string>> edited;
  std::vector<std::string> attached;
  std::int64_t nextId = 7001;
  // Holds creating until completed.
  std::shared_ptr<async::Completer<void>> hold;
};
using ModuleStoreCallsPtr = std::shared_ptr<ModuleStoreCalls>;

// As the action decides it: a new module with scripts comes back switched off.
QCoro::Task<MitmModule> standInCreate(ModuleStoreCallsPtr calls, std::string text) {
  calls->created.push_back(text);
  if (calls->hold) {
    auto waiting = calls->hold->future();
    co_await std::move(waiting);
  }
  MitmModule module;
  module.id = calls->nextId++;
  module.name = "Module";
  module.enabled = text.find("script-path=") == std::string::npos;
  calls->modules->put(module, true);
  co_return module;
}

QCoro::Task<MitmModule> standInSaveEdited(ModuleStoreCallsPtr calls, MitmModule module, std::string text) {
  calls->edited.emplace_back(module.id, text);
  calls->modules->put(module);
  co_return module;
}

QCoro::Task<MitmModule> standInAttach(ModuleStoreCallsPtr calls, MitmModule saved,
                                      std::vector<std::pair<std::string, QByteArray>> attachments) {
  for (const auto& [name, bytes] : attachments) {
    if (bytes.size() > 16 * 1024 * 1024)
      throw common::MessageException(l10n::currentAppLocalizations().mitmFileTooLarge(16).toStdString());
    calls->attached.push_back(name);
  }
  co_return saved;
}

ModuleSaveSteps standInSteps(const ModuleStoreCallsPtr& calls) {
  return {
      .create = [calls](std::string text) { return standInCreate(calls, std::move(text)); },
      .saveEdited = [calls](MitmModule module,
                            std::string text) { return standInSaveEdited(calls, std::move(module), std::move(text)); },
      .attach =
          [calls](MitmModule saved, std::vector<std::pair<std::string, QByteArray>> attachments) {
            return standInAttach(calls, std::move(saved), std::move(attachments));
          }};
}

class ModuleEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    root = entry::makeEntryRoot(fixture, entry::EntryPage::mitmModuleEditor, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 720);
    root->show();
    QApplication::setActiveWindow(root.get());
    calls->modules = fixture.container().read(providers::mitmModulesProvider.notifier());
    fixture.state().setErrorPresenter(
        [notices = notices](const providers::ErrorNotice& notice) { notices->push_back(notice); });
    settleModuleEditor();
  }
  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(_wasReduced); }

  std::vector<MitmModule> listed() {
    const auto value = fixture.container().read(providers::mitmModulesProvider);
    return value.valueOrNull() ? value.valueOrNull()->toVector() : std::vector<MitmModule>();
  }
  // Whether the listed module of that id is switched on; none when it is not listed.
  std::optional<bool> enabledOf(std::int64_t id) {
    for (const MitmModule& module : listed())
      if (module.id == id) return module.enabled;
    return std::nullopt;
  }
  QString dataDir() { return fixture.container().read(providers::actionEnvironmentProvider)->dataDir(); }
  void writeModuleFile(const MitmModule& module, const QByteArray& text) {
    QFile file(QString::fromStdString(module.filePath(dataDir().toStdString())));
    QDir().mkpath(QFileInfo(file).absolutePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  // Opened and showing its text.
  EditorPage* open(std::optional<MitmModule> module, MitmAttachments attachments = {}) {
    QPointer<EditorPage> editor = openModuleEditor(root->home(), fixture.container(), std::move(module),
                                                   std::move(attachments), {}, standInSteps(calls));
    EXPECT_TRUE(
        processEventsUntil([&] { return !editor || (editor->controller() && editor->editorView()->codeLoom()); }, 5s));
    settleModuleEditor();
    return editor;
  }
  bool closed(const QPointer<EditorPage>& editor) {
    return processEventsUntil([&] { return !editor || !editor->isVisible(); }, 5s);
  }

  // Keys into the editor: Ctrl+End, then `up` lines up and to that line's end, then the text,
  // Return for each line break.
  static void typeAtEnd(EditorPage* editor, const QString& text, int up = 0) {
    QWidget* field = editor->editorView()->codeLoom()->field();
    field->setFocus(Qt::MouseFocusReason);
    settleModuleEditor(10ms);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < up; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    if (up > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    typeLinesIntoFocus(text);
    async::drainMicrotasks();
  }
  static void save(EditorPage* editor) {
    editor->editorView()->codeLoom()->field()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    async::drainMicrotasks();
    settleModuleEditor();
  }
  static void leave(EditorPage* editor) {
    auto* back = editor->scaffold()->findChild<QWidget*>(QStringLiteral("leading"));
    ASSERT_NE(back, nullptr);
    clickWhereUserWould(back);
    settleModuleEditor();
  }
  static void pickFromMore(EditorPage* editor, const QString& label) {
    ASSERT_TRUE(pickFromOverflowMenu(editor->scaffold(), label));
    settleModuleEditor();
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  ModuleStoreCallsPtr calls = std::make_shared<ModuleStoreCalls>();
  std::shared_ptr<std::vector<providers::ErrorNotice>> notices =
      std::make_shared<std::vector<providers::ErrorNotice>>();
  Subscription modulesKept = fixture.container().listen(providers::mitmModulesProvider, [](const auto&...) {});

 private:
  bool _wasReduced = false;
};

TEST_F(ModuleEditorTest, ANewModuleFromTheTemplateIsCreatedOnceAndClosesThePage) {
  QPointer<EditorPage> editor = open(std::nullopt);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleText(), QStringLiteral("New module"));
  EXPECT_EQ(editor->options().language, models::Language::ini);
  EXPECT_EQ(editor->controller()->text(),
            QStringLiteral("#!name=Module\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n"));

  typeAtEnd(editor, QStringLiteral(" api.example.com"), 1);
  save(editor);
  ASSERT_TRUE(closed(editor));
  ASSERT_EQ(calls->created,
            std::vector<std::string>{
                "#!name=Module\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND% api.example.com\n"});
  EXPECT_TRUE(calls->edited.empty());
  ASSERT_TRUE(processEventsUntil([&] { return listed().size() == 1; }, 3s));
  EXPECT_TRUE(listed()[0].enabled);
  EXPECT_EQ(standingAlertOver(root.get()), nullptr) << "a module without scripts asks nothing";
  EXPECT_TRUE(notices->empty());
}

TEST_F(ModuleEditorTest, AModuleThatCameBackSwitchedOffIsSwitchedOnOnlyWhenTheUserAgrees) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  struct Case {
    const char* name;
    std::optional<QString> answer;  // none: dismissed
    bool enabled;
  };
  for (const Case& c : {Case{"turned on", QStringLiteral("Turn on"), true},
                        Case{"declined", QStringLiteral("Cancel"), false}, Case{"dismissed", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    QPointer<EditorPage> editor = open(std::nullopt);
    ASSERT_TRUE(editor);
    typeAtEnd(editor, QStringLiteral("[Script]\nfeed = type=http-response,pattern=^https://a\\.example\\.com,"
                                     "script-path=https://s.example.com/feed.js\n"));
    save(editor);
    ASSERT_TRUE(closed(editor)) << "the page closes before the question";
    EXPECT_EQ(alertQuestionOver(root.get()), t.mitmScriptRisk());
    if (c.answer) {
      answerAlertOver(root.get(), *c.answer);
    } else {
      QTest::keyClick(standingAlertOver(root.get()), Qt::Key_Escape);
      settleModuleEditor(100ms);
    }
    const std::int64_t id = calls->nextId - 1;
    ASSERT_TRUE(processEventsUntil([&] { return enabledOf(id) == c.enabled; }, 3s));
    settleModuleEditor(100ms);
    EXPECT_EQ(enabledOf(id), c.enabled) << "and it stays so";
  }
}

TEST_F(ModuleEditorTest, LeavingWithChangesSavesOnlyWhenConfirmedAndStaysWhenDismissed) {
  MitmModule module;
  module.id = 42;
  module.name = "Feed Cleaner";
  module.enabled = true;
  calls->modules->put(module);
  writeModuleFile(module, "#!name=Feed Cleaner\n[MITM]\nhostname = a.example.com\n");

  // Dismissed: the page stays with its text and nothing is saved.
  QPointer<EditorPage> editor = open(module);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->titleText(), QStringLiteral("Feed Cleaner"));
  EXPECT_EQ(editor->controller()->text(), QStringLiteral("#!name=Feed Cleaner\n[MITM]\nhostname = a.example.com\n"));
  typeAtEnd(editor, QStringLiteral(", b.example.com"), 1);
  leave(editor);
  EXPECT_EQ(alertQuestionOver(root.get()), QStringLiteral("Save the changes?"));
  QTest::keyClick(standingAlertOver(root.get()), Qt::Key_Escape);
  settleModuleEditor(100ms);
  EXPECT_TRUE(editor && editor->isVisible());

  // Cancel: it closes without saving.
  leave(editor);
  answerAlertOver(root.get(), QStringLiteral("Cancel"));
  ASSERT_TRUE(closed(editor));
  EXPECT_TRUE(calls->edited.empty());

  // Confirm: the module is saved as edited, and the save closes the page.
  editor = open(module);
  ASSERT_TRUE(editor);
  typeAtEnd(editor, QStringLiteral(", b.example.com"), 1);
  leave(editor);
  answerAlertOver(root.get(), QStringLiteral("Confirm"));
  ASSERT_TRUE(closed(editor));
  ASSERT_EQ(calls->edited.size(), 1u);
  EXPECT_EQ(calls->edited[0],
            std::make_pair(std::int64_t(42),
                           std::string("#!name=Feed Cleaner\n[MITM]\nhostname = a.example.com, b.example.com\n")));
  EXPECT_TRUE(calls->created.empty());
  EXPECT_EQ(standingAlertOver(root.get()), nullptr);
}

TEST_F(ModuleEditorTest, SavingOnLeaveWhileASaveRunsCreatesTheModuleOnce) {
  calls->hold = std::make_shared<async::Completer<void>>();
  QPointer<EditorPage> editor = open(std::nullopt);
  ASSERT_TRUE(editor);
  typeAtEnd(editor, QStringLiteral(" api.example.com"), 1);
  save(editor);
  ASSERT_EQ(calls->created.size(), 1u);
  leave(editor);
  answerAlertOver(root.get(), QStringLiteral("Confirm"));
  calls->hold->complete();
  ASSERT_TRUE(closed(editor));
  settleModuleEditor(100ms);
  EXPECT_EQ(calls->created.size(), 1u);
  EXPECT_TRUE(calls->edited.empty());
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(ModuleEditorTest, ATooLargeAttachmentIsReportedAndTheNextSaveEditsTheModuleCreated) {
  const QByteArray small("console.log(1);");
  const QByteArray large(16 * 1024 * 1024 + 1, 'x');
  QPointer<EditorPage> editor = open(std::nullopt, {{"a.js", small}, {"big.bin", large}});
  ASSERT_TRUE(editor);
  typeAtEnd(editor, QStringLiteral(" api.example.com"), 1);
  save(editor);
  ASSERT_TRUE(processEventsUntil([&] { return !notices->empty(); }, 3s));
  EXPECT_EQ((*notices)[0].message, "The file is larger than 16 MB");
  EXPECT_FALSE((*notices)[0].silence) << "shown in a dialog";
  EXPECT_TRUE(editor && editor->isVisible()) << "the editor stays";
  ASSERT_EQ(calls->created.size(), 1u);
  EXPECT_EQ(calls->attached, std::vector<std::string>{"a.js"});

  // The module is already stored: saving again edits it rather than creating another.
  typeAtEnd(editor, QStringLiteral(" b.example.com"), 1);
  save(editor);
  ASSERT_TRUE(processEventsUntil([&] { return calls->edited.size() == 1; }, 3s));
  EXPECT_EQ(calls->created.size(), 1u);
  EXPECT_EQ(calls->edited[0].first, 7001);
  EXPECT_TRUE(editor && editor->isVisible());
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(ModuleEditorTest, TheMenuShowsTheIgnoredLinesOfTheTextAsEdited) {
  QPointer<EditorPage> editor = open(std::nullopt);
  ASSERT_TRUE(editor);
  // The template ignores nothing: a message says so.
  pickFromMore(editor, QStringLiteral("Ignored lines"));
  EXPECT_EQ(alertQuestionOver(root.get()), QStringLiteral("No data"));
  answerAlertOver(root.get(), QStringLiteral("Confirm"));

  typeAtEnd(editor, QStringLiteral("[Panel]\nstatus = script-name=feed,update-interval=3600\n"));
  pickFromMore(editor, QStringLiteral("Ignored lines"));
  MitmModuleSkipsView* view = shownChildOver<MitmModuleSkipsView>(root.get());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<ListSection>(view->list()) != nullptr; }, 3s));
  settleModuleEditor();
  std::vector<QString> texts;
  for (auto* line : brisel::childrenOfType<brisel::StyledText>(view->list())) texts.push_back(line->text());
  for (auto* line : brisel::childrenOfType<EmojiText>(view->list())) texts.push_back(line->text());
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("status = script-name=feed,update-interval=3600")),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("The [Panel] section is not supported")), texts.end());
  EXPECT_TRUE(editor && editor->isVisible()) << "the editor stays under the sheet";
}

TEST_F(ModuleEditorTest, WithTheModulesActionSavesStoreTheModuleItsTextAndItsFiles) {
  const std::string dir = dataDir().toStdString();
  auto fileOf = [&](const MitmModule& module) {
    QFile file(QString::fromStdString(module.filePath(dir)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
  };
  auto openWithAction = [&](MitmAttachments attachments) {
    QPointer<EditorPage> editor =
        openModuleEditor(root->home(), fixture.container(), std::nullopt, std::move(attachments));
    EXPECT_TRUE(
        processEventsUntil([&] { return !editor || (editor->controller() && editor->editorView()->codeLoom()); }, 5s));
    settleModuleEditor();
    return editor;
  };

  // The template with a host: stored switched on under the template's name, its text in its file.
  QPointer<EditorPage> editor = openWithAction({});
  ASSERT_TRUE(editor);
  typeAtEnd(editor, QStringLiteral(" api.example.com"), 1);
  save(editor);
  ASSERT_TRUE(closed(editor));
  ASSERT_TRUE(processEventsUntil([&] { return listed().size() == 1; }, 5s));
  EXPECT_EQ(listed()[0].name, "Module");
  EXPECT_TRUE(listed()[0].enabled);
  EXPECT_EQ(fileOf(listed()[0]),
            "#!name=Module\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND% api.example.com\n");
  EXPECT_EQ(standingAlertOver(root.get()), nullptr);

  // A script of an attached file: stored switched off with the file named, then switched on.
  editor = openWithAction({{"feed.js", QByteArray("console.log(1);")}});
  ASSERT_TRUE(editor);
  typeAtEnd(
      editor,
      QStringLiteral("[Script]\nfeed = type=http-response,pattern=^https://a\\.example\\.com,script-path=feed.js\n"));
  save(editor);
  ASSERT_TRUE(closed(editor));
  EXPECT_EQ(alertQuestionOver(root.get()), l10n::currentAppLocalizations().mitmScriptRisk());
  answerAlertOver(root.get(), QStringLiteral("Turn on"));
  ASSERT_TRUE(processEventsUntil([&] { return listed().size() == 2 && listed()[0].enabled; }, 5s));
  EXPECT_EQ(listed()[0].scripts, 1);
  ASSERT_NE(listed()[0].resources.find("feed.js"), nullptr);
  EXPECT_EQ(*listed()[0].resources.find("feed.js"), models::mitmResourceFileName("feed.js", "console.log(1);"));

  // A file above 16 MiB: the module is stored, the failure shown, the editor stays.
  editor = openWithAction({{"big.bin", QByteArray(16 * 1024 * 1024 + 1, 'x')}});
  ASSERT_TRUE(editor);
  typeAtEnd(editor, QStringLiteral(" b.example.com"), 1);
  save(editor);
  ASSERT_TRUE(processEventsUntil([&] { return !notices->empty(); }, 5s));
  EXPECT_EQ(notices->back().message, "The file is larger than 16 MB");
  EXPECT_TRUE(editor && editor->isVisible());
  EXPECT_EQ(listed().size(), 3u);
}

}  // namespace
}  // namespace korvel::screens::mitm
