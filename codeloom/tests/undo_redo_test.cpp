#include "codeloom/undo_redo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace codeloom_undo_test {

using namespace korvel::codeloom;
using namespace std::chrono_literals;
using TimePoint = EditOperation::TimePoint;

const TimePoint kT0{std::chrono::seconds(100)};

std::unique_ptr<EditOperation> typed(std::int64_t offset, const QString& text, TimePoint at) {
  const auto n = text.size();
  return std::make_unique<InsertOperation>(offset, text, n, TextSelection::collapsed(offset),
                                           TextSelection::collapsed(offset + n), at);
}

std::unique_ptr<EditOperation> erased(std::int64_t offset, const QString& text, TimePoint at) {
  return std::make_unique<DeleteOperation>(offset, text, text.size(), TextSelection::collapsed(offset + text.size()),
                                           TextSelection::collapsed(offset), at);
}

// Applies operations to a plain string, as the editor would.
struct StringEditor {
  QString text;
  std::vector<QString> applied;

  void apply(const EditOperation& op) {
    if (const auto* c = dynamic_cast<const CompoundOperation*>(&op)) {
      for (const auto& part : c->operations) apply(*part);
    } else if (const auto* i = dynamic_cast<const InsertOperation*>(&op)) {
      text.insert(i->offset, i->text);
    } else if (const auto* d = dynamic_cast<const DeleteOperation*>(&op)) {
      text.remove(d->offset, d->length);
    } else if (const auto* r = dynamic_cast<const ReplaceOperation*>(&op)) {
      text.replace(r->offset, r->deletedLength, r->insertedText);
    }
  }
};

class UndoRedoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    history.attach(&editor, [this](const EditOperation& op) { editor.apply(op); }, [] {});
  }

  // Records an edit as the controller does: applied, then pushed.
  void record(std::unique_ptr<EditOperation> op) {
    editor.apply(*op);
    history.push(std::move(op));
  }

  StringEditor editor;
  UndoRedoController history;
};

TEST_F(UndoRedoTest, TypingMergesWithin500msAndSplitsAfter) {
  struct Case {
    std::chrono::milliseconds gap;
    std::size_t steps;
  };
  for (const Case c : {Case{0ms, 1}, Case{499ms, 1}, Case{500ms, 1}, Case{501ms, 2}}) {
    UndoRedoController h;
    h.push(typed(0, "a", kT0));
    h.push(typed(1, "b", kT0 + c.gap));
    EXPECT_EQ(h.undoCount(), c.steps) << c.gap.count() << " ms apart";
  }
}

TEST_F(UndoRedoTest, WordAndBlanksAndLineBreaksAreSeparateSteps) {
  record(typed(0, "h", kT0));
  record(typed(1, "i", kT0 + 100ms));
  record(typed(2, " ", kT0 + 200ms));
  record(typed(3, " ", kT0 + 250ms));
  record(typed(4, "\n", kT0 + 300ms));
  record(typed(5, "x", kT0 + 350ms));
  EXPECT_EQ(editor.text, "hi  \nx");
  ASSERT_EQ(history.undoCount(), 4u);
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(editor.text, "hi  \n");
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(editor.text, "hi  ");
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(editor.text, "hi");
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(editor.text, "");
  EXPECT_FALSE(history.undo());
}

TEST_F(UndoRedoTest, BackspacesAndForwardDeletesMergeIntoOneStep) {
  editor.text = "hello world";
  for (int i = 0; i < 5; ++i) record(erased(10 - i, editor.text.mid(10 - i, 1), kT0 + i * 100ms));
  EXPECT_EQ(editor.text, "hello ");
  for (int i = 0; i < 3; ++i) record(erased(0, editor.text.mid(0, 1), kT0 + 600ms + i * 100ms));
  EXPECT_EQ(editor.text, "lo ");
  ASSERT_EQ(history.undoCount(), 2u);
  history.undo();
  EXPECT_EQ(editor.text, "hello ");
  history.undo();
  EXPECT_EQ(editor.text, "hello world");
}

TEST_F(UndoRedoTest, TheOldestEntryGoesAfter1000AndANewEditClearsRedo) {
  for (int i = 0; i < 1001; ++i) record(typed(i, i % 2 ? "a" : " ", kT0 + i * 1s));
  EXPECT_EQ(history.undoCount(), UndoRedoController::kMaxEntries);
  while (history.canUndo()) history.undo();
  // The first edit could not be undone.
  EXPECT_EQ(editor.text, " ");
  history.redo();
  EXPECT_TRUE(history.canRedo());
  record(typed(0, "z", kT0 + 2000s));
  EXPECT_FALSE(history.canRedo());
}

TEST_F(UndoRedoTest, AFailingUndoOrRedoKeepsItsStep) {
  record(typed(0, "abc", kT0));
  bool fail = true;
  history.attach(
      &editor,
      [&](const EditOperation& op) {
        if (fail) throw std::runtime_error("the rope refused");
        editor.apply(op);
      },
      [] {});
  EXPECT_THROW(history.undo(), std::runtime_error);
  EXPECT_FALSE(history.applying());
  EXPECT_EQ(history.undoCount(), 1u);
  EXPECT_EQ(history.redoCount(), 0u);
  fail = false;
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(editor.text, "");
  fail = true;
  EXPECT_THROW(history.redo(), std::runtime_error);
  EXPECT_EQ(history.redoCount(), 1u);
  fail = false;
  ASSERT_TRUE(history.redo());
  EXPECT_EQ(editor.text, "abc");
}

TEST_F(UndoRedoTest, AGroupIsOneStepEvenWhenTheLimitDropsEntries) {
  for (int i = 0; i < 999; ++i) record(typed(i, i % 2 ? "a" : " ", kT0 + i * 1s));
  CompoundOperationHandle group = history.beginGroup();
  record(typed(999, "x", kT0 + 2000s));
  record(typed(1000, "y", kT0 + 2000s));  // no merge inside a group's first push
  record(typed(1001, "z", kT0 + 3000s));
  group.close();
  EXPECT_FALSE(group.active());
  EXPECT_EQ(history.undoCount(), 999u);  // one dropped by the limit, the group folded into one
  history.undo();
  EXPECT_FALSE(editor.text.endsWith(QLatin1String("xyz")));
  EXPECT_EQ(editor.text.size(), 999);
}

TEST_F(UndoRedoTest, WithoutAnEditorNothingIsUndone) {
  record(typed(0, "a", kT0));
  history.detach(&editor);
  EXPECT_FALSE(history.undo());
  EXPECT_TRUE(history.canUndo());
}

}  // namespace codeloom_undo_test
