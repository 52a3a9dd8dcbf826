// The list and map editors and the nested form sheet driven as a user drives them: clicks on
// rows, check boxes and bar buttons, keys into the dialogs, the keyboard on a row's handle.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/entry_dialog.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/validators.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::form {
namespace {

using namespace std::chrono_literals;
using brisel::childrenOfType;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;

void settle() { processEventsUntil([] { return false; }, 60ms); }

// Clicks the middle of `widget`: the press goes to the widget under the pointer there.
void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QPoint at = widget->rect().center();
  QWidget* target = widget;
  while (QWidget* child = target->childAt(at)) {
    at = child->mapFrom(target, at);
    target = child;
  }
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  settle();
}

class FormEditTest : public KitRootTest {
 protected:
  template <class T>
  T* waitFor() {
    T* found = shownChildOver<T>(&root);
    settle();
    return found;
  }

  void answer(const QString& text) {
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr) << "no question for " << text.toStdString();
    for (auto* button : childrenOfType<brisel::TextButton>(alert))
      if (button->text() == text) return click(button);
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  void dismissAlert() {
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    QTest::keyClick(alert, Qt::Key_Escape);
    settle();
  }
  bool alertShown() {
    settle();
    for (auto* route : childrenOfType<brisel::AlertRoute>(&root))
      if (!route->isClosing()) return true;
    return false;
  }

  // A bar button by its tooltip: alone, or one of a tonal group.
  static QWidget* barButton(Scaffold* scaffold, const QString& tooltip) {
    for (auto* button : childrenOfType<brisel::AppBarActionButton>(scaffold->appBar()))
      if (button->data().tooltip == tooltip && button->isVisible()) return button;
    for (auto* button : childrenOfType<brisel::StyledButton>(scaffold->appBar()))
      if ((button->toolTip() == tooltip || button->accessibleName() == tooltip) && button->isVisible()) return button;
    return nullptr;
  }
  static void press(QWidget* button) {
    ASSERT_NE(button, nullptr);
    click(button);
  }
  static brisel::SelectedDecorationListItem* row(ListEditorPageBase* page, int index) {
    QWidget* host = page->list()->rowOf(index);
    return host ? brisel::childOfType<brisel::SelectedDecorationListItem>(host) : nullptr;
  }
  // Types into the focused field and submits.
  static void typeAndSubmit(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
  }

  template <class View>
  View* shownView() {
    View* view = waitFor<View>();
    processEventsUntil([&] { return view && view->list()->rowOf(0); }, 2s);
    return view;
  }

  container::ProviderContainer scope;
};

// ---- list edit view ----

TEST_F(FormEditTest, TheListPageWorksOnACopyThatOnlySaveHandsBack) {
  const std::vector<QString> values{QStringLiteral("a.com"), QStringLiteral("b.com")};
  TaskProbe<std::optional<std::vector<QString>>> cancelled(
      openListEditView(root.home(), scope, {.title = QStringLiteral("Domains"), .values = values, .itemMaxLength = 64}));
  auto* view = shownView<ListEditView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(barButton(view->scaffold(), QStringLiteral("Save")), nullptr) << "nothing changed yet";
  click(view->addAction()->button());
  ASSERT_NE(waitFor<EntryDialog>(), nullptr);
  typeAndSubmit(QStringLiteral("\"c.com\""));
  EXPECT_EQ(view->values(), (std::vector<QString>{"a.com", "b.com", "c.com"})) << "stored without its quotes";
  ASSERT_NE(barButton(view->scaffold(), QStringLiteral("Save")), nullptr);
  ASSERT_EQ(view->scaffold()->options().actions.size(), 1u);
  EXPECT_EQ(view->scaffold()->options().actions.front().tooltip, QStringLiteral("Reset"));

  // Leaving asks; dismissing the question stays, cancel leaves without a result.
  auto* back = view->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  press(back);
  dismissAlert();
  EXPECT_FALSE(cancelled.done());
  press(back);
  answer(QStringLiteral("Cancel"));
  ASSERT_TRUE(processEventsUntil([&] { return cancelled.done(); }, 3s));
  EXPECT_EQ(cancelled.get(), std::nullopt);
  EXPECT_EQ(values.size(), 2u);

  // Saved, the copy comes back; confirming the question on leaving saves too.
  TaskProbe<std::optional<std::vector<QString>>> saved(
      openListEditView(root.home(), scope, {.title = QStringLiteral("Domains"), .values = values, .itemMaxLength = 64}));
  view = shownView<ListEditView>();
  ASSERT_NE(view, nullptr);
  click(row(view, 0));
  ASSERT_NE(waitFor<EntryDialog>(), nullptr);
  brisel::childOfType<EntryDialog>(&root)->field()->editor()->selectAll();
  typeAndSubmit(QStringLiteral("z.com"));
  press(view->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading"));
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return saved.done(); }, 3s));
  EXPECT_EQ(saved.get(), (std::vector<QString>{"z.com", "b.com"}));
}

