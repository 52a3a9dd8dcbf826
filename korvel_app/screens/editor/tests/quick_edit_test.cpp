// Quick edit as the list and map views use it: the editor pushed over the whole window, an
// unchanged text closing at once, refused texts keeping the editor open with the reason and
// the discard question, and the parsing rules of the two variants.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <vector>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "korvel_app/screens/editor/tests/editor_page_fixture.h"

namespace korvel::screens::testing {
namespace {

using Entries = std::vector<std::pair<QString, QString>>;

class QuickEditTest : public EditorPageFixture {
 protected:
  bool alertShown() {
    for (auto* route : brisel::childrenOfType<brisel::AlertRoute>(&root))
      if (!route->isClosing()) return true;
    return false;
  }

  QPointer<EditorPage> editor;
  std::optional<korvel::testing::TaskProbe<void>> editing;
  std::function<void(EditorPage*)> shown() {
    return [this](EditorPage* page) { editor = page; };
  }
  void waitForEditor() {
    ASSERT_TRUE(waitUntil([&] { return editor && editor->controller() && editor->editorView()->codeLoom(); }));
    settle();
  }
};

TEST_F(QuickEditTest, AnUnchangedTextClosesWithoutApplying) {
  int applied = 0;
  editing.emplace(quickEditList(root.navigator().currentPage(), container, {"a", "b"},
                                [&](std::vector<QString>) { ++applied; }, "Hosts", std::nullopt, {}, shown()));
  waitForEditor();
  EXPECT_EQ(editor->controller()->text(), "a\nb");
  EXPECT_FALSE(editor->readOnly());
  EXPECT_FALSE(editor->scaffold()->options().confirmation.has_value()) << "taken on leaving, no save action";
  root.navigator().maybePop();
  ASSERT_TRUE(waitUntil([&] { return editing->done(); })) << "editor " << bool(editor) << " closed " << closed(editor);
  EXPECT_EQ(applied, 0);
  EXPECT_FALSE(alertShown());
}

TEST_F(QuickEditTest, AnEditedListIsAppliedWhenTheEditorCloses) {
  std::optional<std::vector<QString>> applied;
  editing.emplace(quickEditList(root.navigator().currentPage(), container, {"a"},
                                [&](std::vector<QString> values) { applied = values; }, "Hosts", std::nullopt, {},
                                shown()));
  waitForEditor();
  QTest::keyClick(editor->editorView()->codeLoom()->field(), Qt::Key_End);
  typeInEditor(editor, ", b\n- c");
  root.navigator().maybePop();
  ASSERT_TRUE(waitUntil([&] { return editing->done(); }));
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(*applied, (std::vector<QString>{"a", "b", "c"}));
}

TEST_F(QuickEditTest, ARefusedListShowsTheFirstThreeIssuesAndAsksToDiscard) {
  int applied = 0;
  editing.emplace(quickEditList(
      root.navigator().currentPage(), container, {}, [&](std::vector<QString>) { ++applied; }, "Hosts", 5,
      [](const QString& value) -> std::optional<QString> {
        if (value.startsWith("bad")) return "Not a host";
        return std::nullopt;
      },
      shown()));
  waitForEditor();
  typeInEditor(editor, "overlong\nbad1\nok\nbad2\nbad3");
  root.navigator().maybePop();
  EXPECT_EQ(question(), QStringLiteral("Line 1: Value must be at most 5 characters\nLine 2: Not a host\n"
                                       "Line 4: Not a host\n\nDiscard the changes?"));
  answer("Cancel");
  EXPECT_TRUE(editor) << "declining keeps the editor with the text";
  EXPECT_EQ(editor->controller()->text(), "overlong\nbad1\nok\nbad2\nbad3");

  root.navigator().maybePop();
  ASSERT_TRUE(question().has_value());
  const auto buttons = brisel::childrenOfType<brisel::TextButton>(standingAlert());
  ASSERT_FALSE(buttons.empty());
  clickCentre(buttons.back());
  ASSERT_TRUE(waitUntil([&] { return editing->done(); }));
  EXPECT_EQ(applied, 0) << "discarded";
}

TEST_F(QuickEditTest, ASaveThatCancelsItselfKeepsTheEditorWithoutAQuestion) {
  const bool closes = korvel::testing::runUntilComplete(detail::quickEditSaveHook(
      root.navigator().currentPage(), "new", "old",
      [](QString) -> QCoro::Task<> {
        throw QuickEditCancelled();
        co_return;
      },
      std::nullopt));
  EXPECT_FALSE(closes);
  settle();
  EXPECT_FALSE(alertShown());
}

TEST_F(QuickEditTest, AFormatFailureShowsTheInvalidMessageAndOthersTheirOwnText) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    QString expected;
  };
  const Case cases[] = {
      {"format", [] { throw models::FormatError("yaml: line 3"); }, "Not a valid group"},
      {"message", [] { throw common::MessageException("Name is taken"); }, "Name is taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvel::testing::TaskProbe<bool> hook(detail::quickEditSaveHook(
        root.navigator().currentPage(), "new", "old",
        [fail = c.fail](QString) -> QCoro::Task<> {
          fail();
          co_return;
        },
        QString("Not a valid group")));
    EXPECT_EQ(question(), c.expected + "\n\nDiscard the changes?");
    answer("Cancel");
    ASSERT_TRUE(waitUntil([&] { return hook.done(); }));
    EXPECT_FALSE(hook.get());
  }
}

