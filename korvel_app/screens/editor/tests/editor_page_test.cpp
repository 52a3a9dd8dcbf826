// The editor page as its openers and the user use it: handlers deciding read-only and the save
// action, the dirty title, saving and leaving with changes, documents held until the route
// has arrived, loads racing each other, and the opener's change applied once.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/text/text_field.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/editor/tests/editor_page_fixture.h"
#include "platform/async/completer.h"

namespace korvel::screens::testing {
namespace {

using Document = EditorPage::Document;

QCoro::Task<Document> documentFrom(QString text) {
  std::unique_ptr<codeloom::CodeLoomDocument> document = co_await codeloom::CodeLoomDocument::load(std::move(text));
  co_return Document(std::move(document));
}

QCoro::Task<Document> awaitDocument(std::shared_ptr<async::Completer<Document>> completer) {
  co_return co_await completer->future();
}

// Catches what the guarded runner and the failure reports show, for the test's life.
struct ShownErrors {
  ShownErrors() {
    providers::globalState().setErrorPresenter([this](const providers::ErrorNotice& notice) { notices.push_back(notice); });
  }
  ~ShownErrors() { providers::globalState().setErrorPresenter({}); }
  std::vector<providers::ErrorNotice> notices;
};

class EditorPageTest : public EditorPageFixture {};

TEST_F(EditorPageTest, TheHandlersDecideReadOnlyAndTheSaveAction) {
  struct Case {
    const char* name;
    bool withSave;
    std::optional<bool> readOnly;
    bool expectReadOnly;
  };
  const Case cases[] = {
      {"viewer", false, std::nullopt, true},
      {"editor", true, std::nullopt, false},
      {"quick edit", false, false, false},
      {"locked editor", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorPage::Options options{.title = "config.yaml", .content = QStringLiteral("mode: rule\n"), .readOnly = c.readOnly};
    if (c.withSave) options.onSave = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<> { co_return; };
    QPointer<EditorPage> page = open(std::move(options));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->readOnly(), c.expectReadOnly);
    EXPECT_EQ(page->scaffold()->options().confirmation.has_value(), c.withSave);
    EXPECT_EQ(page->controller()->readOnly, c.expectReadOnly);
    // Replace mode only where the text may change, even when asked with the keys.
    page->setFocus();
    command(Qt::Key_F, true);
    ASSERT_TRUE(page->editorView()->findController()->active());
    EXPECT_EQ(page->editorView()->findController()->replaceMode(), !c.expectReadOnly);
    root.navigator().pop();
    waitUntil([&] { return closed(page); });
  }
}

TEST_F(EditorPageTest, WithNothingToLoadThereIsNoDocumentNorSearchNorSave) {
  int saves = 0;
  QPointer<EditorPage> page = push({.title = "empty", .onSave = [&](QWidget*, QString, EditorContentPtr) -> QCoro::Task<> {
                                      ++saves;
                                      co_return;
                                    }});
  ASSERT_TRUE(waitUntil([&] { return page->routeArrived(); }));
  settle();
  EXPECT_EQ(page->document(), nullptr);
  EXPECT_EQ(page->controller(), nullptr);
  EXPECT_EQ(page->scaffold()->options().actions.at(0).onPressed, nullptr);
  page->setFocus();
  command(Qt::Key_S);
  EXPECT_EQ(saves, 0);
  root.navigator().pop();
  EXPECT_TRUE(waitUntil([&] { return closed(page); }));
}

TEST_F(EditorPageTest, TheTitleAloneMakesThePageDirtyUntilItIsTypedBack) {
  QPointer<EditorPage> page = open({.title = "rules",
                                    .content = QStringLiteral("a\n"),
                                    .titleEditable = true,
                                    .onSave = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<> { co_return; }});
  auto saveEnabled = [&] { return page->scaffold()->options().confirmation->onPressed != nullptr; };
  EXPECT_FALSE(page->barState().isDirty);
  EXPECT_FALSE(saveEnabled());

  QWidget* title = page->titleField()->input();
  title->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(title, Qt::Key_End);
  QTest::keyClicks(title, "-2");
  settle();
  EXPECT_TRUE(page->barState().isDirty);
  EXPECT_TRUE(saveEnabled());

  QTest::keyClick(title, Qt::Key_Backspace);
  QTest::keyClick(title, Qt::Key_Backspace);
  settle();
  EXPECT_FALSE(page->barState().isDirty);
  EXPECT_FALSE(saveEnabled());
}

TEST_F(EditorPageTest, SavingHandsTheTitleAndTextAndRefusesASecondSaveWhileTheFirstRuns) {
  auto pending = std::make_shared<async::Completer<void>>();
  int saves = 0;
  QString savedTitle;
  EditorContentPtr savedContent;
  QPointer<EditorPage> page = open({.title = "profile",
                                    .content = QStringLiteral("mode: rule\n"),
                                    .onSave = [&](QWidget*, QString title, EditorContentPtr content) -> QCoro::Task<> {
                                      ++saves;
                                      savedTitle = title;
                                      savedContent = content;
                                      co_await pending->future();
                                    }});
  command(Qt::Key_S);
  EXPECT_EQ(saves, 0) << "nothing to save yet";

  typeInEditor(page, "x");
  EXPECT_TRUE(page->barState().isDirty);
  EXPECT_TRUE(page->barState().canUndo);
  command(Qt::Key_S);
  ASSERT_EQ(saves, 1);
  EXPECT_EQ(savedTitle, "profile");
  EXPECT_EQ(korvel::testing::runUntilComplete(savedContent->readText()), "xmode: rule\n");
  EXPECT_EQ(korvel::testing::runUntilComplete(savedContent->readBytes()), QByteArray("xmode: rule\n"));
  EXPECT_TRUE(page->isSaving());
  EXPECT_EQ(page->scaffold()->options().confirmation->onPressed, nullptr);

  command(Qt::Key_S);
  EXPECT_EQ(saves, 1);

  pending->complete();
  ASSERT_TRUE(waitUntil([&] { return !page->isSaving(); }));
  EXPECT_NE(page->scaffold()->options().confirmation->onPressed, nullptr) << "still dirty: the opener clears that";
}

TEST_F(EditorPageTest, LeavingAsksTheLeaveHandlerOnlyWithChanges) {
  std::vector<QString> asked;
  bool allow = false;
  QPointer<EditorPage> page = open({.title = "group",
                                    .content = QStringLiteral("name: a\n"),
                                    .onPop = [&](QWidget*, QString, EditorContentPtr content) -> QCoro::Task<bool> {
                                      asked.push_back(co_await content->readText());
                                      co_return allow;
                                    },
                                    .readOnly = false});
  typeInEditor(page, "#");
  root.navigator().maybePop();
  settle();
  ASSERT_EQ(asked, std::vector<QString>{"#name: a\n"});
  EXPECT_TRUE(page) << "the handler said no";

  allow = true;
  root.navigator().maybePop();
  ASSERT_TRUE(waitUntil([&] { return closed(page); }));
  EXPECT_EQ(asked.size(), 2u);

  // Unchanged: it closes without asking.
  asked.clear();
  page = open({.title = "group",
               .content = QStringLiteral("name: a\n"),
               .onPop = [&](QWidget*, QString, EditorContentPtr) -> QCoro::Task<bool> {
                 asked.push_back("asked");
                 co_return false;
               },
               .readOnly = false});
  root.navigator().maybePop();
  ASSERT_TRUE(waitUntil([&] { return closed(page); }));
  EXPECT_TRUE(asked.empty());
}

TEST_F(EditorPageTest, ALeaveHandlerThatFailsKeepsThePageAndSaysWhy) {
  ShownErrors errors;
  QPointer<EditorPage> page = open({.title = "group",
                                    .content = QStringLiteral("a\n"),
                                    .onPop = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<bool> {
                                      throw std::runtime_error("disk full");
                                      co_return true;
                                    },
                                    .readOnly = false});
  typeInEditor(page, "b");
  root.navigator().maybePop();
  settle();
  EXPECT_TRUE(page);
  ASSERT_EQ(errors.notices.size(), 1u);
  EXPECT_EQ(errors.notices[0].message, "disk full");
}

class EditorPageArrivalTest : public EditorPageFixture {
 protected:
  EditorPageArrivalTest() : EditorPageFixture() {}
  void SetUp() override {
    EditorPageFixture::SetUp();
    brisel::FrameClock::instance().setReducedMotion(false);
  }
};

TEST_F(EditorPageArrivalTest, ADocumentLoadedDuringTheEntranceWaitsUntilTheRouteHasArrived) {
  QPointer<EditorPage> page = push({.title = "held", .content = QStringLiteral("key: value\n")});
  root.navigator().holdTransitionAt(0.5);
  ASSERT_TRUE(waitUntil([&] { return page->pendingDocument() != nullptr; }));
  settle();
  EXPECT_FALSE(page->routeArrived());
  EXPECT_EQ(page->document(), nullptr);
  EXPECT_EQ(page->controller(), nullptr) << "the editor is built after the transition";

  root.navigator().finishTransition();
  ASSERT_TRUE(waitUntil([&] { return page->controller() != nullptr; }));
  EXPECT_TRUE(page->routeArrived());
  EXPECT_EQ(page->pendingDocument(), nullptr);
  EXPECT_EQ(page->controller()->text(), "key: value\n");
}

TEST_F(EditorPageTest, OfTwoLoadsTheOneStartedLastWinsAndTheOtherIsReleased) {
  QPointer<EditorPage> page = open({.title = "race", .content = QStringLiteral("first shown\n")});
  const Document initial = page->document();

  auto slow = std::make_shared<async::Completer<Document>>();
  korvel::testing::TaskProbe<void> older(page->loadDocument([slow] { return awaitDocument(slow); }));
  korvel::testing::runUntilComplete(page->loadDocument([] { return documentFrom("newer\n"); }));
  ASSERT_TRUE(waitUntil([&] { return page->controller()->text() == "newer\n"; }));
  const Document newer = page->document();
  EXPECT_TRUE(initial->rope().isDisposed()) << "the replaced document is released";

  const Document late = korvel::testing::runUntilComplete(documentFrom("older\n"));
  slow->complete(late);
  ASSERT_TRUE(waitUntil([&] { return older.done(); }));
  settle();
  EXPECT_TRUE(late->rope().isDisposed());
  EXPECT_EQ(page->document(), newer);
  EXPECT_FALSE(newer->rope().isDisposed());
  EXPECT_EQ(page->controller()->text(), "newer\n");
  EXPECT_EQ(page->controller()->selection().extent, 0);
  EXPECT_FALSE(page->undoController().canUndo());
}

TEST_F(EditorPageTest, ALoaderThatYieldsNothingOrFailsClosesThePage) {
  ShownErrors errors;
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"nothing", false}, Case{"failure", true}}) {
    SCOPED_TRACE(c.name);
    errors.notices.clear();
    QPointer<EditorPage> page = push({.title = "gone", .loader = [fails = c.fails]() -> QCoro::Task<Document> {
                                        if (fails) throw std::runtime_error("no such profile");
                                        co_return Document();
                                      }});
    ASSERT_TRUE(waitUntil([&] { return closed(page); }));
    if (c.fails) {
      ASSERT_EQ(errors.notices.size(), 1u);
      EXPECT_FALSE(errors.notices[0].silence) << "shown as a dialog";
      EXPECT_EQ(errors.notices[0].message, "no such profile");
    } else {
      EXPECT_TRUE(errors.notices.empty());
    }
  }
}

