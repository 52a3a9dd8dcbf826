// The rules page of a custom profile over a database file, driven by clicks and keys: the whole
// list edited as text (unchanged lines keep their rules, SUB-RULE lines go, a bad line is
// refused with its number and nothing is written), a copy right after its rule, a move that
// rekeys the moved rule alone, a new rule on top, and the problem a row is flagged with.

#include "korvel_app/screens/custom/rules/custom_rules_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/scaffold/bar_actions_driver.h"
#include "korvel_app/screens/custom/rules/edit_rule_view.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens::custom {
namespace custom_rules_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::Rule;

constexpr std::int64_t kProfile = 61;

const l10n::AppLocalizations& texts() { return l10n::currentAppLocalizations(); }

std::vector<std::string> linesOf(const std::vector<Rule>& rules) {
  std::vector<std::string> lines;
  for (const Rule& rule : rules) lines.push_back(rule.value());
  return lines;
}

// ---- the rule text

TEST(RulesOfRuleText, DropSubRulesKeepIdsOfUnchangedLinesAndRefuseTheFirstBadLine) {
  const List<Rule> current({Rule::parse("DOMAIN,a.com,DIRECT", 1), Rule::parse("GEOIP,CN,DIRECT", 2)});
  struct Case {
    const char* label;
    const char* text;
    std::vector<std::string> lines;
    std::vector<std::int64_t> ids;  // 0: a new id
    std::optional<QString> refusal;
  };
  const Case cases[] = {
      {"a header and one match", "rules:\n- MATCH,DIRECT\n", {"MATCH,DIRECT"}, {0}, std::nullopt},
      {"swapped lines keep their rules",
       "- GEOIP,CN,DIRECT\n- DOMAIN,a.com,DIRECT\n",
       {"GEOIP,CN,DIRECT", "DOMAIN,a.com,DIRECT"},
       {2, 1},
       std::nullopt},
      {"a repeated line: the second is new",
       "- DOMAIN,a.com,DIRECT\n- DOMAIN,a.com,DIRECT\n",
       {"DOMAIN,a.com,DIRECT", "DOMAIN,a.com,DIRECT"},
       {1, 0},
       std::nullopt},
      {"a sub-rule goes without a word",
       "- SUB-RULE,(DOMAIN,b.com),inner\n- GEOIP,CN,DIRECT\n",
       {"GEOIP,CN,DIRECT"},
       {2},
       std::nullopt},
      {"no rule type, after a comment and a blank line",
       "# mine\n\n- FOO,bar,DIRECT\n",
       {},
       {},
       texts().lineIssueTip(3, texts().ruleTextInvalid())},
      {"a port that is no number",
       "- GEOIP,CN,DIRECT\n- DST-PORT,http,DIRECT\n",
       {},
       {},
       QStringLiteral("Line 2: Enter numbers or ranges such as 80 or 8000-9000, separated by /")},
      {"a rule without target", "- DOMAIN,c.com\n", {}, {}, QStringLiteral("Line 1: Policy cannot be empty")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      const std::vector<Rule> rules = rulesOfRuleText(QString::fromUtf8(c.text), current);
      ASSERT_FALSE(c.refusal) << "accepted";
      EXPECT_EQ(linesOf(rules), c.lines);
      ASSERT_EQ(rules.size(), c.ids.size());
      for (std::size_t i = 0; i < rules.size(); ++i) {
        if (c.ids[i])
          EXPECT_EQ(rules[i].id, c.ids[i]) << i;
        else
          EXPECT_TRUE(rules[i].id != 1 && rules[i].id != 2) << i;
      }
    } catch (const common::MessageException& refused) {
      ASSERT_TRUE(c.refusal) << refused.what();
      EXPECT_EQ(QString::fromUtf8(refused.what()), *c.refusal);
    }
  }
}

// ---- the page

