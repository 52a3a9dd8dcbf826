#include "codeloom/completion.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>

#include "codeloom/tests/editor_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace codeloom_completion_test {

using namespace korvel::codeloom;
using korvel::codeloom::testing::EditorFixture;
using korvel::codeloom::testing::RecordingView;
using std::chrono::milliseconds;

std::vector<QString> labelsOf(const std::optional<std::vector<CodeLoomSuggestion>>& list) {
  std::vector<QString> out;
  if (list)
    for (const auto& s : *list) out.push_back(s.label);
  return out;
}

struct WordCase {
  const char* name;
  QString line;
  qsizetype column;
  QString word;
};

class WordBeforeCaretTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordBeforeCaretTest, FindsTheWordACompletionReplaces) {
  EXPECT_EQ(wordBeforeCaret(GetParam().line, GetParam().column), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Lines, WordBeforeCaretTest,
                         ::testing::Values(WordCase{"LineStart", QStringLiteral("abc"), 0, {}},
                                           WordCase{"AfterSpace", QStringLiteral("ab "), 3, {}},
                                           WordCase{"Run", QStringLiteral("x: mix_ed"), 9, QStringLiteral("mix_ed")},
                                           WordCase{"StopsAtPunctuation", QStringLiteral("a-port"), 6, QStringLiteral("port")},
                                           WordCase{"MidWord", QStringLiteral("mode"), 2, QStringLiteral("mo")},
                                           WordCase{"DigitStart", QStringLiteral("x 9ab"), 5, {}},
                                           WordCase{"DigitsInside", QStringLiteral("ip6v"), 4, QStringLiteral("ip6v")},
                                           WordCase{"Kana", QStringLiteral("は かな"), 4, QStringLiteral("かな")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchingWordsTest, LongerWordsOnlyShorterFirstThenInStringOrder) {
  const QStringList words{QStringLiteral("abd"), QStringLiteral("ab"), QStringLiteral("abcd"), QStringLiteral("abc"),
                          QStringLiteral("xab")};
  std::vector<QString> labels;
  for (const auto& s : matchingWords(words, QStringLiteral("ab"))) labels.push_back(s.label);
  EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("abcd")}));
  EXPECT_TRUE(matchingWords(words, QString()).empty());
}

// Answers every request with the same completion and keeps the requests.
class FakeSource final : public CompletionSource {
 public:
  std::optional<CodeLoomCompletion> call(const CodeLoomCompletionRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::vector<CodeLoomCompletionRequest> requests;
  std::optional<CodeLoomCompletion> answer;
};

class CompletionTest : public EditorFixture {
 protected:
  CompletionTest() : source(std::make_shared<FakeSource>()) {
    source->answer = CodeLoomCompletion{
        QStringLiteral("mo"),
        {{QStringLiteral("mode"), QStringLiteral("rule"), std::nullopt},
         {QStringLiteral("mixed-port"), {}, CodeLoomSnippet{QStringLiteral("mixed-port: ${1:7890}$0")}}}};
  }

  void useSource() { controller.completionSource = source; }
  // Typing as the platform input delivers it: this arms completion.
  void key(const QString& text) { controller.insertKeyText(text); }
  void advance(milliseconds by) { clock.advance(by); }
  // Past the pause: the line buffer is flushed (a change too), then the completion runs.
  void pause() { advance(CodeLoomController::kBufferFlushDelay + CodeLoomController::kCompletionDelay); }

