// The global rules page over a database of its own, driven by clicks and keys: new rules and
// presets land on top with keys before the first, a drag gives the moved rule alone a new key,
// a search hides the drag and narrows select all and delete, and back clears a selection first.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <algorithm>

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
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/text/search_field.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/rule_form.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/form/rule_presets.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/scaffold/bar_actions_driver.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/rules/added_rules_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::settings {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::Rule;

void addedRulesSettle() { processEventsUntil([] { return false; }, 60ms); }

void addedRulesClick(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  clickWhereUserWould(widget);
  addedRulesSettle();
}

class AddedRulesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    // The application's root over a bare home (the alert page draws its alert later).
    root = entry::makeEntryRoot(fixture, entry::EntryPage::alert, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 720);
    root->show();
    QApplication::setActiveWindow(root.get());
    // The page is pushed, so that back has somewhere to go.
    view = new AddedRulesView(fixture.container());
    root->navigator().push(view);
    processEventsUntil([&] { return view->isVisible() && view->shownCount().has_value(); }, 3s);
    addedRulesSettle();
  }
  // The clock is shared: later tests that watch motion get it as it was.
  void TearDown() override {
    root.reset();
    brisel::FrameClock::instance().setReducedMotion(_wasReduced);
  }

  providers::GlobalRules& rules() { return *fixture.container().read(providers::globalRulesProvider.notifier()); }
  std::vector<std::string> shownLines() {
    std::vector<std::string> lines;
    for (const Rule& rule : view->rules()) lines.push_back(rule.value());
    return lines;
  }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const Rule& rule : view->rules()) out.push_back(rule.order.value_or(""));
    return out;
  }
  bool keysAscend() {
    const std::vector<std::string> all = keys();
    return std::is_sorted(all.begin(), all.end());
  }
  // The keys but the first (or last) one.
  std::vector<std::string> keysBut(bool first) {
    std::vector<std::string> all = keys();
    if (!all.empty()) all.erase(first ? all.begin() : all.end() - 1);
    return all;
  }
  // The table's rules as the next read gives them, in key order.
  std::vector<std::string> storedLines() {
    addedRulesSettle();
    const List<Rule> stored = korvel::testing::runUntilComplete(fixture.database().rulesDao().globalRules().get());
    std::vector<std::string> lines;
    for (const Rule& rule : stored) lines.push_back(rule.value());
    return lines;
  }
  QWidget* barButton(const QString& tooltip) { return scaffoldBarButton(view->scaffold(), tooltip); }
  // A bar action by its tooltip: on the bar, else from the bar's "More" menu.
  void runBarAction(const QString& tooltip) {
    runScaffoldBarAction(view->scaffold(), root.get(), tooltip, addedRulesClick, addedRulesSettle);
  }
  form::RuleItem* row(int shown) {
    QWidget* host = view->list()->rowOf(shown);
    return host ? brisel::childOfType<form::RuleItem>(host) : nullptr;
  }
  template <class T>
  T* waitFor() {
    T* found = nullptr;
    processEventsUntil([&] { return (found = brisel::childOfType<T>(root.get())) && found->isVisible(); }, 3s);
    addedRulesSettle();
    return found;
  }
  void addByForm(const QString& content) {
    addedRulesClick(view->addAction()->button());
    auto* form = waitFor<form::RuleForm>();
    ASSERT_NE(form, nullptr);
    form->contentField()->input()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(form->contentField()->input(), content);
    QTest::keyClick(form->contentField()->input(), Qt::Key_Return);
    processEventsUntil([&] { return !brisel::childOfType<form::RuleForm>(root.get()); }, 3s);
    addedRulesSettle();
  }
  void search(const QString& text) {
    view->scaffold()->openSearch();
    addedRulesSettle();
    brisel::SearchField* field = view->scaffold()->searchField();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    QTest::keyClicks(field->input(), text);
    addedRulesSettle();
  }
  void confirmDelete() {
    brisel::AlertRoute* alert = nullptr;
    processEventsUntil([&] {
      auto routes = brisel::childrenOfType<brisel::AlertRoute>(root.get());
      alert = routes.empty() ? nullptr : routes.back();
      return alert && alert->value() >= 1;
    }, 3s);
    ASSERT_NE(alert, nullptr);
    for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert))
      if (button->text() == u"Delete") return addedRulesClick(button);
    ADD_FAILURE() << "no Delete button";
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  AddedRulesView* view = nullptr;

 private:
  bool _wasReduced = false;
};

