#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/undo_redo.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "tarn_api/tests/tarn_test_support.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace korvel::codeloom::testing {

// A view that records what the controller asked of it.
class RecordingView : public EditorView {
 public:
  void revealLine(std::int64_t line) override { revealed.push_back(line); }
  void animateScrollBy(double pixels, std::chrono::milliseconds) override { scrolled.push_back(pixels); }

  std::vector<std::int64_t> revealed;
  std::vector<double> scrolled;
};

// A controller on a manual clock with its undo history bound, as a mounted editor has it.
class EditorFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  EditorFixture() : controller(clock) { controller.setUndoController(&undo); }

  void open(const QString& text) {
    auto document = korvel::testing::runUntilComplete(CodeLoomDocument::load(text));
    controller.openDocument(*document);
  }

  // Types each character at the caret, as the platform input would.
  void type(const QString& text) {
    for (const QChar c : text) {
      const auto caret = controller.selection().extent;
      controller.insertTyped(caret, QString(c), TextSelection::collapsed(caret + 1));
    }
  }

  korvel::testing::ManualClock clock;
  UndoRedoController undo;
  CodeLoomController controller;
};

}  // namespace korvel::codeloom::testing