  std::shared_ptr<FakeSource> source;
};

TEST_F(CompletionTest, AsksTheSource200MillisecondsAfterTheLastChangeAndTypingPutsItOff) {
  useSource();
  open(QStringLiteral("x\n"));
  controller.setSelection(TextSelection::collapsed(2));
  key(QStringLiteral("m"));
  advance(CodeLoomController::kBufferFlushDelay);  // the flush is the last change
  advance(milliseconds(199));
  EXPECT_TRUE(source->requests.empty());
  EXPECT_FALSE(controller.suggestions.value());
  advance(milliseconds(1));
  ASSERT_EQ(source->requests.size(), 1u);
  EXPECT_EQ(labelsOf(controller.suggestions.value()),
            (std::vector<QString>{QStringLiteral("mode"), QStringLiteral("mixed-port")}));
  EXPECT_EQ(controller.selectedSuggestion.value(), 0);

  // Keys typed within the pause put the request off each time.
  controller.selectedSuggestion.setValue(1);
  key(QStringLiteral("o"));
  advance(CodeLoomController::kBufferFlushDelay);
  advance(milliseconds(150));
  key(QStringLiteral("d"));
  advance(CodeLoomController::kBufferFlushDelay);
  advance(milliseconds(199));
  EXPECT_EQ(source->requests.size(), 1u);
  advance(milliseconds(1));
  EXPECT_EQ(source->requests.size(), 2u);
  // A new list starts at its first entry again.
  EXPECT_EQ(controller.selectedSuggestion.value(), 0);
}

TEST_F(CompletionTest, TheRequestDescribesTheCaretAndTheChangedLines) {
  useSource();
  open(QStringLiteral("a: 1\n🇯🇵 b"));
  const std::int64_t versionBefore = controller.version();
  controller.setSelection(TextSelection::collapsed(controller.charCount()));
  key(QStringLiteral("c"));
  pause();
  ASSERT_EQ(source->requests.size(), 1u);
  const CodeLoomCompletionRequest& request = source->requests.back();
  EXPECT_EQ(request.line, 1);
  EXPECT_EQ(request.lineText, QStringLiteral("🇯🇵 bc"));
  // UTF-16 units: the two flags are four.
  EXPECT_EQ(request.column, 7);
  EXPECT_EQ(request.version, controller.version());
  EXPECT_TRUE(request.words.isEmpty());
  ASSERT_EQ(request.lines->length(), 2);
  EXPECT_EQ(request.lines->at(0), QStringLiteral("a: 1"));
  const auto changed = request.changesSince(versionBefore);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->line, 1);
  EXPECT_FALSE(request.changesSince(request.version));
}

TEST_F(CompletionTest, OnlyTypedWordsArmAndOnlyACollapsedFocusedCaretIsServed) {
  useSource();
  open(QStringLiteral("x "));
  controller.setSelection(TextSelection::collapsed(2));
  // A digit does not start a word.
  key(QStringLiteral("1"));
  pause();
  EXPECT_FALSE(controller.completionArmed());
  EXPECT_FALSE(controller.suggestions.value());
  key(QStringLiteral("m"));
  EXPECT_TRUE(controller.completionArmed());
  // Moving by a command disarms: the timer finds nothing to offer.
  controller.setSelection(TextSelection::collapsed(0));
  pause();
  EXPECT_TRUE(source->requests.empty());

  // With a selection there is nothing to complete, even armed: here the input method typed
  // and then selected.
  QInputMethodEvent typedThenSelected(QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Selection, 0, 2, {})});
  typedThenSelected.setCommitString(QStringLiteral("m"));
  controller.inputMethodEvent(typedThenSelected);
  ASSERT_TRUE(controller.completionArmed());
  ASSERT_EQ(controller.selection(), (TextSelection{0, 2}));
  pause();
  EXPECT_TRUE(source->requests.empty());
  EXPECT_FALSE(controller.suggestions.value());

  // A view without the focus is offered nothing.
  class UnfocusedView final : public RecordingView {
   public:
    bool editorFocused() const override { return false; }
  } view;
  controller.attachView(view, false);
  controller.setSelection(TextSelection::collapsed(controller.charCount()));
  key(QStringLiteral("m"));
  pause();
  EXPECT_FALSE(controller.suggestions.value());
  controller.detachView(view);
}

