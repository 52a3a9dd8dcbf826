#include "korvel_app/screens/editor/completion_popup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/tests/widget_test_support.h"
#include "codeloom/document.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/screens/editor/completion_matcher.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace screens_completion_popup_test {

using namespace korvel::codeloom;
using korvel::screens::EditorCompletionPopup;
using brisel::test::settle;

// Configuration keys, ranked against the word before the caret.
class KeySource final : public CompletionSource {
 public:
  std::optional<CodeLoomCompletion> call(const CodeLoomCompletionRequest& request) override {
    const QString typed = wordBeforeCaret(request.lineText, request.column);
    return korvel::screens::complete(typed, {{QStringLiteral("mode"), QStringLiteral("rule"), std::nullopt},
                                             {QStringLiteral("mixed-port"), QStringLiteral("port"), std::nullopt},
                                             {QStringLiteral("external-controller"), {}, std::nullopt}});
  }
};

// Records the keys the editor let through.
class KeySink : public QWidget {
 public:
  std::vector<int> escaped;

 protected:
  void keyPressEvent(QKeyEvent* event) override { escaped.push_back(event->key()); }
};

class CompletionPopupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { korvel::tarn::testing::initTarnLib(); }

  void mount(const QString& text) {
    auto document = korvel::testing::runUntilComplete(CodeLoomDocument::load(text));
    controller.openDocument(*document);
    controller.completionSource = std::make_shared<KeySource>();
    CodeLoomOptions options;
    options.controller = &controller;
    options.findController = &find;
    options.undoController = &undo;
    options.scrollController = &vertical;
    options.textStyle.fontSize = 13;
    options.suggestionBuilder = [this](QWidget* layer, const CodeLoomSuggestionDetails& details, QWidget* current) {
      return EditorCompletionPopup::place(layer, details, current, style, QMarginsF(0, 6, 0, 0));
    };
    style.fontSize = 13;
    new QVBoxLayout(&window);
    view = new CodeLoom(options, &window);
    window.layout()->addWidget(view);
    brisel::test::showOffscreen(window);
    view->field()->setFocus(Qt::OtherFocusReason);
    settle();
  }

  // Types at the end of the text and waits out the pause.
  void typeAtEnd(const QString& text) {
    controller.setSelection(TextSelection::collapsed(controller.charCount()));
    QTest::keyClicks(view->field(), text);
    advance(std::chrono::milliseconds(320));
  }

  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view->field(), k, modifiers);
    korvel::async::drainMicrotasks();
    settle();
  }

  void advance(std::chrono::milliseconds by) {
    for (auto left = by; left.count() > 0; left -= std::chrono::milliseconds(16)) {
      frames.clock.advance(std::min(left, std::chrono::milliseconds(16)));
      settle();
    }
  }

  EditorCompletionPopup* popup() const { return dynamic_cast<EditorCompletionPopup*>(view->suggestionLayer()); }

  brisel::test::ManualFrames frames;
  UndoRedoController undo;
  CodeLoomController controller{frames.clock};
  FindController find{controller, frames.clock};
  ScrollController vertical;
  TextStyle style;
  KeySink window;
  CodeLoom* view = nullptr;
};

TEST_F(CompletionPopupTest, ArrowsMoveTheHighlightWithWrapAndEnterAccepts) {
  mount(QStringLiteral("dns:\n"));
  typeAtEnd(QStringLiteral("mo"));
  ASSERT_TRUE(popup());
  EXPECT_TRUE(popup()->isVisible());
  ASSERT_EQ(popup()->details().suggestions.size(), 2u);
  EXPECT_EQ(popup()->details().selectedIndex, 0);
  // Below the caret, on top of the text.
  EXPECT_GT(popup()->geometry().top(), popup()->details().caretRect.bottom());
  key(Qt::Key_Down);
  EXPECT_EQ(popup()->details().selectedIndex, 1);
  key(Qt::Key_Down);
  EXPECT_EQ(popup()->details().selectedIndex, 0);
  key(Qt::Key_Up);
  EXPECT_EQ(popup()->details().selectedIndex, 1);
  // Without a highlight, Up goes to the last and Down then wraps to the first.
  controller.selectedSuggestion.setValue(std::nullopt);
  key(Qt::Key_Up);
  EXPECT_EQ(controller.selectedSuggestion.value(), 1);
  key(Qt::Key_Down);
  EXPECT_EQ(controller.selectedSuggestion.value(), 0);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(controller.text(), QStringLiteral("dns:\nmixed-port"));
  EXPECT_FALSE(view->suggestionLayer());
  // The arrows are the caret's again.
  key(Qt::Key_Left);
  EXPECT_EQ(controller.selection(), TextSelection::collapsed(controller.charCount() - 1));
}