TEST_F(EditorPageTest, TheOpenersChangeIsOneUndoableStepAndAFailingOneKeepsTheDocument) {
  QPointer<EditorPage> page = open({.title = "module",
                                    .content = QStringLiteral("[General]\n"),
                                    .edit = [](const QString& text) { return text + "added = 1\n"; },
                                    .onSave = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<> { co_return; }});
  ASSERT_TRUE(waitUntil([&] { return page->controller()->text() == "[General]\nadded = 1\n"; }));
  EXPECT_EQ(page->undoController().undoCount(), 1u);
  EXPECT_TRUE(page->barState().isDirty);
  page->undoController().undo();
  EXPECT_EQ(page->controller()->text(), "[General]\n");

  // The same text changes nothing.
  korvel::testing::runUntilComplete(page->applyEdit(page->controller(), [](const QString& text) { return text; }));
  EXPECT_EQ(page->undoController().undoCount(), 0u);

  ShownErrors errors;
  korvel::testing::runUntilComplete(page->applyEdit(page->controller(), [](const QString&) -> QString {
    throw std::runtime_error("bad module");
  }));
  EXPECT_EQ(page->controller()->text(), "[General]\n");
  ASSERT_EQ(errors.notices.size(), 1u);
  EXPECT_EQ(errors.notices[0].message, "bad module");
  EXPECT_TRUE(page) << "the page stays";
}