TEST_F(CompletionTest, DocumentWordsCompleteTheWordBeforeTheCaret) {
  controller.wordCompletion = true;
  open(QStringLiteral("abd ab abc 9ab 9abz\n"));
  controller.setSelection(TextSelection::collapsed(controller.charCount()));
  key(QStringLiteral("a"));
  key(QStringLiteral("b"));
  pause();
  // The words come from the library's worker.
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return controller.suggestions.value().has_value(); },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_EQ(labelsOf(controller.suggestions.value()), (std::vector<QString>{QStringLiteral("abc"), QStringLiteral("abd")}));
  controller.acceptSuggestion(1);
  EXPECT_EQ(controller.text(), QStringLiteral("abd ab abc 9ab 9abz\nabd"));
  EXPECT_FALSE(controller.suggestions.value());
  EXPECT_FALSE(controller.completionArmed());
}

TEST_F(CompletionTest, AcceptingReplacesThePrefixOrExpandsTheSnippet) {
  useSource();
  open(QStringLiteral("  mo"));
  controller.setSelection(TextSelection::collapsed(4));
  key(QStringLiteral("d"));
  source->answer->prefix = QStringLiteral("mod");
  pause();
  ASSERT_TRUE(controller.suggestions.value());
  // The highlighted one by default.
  controller.acceptSuggestion();
  EXPECT_EQ(controller.text(), QStringLiteral("  mode"));
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(6));

  key(QStringLiteral("x"));
  source->answer->prefix = QStringLiteral("modex");
  pause();
  controller.selectedSuggestion.setValue(1);
  // Typing a line break while one is highlighted accepts it instead.
  key(QStringLiteral("\n"));
  EXPECT_EQ(controller.text(), QStringLiteral("  mixed-port: 7890"));
  EXPECT_EQ(controller.textRange(controller.selection().start(), controller.selection().end()), QStringLiteral("7890"));
  EXPECT_TRUE(controller.snippetStops());

  // A prefix longer than the line reaches back only to the line start.
  open(QStringLiteral("a\nmo"));
  controller.setSelection(TextSelection::collapsed(4));
  key(QStringLiteral("d"));
  source->answer->prefix = QStringLiteral("xxxxxxxxxx");
  pause();
  controller.acceptSuggestion(0);
  EXPECT_EQ(controller.text(), QStringLiteral("a\nmode"));
  // Nothing shown, nothing accepted.
  controller.acceptSuggestion(0);
  EXPECT_EQ(controller.text(), QStringLiteral("a\nmode"));
}

TEST_F(CompletionTest, MovesEditsAndKeysCloseTheList) {
  useSource();
  open(QStringLiteral("ab"));
  auto showList = [&] {
    controller.setSelection(TextSelection::collapsed(controller.charCount()));
    key(QStringLiteral("m"));
    pause();
    ASSERT_TRUE(controller.suggestions.value());
  };
  showList();
  controller.moveLeft();
  EXPECT_FALSE(controller.suggestions.value());
  showList();
  controller.moveLineStart();
  EXPECT_FALSE(controller.suggestions.value());
  showList();
  EXPECT_TRUE(controller.handleKey(Qt::Key_Backspace, false, false, false));
  EXPECT_FALSE(controller.suggestions.value());
  showList();
  // Tab while the list shows neither indents nor walks.
  const QString before = controller.text();
  EXPECT_TRUE(controller.handleKey(Qt::Key_Tab, false, false, false));
  EXPECT_EQ(controller.text(), before);
  EXPECT_TRUE(controller.handleKey(Qt::Key_Escape, false, false, false));
  EXPECT_FALSE(controller.suggestions.value());
  EXPECT_FALSE(controller.selectedSuggestion.value());
  showList();
  controller.replaceRange(0, 0, QStringLiteral("#"));
  EXPECT_FALSE(controller.suggestions.value());
  EXPECT_FALSE(controller.completionArmed());
  showList();
  undo.undo();
  EXPECT_FALSE(controller.suggestions.value());
  showList();
  open(QStringLiteral("new"));
  EXPECT_FALSE(controller.suggestions.value());
  EXPECT_FALSE(controller.completionArmed());
}

}  // namespace codeloom_completion_test
