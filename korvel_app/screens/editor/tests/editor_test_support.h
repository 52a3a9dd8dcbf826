#pragma once

// A kit root for the editor's views: the native library loaded, documents made from text, and
// the find controller's state read as the user would see it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/search_field.h"
#include "codeloom/document.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens {

class EditorTest : public KitPageTest {
 protected:
  void SetUp() override {
    tarn::testing::initTarnLib();
    KitPageTest::SetUp();
  }

  static std::shared_ptr<codeloom::CodeLoomDocument> document(const QString& text) {
    return korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(text));
  }

  // Turns of the event loop until `done`, at most a second.
  static bool waitFor(const std::function<bool()>& done) {
    return korvel::testing::processEventsUntil(done, std::chrono::seconds(1));
  }

  static void typeInto(brisel::SearchField* field, const QString& text) {
    field->editor()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->editor(), text);
    settle();
  }

  // A button can be pressed when it has an action.
  static bool enabled(const brisel::StyledButton* button) { return button->isActive(); }
};

}  // namespace korvel::screens