TEST_F(QuickEditTest, MapTextsFollowTheMapRules) {
  struct Case {
    const char* name;
    QString text;
    QuickEditMapOptions options;
    std::optional<Entries> applied;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"a repeated key keeps the first value", "a: 1\nb: 2\na: 3", {}, Entries{{"a", "1"}, {"b", "2"}}, std::nullopt},
      {"white space splits key and value", "my key: v", {}, Entries{{"my", "key: v"}}, std::nullopt},
      {"an empty text is an empty map", "", {}, Entries{}, std::nullopt},
      {"a reserved key is refused", "x: 1\nHost: h", {.ignoreKeyCase = true, .reservedKeys = {"host"}}, std::nullopt,
       "Host already exists"},
      {"case counts unless ignored", "Host: h", {.ignoreKeyCase = false, .reservedKeys = {"host"}},
       Entries{{"Host", "h"}}, std::nullopt},
      {"an overlong key and a missing value", "abcdef: 1\nlonely", {}, std::nullopt,
       "Line 1: Key must be at most 5 characters\nLine 2: Value cannot be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Entries> applied;
    QuickEditSave save = detail::quickEditMapSave([&](Entries entries) { applied = entries; }, 5, 2048, c.options);
    try {
      korvel::testing::runUntilComplete(save(c.text));
      EXPECT_FALSE(c.refusal) << "accepted";
    } catch (const common::MessageException& e) {
      EXPECT_EQ(c.refusal, std::optional<std::string>(e.what()));
    }
    EXPECT_EQ(applied, c.applied);
  }
}

TEST_F(QuickEditTest, OpenedFromASheetTheEditorCoversTheWholeWindow) {
  auto* sheetHome = new QWidget;
  auto* sheet = new brisel::SheetPagesNavigator(sheetHome, root.navigator().currentPage());
  sheet->resize(300, 300);
  sheet->show();
  settle();
  const int depth = root.navigator().depth();
  editing.emplace(openQuickEdit(sheetHome, container, [](QString) -> QCoro::Task<> { co_return; }, "a: 1", "Group",
                                {}, shown()));
  ASSERT_TRUE(editor);
  EXPECT_EQ(root.navigator().depth(), depth + 1);
  EXPECT_EQ(sheet->depth(), 1) << "the sheet keeps only its own page";
  EXPECT_EQ(brisel::Navigator::of(editor), &root.navigator());
}

}  // namespace
}  // namespace korvel::screens::testing