class CustomRulesViewTest : public testing::CustomEditorTest {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  void SetUp() override {
    CustomEditorTest::SetUp();
    storeCustomProfile(kProfile);
    await(db().batch([&](database::Batch& b) {
      db().proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = kProfile,
                                                          .id = 71,
                                                          .name = "Proxies",
                                                          .type = models::GroupType::Selector,
                                                          .proxies = List<std::string>{"DIRECT"},
                                                          .order = "a0"}});
    }));
    keep(providers::profileRulesProvider(kProfile));
    settle();
  }

  static void settle() { settleUi(60ms); }

  void store(const std::vector<const char*>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Rule rule = Rule::parse(lines[i], std::int64_t(i + 1));
      rule.order = "a" + std::to_string(i);
      await(db().rulesDao().upsertRule(rule, kProfile));
    }
    processEventsUntil([&] { return listed().size() == lines.size(); }, 3s);
  }
  std::vector<Rule> listed() {
    const auto value = container().read(providers::profileRulesProvider(kProfile));
    return value.valueOrNull() ? value.valueOrNull()->toVector() : std::vector<Rule>();
  }
  // The table as the next read gives it, in key order.
  std::vector<Rule> storedRows() {
    settle();
    return await(db().rulesDao().rulesOfProfile(kProfile).get()).toVector();
  }
  static std::vector<std::int64_t> idsOf(const std::vector<Rule>& rules) {
    std::vector<std::int64_t> ids;
    for (const Rule& rule : rules) ids.push_back(rule.id);
    return ids;
  }
  static std::vector<std::string> keysOf(const std::vector<Rule>& rules) {
    std::vector<std::string> keys;
    for (const Rule& rule : rules) keys.push_back(rule.order.value_or(""));
    return keys;
  }

  // The page pushed on the root, so that back has somewhere to go.
  void open() {
    view = new CustomRulesView(container(), kProfile);
    root.navigator().push(view);
    processEventsUntil([&] { return view->isVisible() && view->shownCount() == listed().size(); }, 3s);
    settle();
  }
  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    clickWhereUserWould(widget);
    settle();
  }
  void pickFromRowMenu(int shown, const QString& label) {
    QWidget* host = view->list()->rowOf(shown);
    auto* region = host ? brisel::childOfType<brisel::ContextMenuRegion>(host) : nullptr;
    ASSERT_NE(region, nullptr) << shown;
    ASSERT_TRUE(pickFromContextMenu(region, label)) << label.toStdString();
    settle();
  }
  void pickFromAddMenu(const QString& label) { CustomEditorTest::pickFromAddMenu(view->addAction(), label); }
  EditorPage* openQuickEditor() {
    return CustomEditorTest::openQuickEditor(view->addAction(), [this] { return view->quickEditor(); });
  }
  void leaveEditor() {
    root.navigator().maybePop();
    settle();
  }
  void answer(const QString& label) { answerAlertOver(&root, label); }

  CustomRulesView* view = nullptr;
};

TEST_F(CustomRulesViewTest, TheQuickEditKeepsUnchangedRulesDropsSubRulesAndRefusesABadLine) {
  store({"DOMAIN,a.com,DIRECT", "DOMAIN-SUFFIX,b.com,REJECT", "GEOIP,CN,DIRECT"});
  open();
  EditorPage* editor = openQuickEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->titleText(), QStringLiteral("Rule"));
  EXPECT_EQ(editor->controller()->text(),
            QStringLiteral("- DOMAIN,a.com,DIRECT\n- DOMAIN-SUFFIX,b.com,REJECT\n- GEOIP,CN,DIRECT\n"));

  // The first two swapped, the third made a sub-rule.
  retypeLine(editor, 0, QStringLiteral("- DOMAIN-SUFFIX,b.com,REJECT"));
  retypeLine(editor, 1, QStringLiteral("- DOMAIN,a.com,DIRECT"));
  retypeLine(editor, 2, QStringLiteral("- SUB-RULE,(DOMAIN,c.com),inner"));
  leaveEditor();
  ASSERT_TRUE(processEventsUntil([&] { return !view->quickEditor(); }, 10s)) << alertQuestionOver(&root)->toStdString();
  processEventsUntil([&] { return listed().size() == 2; }, 3s);
  EXPECT_EQ(idsOf(listed()), (std::vector<std::int64_t>{2, 1}));
  const std::vector<Rule> stored = storedRows();
  EXPECT_EQ(idsOf(stored), (std::vector<std::int64_t>{2, 1})) << "the table follows";
  const std::vector<std::string> keys = keysOf(stored);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  // A port that is no number on line 2: refused with its line, and discarding writes nothing.
  editor = openQuickEditor();
  ASSERT_NE(editor, nullptr);
  retypeLine(editor, 1, QStringLiteral("- DST-PORT,http,DIRECT"));
  leaveEditor();
  EXPECT_EQ(alertQuestionOver(&root),
            texts().lineIssueTip(2, texts().invalidRangeContent()) + QStringLiteral("\n\n") + texts().discardChanges());
  answer(QStringLiteral("Cancel"));
  EXPECT_TRUE(view->quickEditor()) << "declined: the editor stays with its text";
  leaveEditor();
  answer(QStringLiteral("Confirm"));
  ASSERT_TRUE(processEventsUntil([&] { return !view->quickEditor(); }, 10s));
  EXPECT_EQ(idsOf(storedRows()), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(linesOf(listed()), (std::vector<std::string>{"DOMAIN-SUFFIX,b.com,REJECT", "DOMAIN,a.com,DIRECT"}));
}