TEST_F(AddedRulesViewTest, NewRulesAndPresetsGoOnTopAndAMoveRekeysOnlyTheMovedRule) {
  EXPECT_EQ(view->shownCount(), 0u);
  EXPECT_NE(barButton(QStringLiteral("Quick actions")), nullptr);

  // Presets on an empty list: ascending keys in the order given.
  runBarAction(QStringLiteral("Quick actions"));
  auto* sheet = waitFor<form::RulePresetSheet>();
  ASSERT_NE(sheet, nullptr);
  addedRulesClick(sheet->rowOf(models::RulePreset::lanDirect));
  addedRulesClick(sheet->rowOf(models::RulePreset::blockDot));
  // The click rebuilds the bar: the buttons found before it are gone.
  for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(sheet->scaffold()->appBar()))
    if (button->data().tooltip == u"Confirm" && button->isVisible()) {
      addedRulesClick(button);
      break;
    }
  processEventsUntil([&] { return view->rules().size() == 3; }, 3s);
  EXPECT_EQ(shownLines(), (std::vector<std::string>{"DST-PORT,853,REJECT", "GEOSITE,private,DIRECT",
                                                    "GEOIP,LAN,DIRECT,no-resolve"}));
  EXPECT_TRUE(keysAscend());

  // A new rule goes to the top; the rules already there keep their keys.
  const std::vector<std::string> before = keys();
  addByForm(QStringLiteral("example.com"));
  ASSERT_EQ(view->rules().size(), 4u);
  EXPECT_EQ(shownLines().front(), "DOMAIN,example.com,DIRECT");
  std::vector<std::string> after = keys();
  EXPECT_LT(after[0], after[1]);
  EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()), before);

  // A second batch lands above the new rule, in its order.
  rules().putAll(List<Rule>({Rule::parse("DOMAIN,one.com,DIRECT"), Rule::parse("DOMAIN,two.com,DIRECT")}));
  addedRulesSettle();
  EXPECT_EQ(shownLines()[0], "DOMAIN,one.com,DIRECT");
  EXPECT_EQ(shownLines()[1], "DOMAIN,two.com,DIRECT");
  EXPECT_TRUE(keysAscend());

  // The last rule dragged to the top: a key before the first, the others unchanged.
  const std::vector<std::string> unmoved = keysBut(false);
  runBarAction(QStringLiteral("Sort"));
  ASSERT_TRUE(processEventsUntil([&] { return view->scaffold()->isSorting(); }, 3s));
  processEventsUntil([] { return false; }, 400ms);
  brisel::SortHandle* grip = nullptr;
  processEventsUntil(
      [&] {
        grip = view->list()->rowOf(5) ? brisel::childOfType<brisel::SortHandle>(view->list()->rowOf(5)) : nullptr;
        return grip && grip->isVisible();
      },
      2s);
  ASSERT_NE(grip, nullptr);
  grip->setFocus(Qt::TabFocusReason);
  QTest::keyClick(grip, Qt::Key_Space);
  for (int i = 0; i < 5; ++i) QTest::keyClick(grip, Qt::Key_Up);
  QTest::keyClick(grip, Qt::Key_Space);
  addedRulesSettle();
  ASSERT_EQ(shownLines().front(), "GEOIP,LAN,DIRECT,no-resolve");
  const std::vector<std::string> moved = keys();
  EXPECT_LT(moved[0], moved[1]);
  EXPECT_EQ(keysBut(true), unmoved);
  EXPECT_EQ(storedLines(), shownLines()) << "the table follows in the same order";
}

TEST_F(AddedRulesViewTest, ASearchNarrowsSelectAllAndDeleteAndBackClearsTheSelectionFirst) {
  rules().putAll(List<Rule>({Rule::parse("DOMAIN,a.com,DIRECT"), Rule::parse("DOMAIN-SUFFIX,b.com,REJECT"),
                             Rule::parse("GEOIP,CN,DIRECT"), Rule::parse("DOMAIN,c.com,Proxies")}));
  processEventsUntil([&] { return view->rules().size() == 4; }, 3s);
  addedRulesSettle();
  // Selecting c.com (row 3) while nothing is searched.
  ASSERT_NE(row(3), nullptr);
  addedRulesClick(static_cast<QWidget*>(row(3)->item()->checkbox()));
  EXPECT_TRUE(view->isSelecting());
  for (const brisel::IconButtonData& action : view->scaffold()->options().actions)
    EXPECT_NE(action.tooltip, QStringLiteral("Quick actions")) << "hidden while selecting";

  // The type's name is searched as well as the line.
  search(QStringLiteral("domain_suffix"));
  EXPECT_EQ(view->shownCount(), 1u);
  EXPECT_FALSE(view->scaffold()->options().sortable) << "no dragging while searching";
  search(QStringLiteral("domain"));
  EXPECT_EQ(view->shownCount(), 3u);
  runBarAction(QStringLiteral("Select all"));
  EXPECT_EQ(view->targetIds().size(), 3u);
  runBarAction(QStringLiteral("Select all"));
  EXPECT_TRUE(view->targetIds().empty()) << "a second select all clears the shown ones";

  // a.com selected under the search; GEOIP stays selected out of sight.
  ASSERT_NE(row(0), nullptr);
  addedRulesClick(static_cast<QWidget*>(row(0)->item()->checkbox()));
  search(QStringLiteral(""));
  ASSERT_NE(row(2), nullptr);
  addedRulesClick(static_cast<QWidget*>(row(2)->item()->checkbox()));
  search(QStringLiteral("domain"));
  runBarAction(QStringLiteral("Delete"));
  confirmDelete();
  processEventsUntil([&] { return view->rules().size() == 3; }, 3s);
  EXPECT_EQ(storedLines(), (std::vector<std::string>{"DOMAIN-SUFFIX,b.com,REJECT", "GEOIP,CN,DIRECT", "DOMAIN,c.com,Proxies"}));
  search(QStringLiteral(""));
  ASSERT_EQ(view->selectedIds().size(), 1u);
  EXPECT_EQ(view->selectedIds().front().toLongLong(), view->rules()[1].id) << "the hidden GEOIP rule stays selected";

  // Back: the open search closes first, then the selection goes, then the page.
  ASSERT_TRUE(root->navigator().maybePop());
  addedRulesSettle();
  EXPECT_FALSE(view->scaffold()->isSearchOpen());
  EXPECT_TRUE(view->isSelecting());
  ASSERT_TRUE(root->navigator().maybePop());
  addedRulesSettle();
  EXPECT_FALSE(view->isSelecting());
  EXPECT_TRUE(view->isVisible());
  QPointer<AddedRulesView> alive(view);
  ASSERT_TRUE(root->navigator().maybePop());
  processEventsUntil([&] { return !alive || !alive->isVisible(); }, 3s);
  EXPECT_TRUE(!alive || !alive->isVisible());
}

}  // namespace
}  // namespace korvel::screens::settings