TEST_F(CompletionPopupTest, TabAcceptsAndEscapeDismissesThenTravelsOn) {
  mount(QString());
  typeAtEnd(QStringLiteral("ext"));
  ASSERT_TRUE(popup());
  key(Qt::Key_Tab);
  EXPECT_EQ(controller.text(), QStringLiteral("external-controller"));
  EXPECT_FALSE(view->suggestionLayer());

  typeAtEnd(QStringLiteral(" mo"));
  ASSERT_TRUE(popup());
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->suggestionLayer());
  EXPECT_EQ(controller.text(), QStringLiteral("external-controller mo"));
  EXPECT_TRUE(window.escaped.empty());
  // Nothing left to close.
  key(Qt::Key_Escape);
  EXPECT_EQ(window.escaped, (std::vector<int>{Qt::Key_Escape}));
}

TEST_F(CompletionPopupTest, ClickingARowAcceptsItAndLeavesTheFocusInTheText) {
  mount(QString());
  typeAtEnd(QStringLiteral("mo"));
  ASSERT_TRUE(popup());
  QWidget* rows = popup()->rowsWidget();
  QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, popup()->rowRect(1).center().toPoint());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(controller.text(), QStringLiteral("mixed-port"));
  EXPECT_FALSE(view->suggestionLayer());
  EXPECT_EQ(QApplication::focusWidget(), view->field());
}

TEST_F(CompletionPopupTest, FocusLossAndCaretMovesCloseThePopup) {
  mount(QString());
  typeAtEnd(QStringLiteral("mo"));
  ASSERT_TRUE(popup());
  key(Qt::Key_Home);
  EXPECT_FALSE(view->suggestionLayer());
  typeAtEnd(QStringLiteral("d"));
  ASSERT_TRUE(popup());
  view->field()->clearFocus();
  EXPECT_FALSE(controller.suggestions.value());
  EXPECT_FALSE(view->suggestionLayer());
}

// The popup on its own.

CodeLoomSuggestionDetails detailsOf(std::vector<CodeLoomSuggestion> suggestions, std::optional<int> selected = 0) {
  return {std::move(suggestions), selected, {}, QRectF(10, 10, 0, 16)};
}

TEST(CompletionPopupSizeTest, WidthClampsToTheRoomAndRowsFollowTheFontSize) {
  TextStyle sized;
  sized.fontSize = 14;
  EditorCompletionPopup one(detailsOf({{QStringLiteral("ab"), {}, std::nullopt}}), sized);
  EXPECT_EQ(one.sizeFor({400, 400}).width(), 160);
  EXPECT_EQ(one.sizeFor({120, 400}).width(), 120);
  // Rows of F × 2 + 4 and the list's margins of 6.
  EXPECT_EQ(one.rowHeight(), 32);
  EXPECT_EQ(one.sizeFor({400, 400}).height(), 32 + 12);
  sized.fontSize = 20;
  one.setTextStyle(sized);
  EXPECT_EQ(one.rowHeight(), 44);
  EXPECT_DOUBLE_EQ(one.detailFontSize(), 17);

  EditorCompletionPopup unsized(detailsOf({{QStringLiteral("ab"), {}, std::nullopt}}), TextStyle{});
  EXPECT_EQ(unsized.rowHeight(), 32);
  EXPECT_DOUBLE_EQ(unsized.detailFontSize(), 0.85 * 14);

  // A long label and detail: the natural width, up to the room.
  const CodeLoomSuggestion wide{QString(40, QLatin1Char('w')), QString(30, QLatin1Char('d')), std::nullopt};
  EditorCompletionPopup both(detailsOf({wide}), TextStyle{});
  const double natural = both.naturalWidth();
  EXPECT_GT(natural, 300);
  EXPECT_EQ(both.sizeFor({1000, 400}).width(), natural);
  EXPECT_EQ(both.sizeFor({300, 400}).width(), 300);
}