TEST_F(CustomRulesViewTest, ACopyLandsRightAfterItsRuleAndAMoveRekeysOnlyTheMovedRule) {
  store({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "DOMAIN,c.com,DIRECT"});
  open();

  pickFromRowMenu(0, QStringLiteral("Copy"));
  processEventsUntil([&] { return listed().size() == 4; }, 3s);
  std::vector<Rule> now = listed();
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(idsOf(now)[0], 1);
  EXPECT_EQ(now[1].value(), "DOMAIN,a.com,DIRECT");
  EXPECT_FALSE(now[1].id >= 1 && now[1].id <= 3) << "a new id";
  EXPECT_LT(now[0].order, now[1].order);
  EXPECT_LT(now[1].order, now[2].order);
  // The last one's copy has no upper bound.
  pickFromRowMenu(3, QStringLiteral("Copy"));
  processEventsUntil([&] { return listed().size() == 5; }, 3s);
  now = listed();
  ASSERT_EQ(now.size(), 5u);
  EXPECT_EQ(now[4].value(), "DOMAIN,c.com,DIRECT");
  EXPECT_LT(now[3].order, now[4].order);
  EXPECT_EQ(idsOf(storedRows()), idsOf(now)) << "the table follows";

  // The first rule carried to the end from the keyboard in sort mode: only its key changes.
  const std::vector<Rule> before = storedRows();
  runScaffoldBarAction(view->scaffold(), &root, QStringLiteral("Sort"), click, settle);
  ASSERT_TRUE(processEventsUntil([&] { return view->scaffold()->isSorting(); }, 3s));
  processEventsUntil([] { return false; }, 400ms);
  brisel::SortHandle* grip = nullptr;
  processEventsUntil(
      [&] {
        grip = view->list()->rowOf(0) ? brisel::childOfType<brisel::SortHandle>(view->list()->rowOf(0)) : nullptr;
        return grip && grip->isVisible();
      },
      2s);
  ASSERT_NE(grip, nullptr);
  grip->setFocus(Qt::TabFocusReason);
  QTest::keyClick(grip, Qt::Key_Space);
  for (int i = 0; i < 4; ++i) QTest::keyClick(grip, Qt::Key_Down);
  QTest::keyClick(grip, Qt::Key_Space);
  settle();
  const std::vector<Rule> after = storedRows();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after.back().id, 1);
  EXPECT_GT(after.back().order, after[3].order);
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i - 1], before[i]) << "untouched: " << i;
}

TEST_F(CustomRulesViewTest, ANewRuleLandsOnTopARowShowsItsProblemAndTheRowMenuDeletesAfterAsking) {
  store({"DOMAIN,a.com,Proxies", "DOMAIN,b.com,Gone"});
  keep(providers::customProfileDataProvider(kProfile));
  open();
  processEventsUntil([&] { return view->rowAt(1) && view->rowAt(1)->tipButton(); }, 3s);
  ASSERT_NE(view->rowAt(0), nullptr);
  EXPECT_EQ(view->rowAt(0)->tipButton(), nullptr) << "a group of the profile is a target";
  ASSERT_NE(view->rowAt(1)->tipButton(), nullptr);
  EXPECT_EQ(view->rowAt(1)->tipMessage(), QStringLiteral("Gone is an invalid policy"));

  // Add: the editor opens on a new rule; saved, it comes first.
  pickFromAddMenu(QStringLiteral("Add"));
  auto* editor = shownChildOver<detail::AddOrEditRuleView>(&root);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->currentRule().id, -1);
  auto* field = brisel::childOfType<brisel::TextFormField>(editor->rowOf(QStringLiteral("content")));
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field->input(), QStringLiteral("new.com"));
  QTest::keyClick(field->input(), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<detail::AddOrEditRuleView>(&root) == nullptr; }, 3s));
  processEventsUntil([&] { return listed().size() == 3; }, 3s);
  EXPECT_EQ(linesOf(listed()).front(), "DOMAIN,new.com,DIRECT");
  EXPECT_EQ(linesOf(storedRows()).front(), "DOMAIN,new.com,DIRECT");

  // The row menu's Delete asks first.
  pickFromRowMenu(2, QStringLiteral("Delete"));
  EXPECT_EQ(alertQuestionOver(&root), texts().deleteTip(texts().rule()));
  answer(QStringLiteral("Delete"));
  processEventsUntil([&] { return listed().size() == 2; }, 3s);
  EXPECT_EQ(linesOf(storedRows()), (std::vector<std::string>{"DOMAIN,new.com,DIRECT", "DOMAIN,a.com,Proxies"}));
}

}  // namespace custom_rules_test
}  // namespace korvel::screens::custom
