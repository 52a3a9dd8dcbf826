#pragma once

// The steps a user takes on a form page and on the selection sheets it opens over the app root:
// tapping a row's label, its remove button or its switch, typing into its field; finding the
// standing sheet, reading its sections as shown, tapping an item by its label and leaving by the
// back button. A test fixture takes them by deriving from FormPageSteps and naming the app root
// and how the page settles after each step.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::form::testing {

class FormPageSteps {
 protected:
  virtual ~FormPageSteps() = default;
  virtual QWidget& sheetRoot() = 0;
  virtual void settleSheet() = 0;

  // ---- rows

  void clickLabel(QWidget* row) {
    auto* formRow = dynamic_cast<FormRow*>(row);
    ASSERT_NE(formRow, nullptr);
    clickWhereUserWould(formRow->labelView());
    settleSheet();
  }
  void clickRemove(QWidget* row) {
    auto* button = row ? brisel::childOfType<EntryButton>(row) : nullptr;
    ASSERT_NE(button, nullptr);
    clickWhereUserWould(button->button());
    settleSheet();
  }
  void clickSwitch(QWidget* row) {
    auto* toggle = row ? brisel::childOfType<brisel::Switch>(row) : nullptr;
    ASSERT_NE(toggle, nullptr);
    clickWhereUserWould(toggle);
    settleSheet();
  }
  static bool switchOf(QWidget* row) {
    auto* toggle = row ? brisel::childOfType<brisel::Switch>(row) : nullptr;
    return toggle && toggle->value();
  }
  static QString fieldTextOf(QWidget* row) {
    auto* field = row ? brisel::childOfType<brisel::TextFormField>(row) : nullptr;
    return field ? field->text() : QStringLiteral("<no field>");
  }
  // Types into a row's field; `clear` empties it first.
  void type(QWidget* row, const QString& text, bool clear = false) {
    auto* field = row ? brisel::childOfType<brisel::TextFormField>(row) : nullptr;
    ASSERT_NE(field, nullptr);
    QWidget* input = field->input();
    if (clear) {
      QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(input, Qt::Key_Backspace);
    }
    QTest::keyClicks(input, text);
    settleSheet();
  }

  // ---- selection sheets

  // The sheet standing over the root once it shows, or null.
  template <class T>
  SelectionSheet<T>* sheet() {
    auto* found = shownChildOver<SelectionSheet<T>>(&sheetRoot());
    settleSheet();
    return found;
  }
  template <class T>
  bool sheetGone() {
    return korvel::testing::processEventsUntil(
        [&] { return brisel::childOfType<SelectionSheet<T>>(&sheetRoot()) == nullptr; }, std::chrono::seconds(3));
  }
  // The sections of a sheet as shown: each title (empty for none) and its labels.
  template <class T>
  static std::vector<std::pair<QString, std::vector<QString>>> contentsOf(
      SelectionSheet<T>* sheet, const std::function<QString(const T&)>& labelOf) {
    std::vector<std::pair<QString, std::vector<QString>>> out;
    for (const VisibleSelectionSection& shown : sheet->visibleSections()) {
      auto& [heading, labels] = out.emplace_back();
      heading = sheet->sections()[shown.section].title.value_or(QString());
      for (std::size_t item : shown.items) labels.push_back(labelOf(sheet->itemAt({shown.section, item})));
    }
    return out;
  }
  // Taps the item labelled `label`.
  template <class T>
  void pick(SelectionSheet<T>* sheet, const std::function<QString(const T&)>& labelOf, const QString& label) {
    ASSERT_NE(sheet, nullptr);
    for (const VisibleSelectionSection& shown : sheet->visibleSections())
      for (std::size_t item : shown.items) {
        const SelectionPlace place{shown.section, item};
        if (labelOf(sheet->itemAt(place)) != label) continue;
        QWidget* row = sheet->rowOf(place);
        ASSERT_NE(row, nullptr) << label.toStdString();
        clickWhereUserWould(row);
        settleSheet();
        return;
      }
    ADD_FAILURE() << "no item " << label.toStdString();
  }
  // Leaves the standing sheet page by its back button.
  template <class T>
  void back() {
    auto* page = brisel::childOfType<SelectionSheet<T>>(&sheetRoot());
    ASSERT_NE(page, nullptr);
    auto* button = page->scaffold()->appBar()->template findChild<brisel::AppBarActionButton*>("leading");
    ASSERT_NE(button, nullptr);
    clickWhereUserWould(button);
    ASSERT_TRUE(sheetGone<T>());
    settleSheet();
  }
};

}  // namespace korvel::screens::form::testing