TEST(CompletionPopupSizeTest, ADetailShowsOnlyWithMoreThan16PixelsToSpare) {
  EditorCompletionPopup popup(detailsOf({}), TextStyle{});
  const CodeLoomSuggestion suggestion{QStringLiteral("mixed-port"), QStringLiteral("port"), std::nullopt};
  const double label = popup.labelWidth(suggestion.label);
  EXPECT_FALSE(popup.showsDetail(suggestion, label + 16));
  EXPECT_TRUE(popup.showsDetail(suggestion, label + 17));
  EXPECT_FALSE(popup.showsDetail({suggestion.label, {}, std::nullopt}, label + 100));
  EXPECT_EQ(EditorCompletionPopup::labelArea(160), 124);
  EXPECT_EQ(EditorCompletionPopup::labelArea(20), 0);
}

TEST(CompletionPopupRevealTest, TheHighlightedRowScrollsIntoViewByJustEnough) {
  brisel::test::ManualFrames frames;
  std::vector<CodeLoomSuggestion> many;
  for (int i = 0; i < 30; ++i) many.push_back({QStringLiteral("key-%1").arg(i), {}, std::nullopt});
  QWidget layer;
  layer.resize(500, 230);
  brisel::test::showOffscreen(layer, {500, 230});
  // The caret near the top: 200 of room below it.
  auto* popup = static_cast<EditorCompletionPopup*>(
      EditorCompletionPopup::place(&layer, detailsOf(many), nullptr, TextStyle{}, QMarginsF()));
  popup->show();
  settle();
  const double viewport = popup->rowsWidget()->height();
  ASSERT_LT(viewport, 30 * 32);
  EXPECT_EQ(popup->scrollOffset(), 0);
  // Row 10 lies below the last visible row.
  EditorCompletionPopup::place(&layer, detailsOf(many, 10), popup, TextStyle{}, QMarginsF());
  settle();
  EXPECT_DOUBLE_EQ(popup->scrollOffset(), 10 * 32 + 32 + 12 - viewport);
  EXPECT_DOUBLE_EQ(popup->rowRect(10).bottom(), viewport - 6);
  // Row 2 above the first visible one: to its top.
  EditorCompletionPopup::place(&layer, detailsOf(many, 2), popup, TextStyle{}, QMarginsF());
  settle();
  EXPECT_DOUBLE_EQ(popup->scrollOffset(), 2 * 32);
  // The last row: clamped to the end of the list.
  EditorCompletionPopup::place(&layer, detailsOf(many, 29), popup, TextStyle{}, QMarginsF());
  settle();
  EXPECT_DOUBLE_EQ(popup->scrollOffset(), 30 * 32 + 12 - viewport);
}

TEST(CompletionPopupRevealTest, APopupOpeningOnAHighlightBelowTheViewShowsIt) {
  brisel::test::ManualFrames frames;
  std::vector<CodeLoomSuggestion> many;
  for (int i = 0; i < 30; ++i) many.push_back({QStringLiteral("key-%1").arg(i), {}, std::nullopt});
  QWidget layer;
  brisel::test::showOffscreen(layer, {500, 230});
  auto* popup = static_cast<EditorCompletionPopup*>(
      EditorCompletionPopup::place(&layer, detailsOf(many, 20), nullptr, TextStyle{}, QMarginsF()));
  popup->show();
  settle();
  const double viewport = popup->rowsWidget()->height();
  ASSERT_LT(viewport, 20 * 32);
  EXPECT_DOUBLE_EQ(popup->scrollOffset(), 20 * 32 + 32 + 12 - viewport);
  EXPECT_GE(popup->rowRect(20).top(), 0);
  EXPECT_LE(popup->rowRect(20).bottom(), viewport);
}

}  // namespace screens_completion_popup_test