TEST_F(EditorPageTest, FontSizeAndWordWrapAreStoredForEveryEditor) {
  QPointer<EditorPage> page = open({.title = "sizes", .content = QStringLiteral("a\n")});
  auto entry = [&](const QString& label) {
    for (const brisel::PopupMenuItem& item : page->scaffold()->options().menuItems)
      if (item.label == label) return item;
    ADD_FAILURE() << "no entry " << label.toStdString();
    return brisel::PopupMenuItem{};
  };
  brisel::PopupMenuItem size = entry("Size");
  ASSERT_EQ(size.children.size(), 3u);
  EXPECT_EQ(size.children[0].checked, true);
  size.children[2].onTap();
  EXPECT_EQ(container.read(providers::appSettingProvider).editorFontSize, models::EditorFontSize::extraLarge);
  settle();
  EXPECT_EQ(entry("Size").children[2].checked, true);

  EXPECT_EQ(entry("Word wrap").checked, false);
  entry("Word wrap").onTap();
  settle();
  EXPECT_TRUE(container.read(providers::appSettingProvider).editorLineWrap);
  EXPECT_EQ(entry("Word wrap").checked, true);
  EXPECT_EQ(entry("Undo").onTap, nullptr);
}

TEST_F(EditorPageTest, TheOpenersMenuEntriesFollowTheEditorsOwnAndReadTheTextAsEdited) {
  auto tapped = std::make_shared<std::vector<std::pair<QWidget*, EditorContentPtr>>>();
  QPointer<EditorPage> page = open({.title = "module",
                                    .content = QStringLiteral("[MITM]\n"),
                                    .onSave = [](QWidget*, QString, EditorContentPtr) -> QCoro::Task<> { co_return; },
                                    .menuActions = {{.label = "Ignored lines",
                                                     .onTap = [tapped](QWidget* context, EditorContentPtr content) {
                                                       tapped->emplace_back(context, std::move(content));
                                                     }}}});
  std::vector<QString> labels;
  for (const brisel::PopupMenuItem& item : page->scaffold()->options().menuItems) labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<QString>{"Undo", "Redo", "Size", "Word wrap", "Ignored lines"}));

  typeInEditor(page, "#");
  ASSERT_TRUE(pickFromOverflowMenu(page->scaffold(), "Ignored lines"));
  ASSERT_TRUE(waitUntil([&] { return !tapped->empty(); }));
  EXPECT_EQ(tapped->front().first, page.data());
  EXPECT_EQ(korvel::testing::runUntilComplete(tapped->front().second->readText()), "#[MITM]\n");
}

}  // namespace
}  // namespace korvel::screens::testing