TEST_F(FormEditTest, AnEntryOneCharacterOverTheLimitIsRefusedAndKeptInTheDialog) {
  // An entry stored before the limit was lowered, nine characters against eight.
  TaskProbe<std::optional<std::vector<QString>>> opened(openListEditView(
      root.home(), scope, {.title = QStringLiteral("Names"), .values = {QStringLiteral("abcdefghi")}, .itemMaxLength = 8}));
  auto* view = shownView<ListEditView>();
  ASSERT_NE(view, nullptr);
  click(row(view, 0));
  auto* dialog = waitFor<EntryDialog>();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Value must be at most 8 characters"));
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("abcdefghi")) << "nothing typed is lost";
  // One character less is taken.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return view->values() == std::vector<QString>{"abcdefgh"}; }, 2s));
}

TEST(ListEntryError, ChecksLengthEmptinessSinglenessAndRepeatsInThatOrder) {
  const std::vector<QString> entries{QStringLiteral("a.com"), QStringLiteral("b.com")};
  const ListEntryDialogOptions options{.itemMaxLength = 8};
  struct Case {
    const char* name;
    QString text;
    std::optional<QString> edited;
    std::optional<QString> expected;
  };
  const std::vector<Case> cases{
      {"at the limit", "12345678", std::nullopt, std::nullopt},
      {"one over", "123456789", std::nullopt, "Value must be at most 8 characters"},
      {"blank", "  ", std::nullopt, "Value cannot be empty"},
      {"two values", "c.com, d.com", std::nullopt, "Value must be a single item"},
      {"repeat", "a.com", std::nullopt, "Value already exists"},
      {"unchanged edit", "a.com", "a.com", std::nullopt},
      {"quoted", "\"c.com\"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listEntryError(c.text, entries, c.edited, options), c.expected);
  }
}

TEST_F(FormEditTest, SelectAllAndDeleteAskFirstAndTheBackGestureClearsASelection) {
  TaskProbe<std::optional<std::vector<QString>>> opened(openListEditView(
      root.home(), scope, {.title = QStringLiteral("domains"), .values = {"a", "b", "c"}, .itemMaxLength = 8}));
  auto* view = shownView<ListEditView>();
  ASSERT_NE(view, nullptr);
  click(row(view, 1)->checkbox());
  EXPECT_EQ(view->selectedIds(), std::vector<QString>{"b"});
  EXPECT_EQ(view->addAction(), nullptr) << "the add control goes while selecting";
  // Back only clears the selection.
  press(view->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading"));
  EXPECT_TRUE(view->selectedIds().empty());
  EXPECT_FALSE(opened.done());

  click(row(view, 0)->checkbox());
  press(barButton(view->scaffold(), QStringLiteral("Select all")));
  EXPECT_EQ(view->selectedIds(), (std::vector<QString>{"a", "b", "c"}));
  press(barButton(view->scaffold(), QStringLiteral("Delete")));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(view->values().size(), 3u) << "declining changes nothing";
  EXPECT_EQ(view->selectedIds().size(), 3u);
  press(barButton(view->scaffold(), QStringLiteral("Delete")));
  answer(QStringLiteral("Delete"));
  EXPECT_TRUE(view->values().empty());
  EXPECT_TRUE(view->selectedIds().empty());
}

TEST_F(FormEditTest, InSortModeTheKeyboardMovesAnEntry) {
  TaskProbe<std::optional<std::vector<QString>>> opened(openListEditView(
      root.home(), scope, {.title = QStringLiteral("Names"), .values = {"one", "two", "three"}, .itemMaxLength = 8}));
  auto* view = shownView<ListEditView>();
  ASSERT_NE(view, nullptr);
  press(barButton(view->scaffold(), QStringLiteral("Sort")));
  ASSERT_TRUE(view->scaffold()->isSorting());
  processEventsUntil([] { return false; }, 400ms);
  brisel::SortHandle* grip = nullptr;
  processEventsUntil(
      [&] {
        grip = brisel::childOfType<brisel::SortHandle>(view->list()->rowOf(0));
        return grip && grip->isVisible();
      },
      2s);
  ASSERT_NE(grip, nullptr);
  grip->setFocus(Qt::TabFocusReason);
  QTest::keyClick(grip, Qt::Key_Space);
  QTest::keyClick(grip, Qt::Key_Down);
  QTest::keyClick(grip, Qt::Key_Space);
  settle();
  EXPECT_EQ(view->values(), (std::vector<QString>{"two", "one", "three"}));
  EXPECT_TRUE(view->isDirty());
}

// A settings row of a list opens this page: what it hands on is only what was saved.
TEST_F(FormEditTest, AConfigListRowHandsOnTheListSavedOnItsPageAndNothingWhenCancelled) {
  std::vector<QStringList> changes;
  auto* item = new ConfigListEditItem(
      scope, {.selector = [](container::WidgetWatcher&) { return QStringList{QStringLiteral("443")}; },
              .title = [](const l10n::AppLocalizations&) { return QStringLiteral("Skip ports"); },
              .onChanged = [&](container::ProviderContainer&, const QStringList& list) { changes.push_back(list); },
              .maxLength = 11,
              .validator = validatePortRange});
  item->setParent(root.home());
  item->setGeometry(0, 0, 600, item->heightForWidth(600));
  item->show();
  settle();
  const auto openedView = [&]() -> ListEditView* {
    click(item->row());
    return shownView<ListEditView>();
  };
  const auto addEntry = [&](ListEditView* view, const QString& text) {
    click(view->addAction()->button());
    ASSERT_NE(waitFor<EntryDialog>(), nullptr);
    typeAndSubmit(text);
  };

  QPointer<ListEditView> view = openedView();
  ASSERT_NE(view, nullptr);
  // The row's validator stands in the entry dialog.
  addEntry(view, QStringLiteral("80-70000"));
  auto* dialog = brisel::childOfType<EntryDialog>(&root);
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Enter a port or a range such as 443 or 8000-9000"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  typeAndSubmit(QStringLiteral("8080"));
  EXPECT_TRUE(changes.empty()) << "nothing before Save";
  press(barButton(view->scaffold(), QStringLiteral("Save")));
  ASSERT_TRUE(processEventsUntil([&] { return !view && !changes.empty(); }, 3s));
  EXPECT_EQ(changes, (std::vector<QStringList>{{QStringLiteral("443"), QStringLiteral("8080")}}));

  view = openedView();
  ASSERT_NE(view, nullptr);
  addEntry(view, QStringLiteral("9090"));
  press(view->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading"));
  answer(QStringLiteral("Cancel"));
  ASSERT_TRUE(processEventsUntil([&] { return !view; }, 3s));
  settle();
  EXPECT_EQ(changes.size(), 1u) << "cancelled: nothing written";
}

// ---- map entry sheet ----

TEST_F(FormEditTest, TheMapEntrySheetShowsErrorsAfterTheFirstSubmitAndRefusesTakenKeys) {
  TaskProbe<std::optional<MapEntryValue>> edited(showMapEntryEditSheet(
      root.home(), MapEntryValue{"a", "1.1.1.1"}, {"a", "b"}, kMaxMapKeyLength, kMaxMapValueLength));
  auto* form = waitFor<detail::MapEntryForm>();
  ASSERT_NE(form, nullptr);
  form->valueField()->editor()->selectAll();
  form->valueField()->input()->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(form->valueField()->input(), Qt::Key_Backspace);
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt) << "nothing before a submit";
  QTest::keyClick(form->valueField()->input(), Qt::Key_Return);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Value cannot be empty"));
  EXPECT_TRUE(form->valueRow()->hasError());
  QTest::keyClicks(form->valueField()->input(), QStringLiteral("8.8.8.8"));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt) << "every key checks again";
  // Another existing key is taken; the entry's own key is not.
  form->keyField()->editor()->selectAll();
  form->keyField()->input()->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(form->keyField()->input(), QStringLiteral("b"));
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Key already exists"));
  EXPECT_TRUE(form->keyRow()->hasError());
  QTest::keyClick(form->keyField()->input(), Qt::Key_Backspace);
  QTest::keyClicks(form->keyField()->input(), QStringLiteral(" a "));
  press(form->page()->submitButton());
  ASSERT_TRUE(processEventsUntil([&] { return edited.done(); }, 3s));
  EXPECT_EQ(edited.get(), (MapEntryValue{"a", "8.8.8.8"}));
}

TEST_F(FormEditTest, AMapEntryLongerThanTheLimitIsRefusedNotCut) {
  const QString longKey(kMaxMapKeyLength + 1, QLatin1Char('k'));
  TaskProbe<std::optional<MapEntryValue>> edited(showMapEntryEditSheet(
      root.home(), MapEntryValue{longKey, "v"}, {longKey}, kMaxMapKeyLength, kMaxMapValueLength));
  auto* form = waitFor<detail::MapEntryForm>();
  ASSERT_NE(form, nullptr);
  QTest::keyClick(form->valueField()->input(), Qt::Key_Return);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Key must be at most 512 characters"));
  EXPECT_EQ(form->keyField()->text(), longKey);
  // Closing without a result changes nothing.
  QTest::keyClick(form->valueField()->input(), Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return edited.done(); }, 3s));
  EXPECT_EQ(edited.get(), std::nullopt);
}

// ---- nested form sheet ----

struct Draft {
  std::string name;
  friend bool operator==(const Draft&, const Draft&) = default;
};
class DraftNotifier : public container::Notifier<Draft> {
 public:
  Draft build() override { return {}; }
  void setName(std::string name) { setState(Draft{std::move(name)}); }
};
const container::NotifierProvider<DraftNotifier> draftProvider("draftProvider");

// An editor page of the draft: its save stores the draft in `stored` and closes the sheet.
class DraftEditor final : public QWidget {
 public:
  DraftEditor(container::ProviderContainer& scope, std::vector<Draft>* stored) : _scope(scope) {
    registerNestedFormSave(this, [this, stored]() -> QCoro::Task<> {
      stored->push_back(_scope.read(draftProvider));
      closeSheetAround(this);
      co_return;
    });
    setFocusPolicy(Qt::StrongFocus);
  }
  QSize sizeHint() const override { return {400, 300}; }

 private:
  container::ProviderContainer& _scope;
};

TEST_F(FormEditTest, TheNestedSheetGuardsLeavingAndItsOverridesStayInside) {
  std::vector<Draft> stored;
  DraftEditor* editor = nullptr;
  container::ProviderContainer* inner = nullptr;
  auto open = [&](std::string start) {
    return showNestedFormSheet<Draft>(
        root.home(), scope, std::nullopt, {draftProvider.overrideWithBuild([start](container::Ref, DraftNotifier&) {
          return Draft{start};
        })},
        [&](container::ProviderContainer& sheetScope) {
          inner = &sheetScope;
          editor = new DraftEditor(sheetScope, &stored);
          return editor;
        },
        [](container::ProviderContainer& sheetScope) { return sheetScope.read(draftProvider); });
  };

  // Unchanged, Escape leaves at once.
  TaskProbe<void> first(open("proxy"));
  ASSERT_NE(waitFor<DraftEditor>(), nullptr);
  EXPECT_EQ(inner->read(draftProvider).name, "proxy");
  EXPECT_EQ(scope.read(draftProvider).name, "") << "the override is the sheet's only";
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, 3s));
  EXPECT_FALSE(alertShown());

  // Changed: dismissing the question stays, confirming runs the editor's save.
  TaskProbe<void> second(open("proxy"));
  ASSERT_NE(waitFor<DraftEditor>(), nullptr);
  inner->read(draftProvider.notifier())->setName("group");
  EXPECT_EQ(scope.read(draftProvider).name, "");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  dismissAlert();
  EXPECT_FALSE(second.done());
  EXPECT_TRUE(stored.empty());
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return second.done(); }, 3s));
  EXPECT_EQ(stored, std::vector<Draft>{Draft{"group"}});

  // Changed and not saved: the sheet closes and the change goes with it.
  TaskProbe<void> third(open("proxy"));
  ASSERT_NE(waitFor<DraftEditor>(), nullptr);
  inner->read(draftProvider.notifier())->setName("dropped");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  answer(QStringLiteral("Cancel"));
  ASSERT_TRUE(processEventsUntil([&] { return third.done(); }, 3s));
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_EQ(scope.read(draftProvider).name, "");

  // A second request while the question stands (a drag on the sheet) is ignored: one question,
  // one save.
  TaskProbe<void> fourth(open("proxy"));
  ASSERT_NE(waitFor<DraftEditor>(), nullptr);
  inner->read(draftProvider.notifier())->setName("twice");
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_NE(standingAlert(), nullptr);
  auto* host = brisel::childOfType<NestedFormSheetHost>(&root);
  ASSERT_NE(host, nullptr);
  TaskProbe<void> again(host->handleDismiss(true));
  settle();
  EXPECT_TRUE(again.done()) << "returns at once";
  int questions = 0;
  for (auto* route : childrenOfType<brisel::AlertRoute>(&root)) questions += route->isClosing() ? 0 : 1;
  EXPECT_EQ(questions, 1);
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return fourth.done(); }, 3s));
  EXPECT_EQ(stored, (std::vector<Draft>{Draft{"group"}, Draft{"twice"}}));
  EXPECT_FALSE(alertShown());
}

}  // namespace
}  // namespace korvel::screens::form
