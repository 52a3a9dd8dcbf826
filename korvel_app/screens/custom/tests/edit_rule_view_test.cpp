// The rule editor driven as a user drives it, in its nested sheet over a database file: what a
// save refuses and what it stores (a new rule at the top), the target picker built from the
// profile's groups and the proxies they name, the flags of a source match, and deleting.

#include "korvel_app/screens/custom/rules/edit_rule_view.h"

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <functional>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/rules.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/tests/form_page_steps.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/scaffold/bar_actions_driver.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/tests/custom_editor_fixture.h"
#include "platform/async/detach.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace edit_rule_test {

using namespace std::chrono_literals;
using detail::AddOrEditRuleView;
using korvel::testing::processEventsUntil;
using models::Rule;
using models::RuleAction;

constexpr std::int64_t kProfile = 81;

class EditRuleViewTest : public testing::CustomEditorTest, protected form::testing::FormPageSteps {
 protected:
  void SetUp() override {
    CustomEditorTest::SetUp();
    storeCustomProfile(kProfile);
    await(db().customProxiesDao().upsertProxy(
        "a0", models::CustomProxy{.id = 91, .definition = definitionOf(Json{{"name", "Tokyo"}, {"type", "vmess"}})}));
    await(db().customProxiesDao().upsertProxy(
        "a1", models::CustomProxy{.id = 92, .definition = definitionOf(Json{{"name", "Unused"}, {"type", "ss"}})}));
    // A group named like a built-in policy stands for it.
    await(db().batch([&](database::Batch& b) {
      db().proxyGroupsDao().putAll(b, {models::ProxyGroup{.profileId = kProfile,
                                                          .id = 101,
                                                          .name = "Proxies",
                                                          .type = models::GroupType::Selector,
                                                          .proxies = List<std::string>{"Tokyo"},
                                                          .order = "a0"},
                                       models::ProxyGroup{.profileId = kProfile,
                                                          .id = 102,
                                                          .name = "DIRECT",
                                                          .type = models::GroupType::Fallback,
                                                          .proxies = List<std::string>{"Tokyo"},
                                                          .order = "a1"}});
    }));
    await(db().rulesDao().upsertRule(stored(), kProfile));
    keep(providers::profileRulesProvider(kProfile));
    keep(providers::customProfileDataProvider(kProfile));
    processEventsUntil(
        [&] {
          return container().read(providers::customProfileDataProvider(kProfile)).has_value() && rules().size() == 1;
        },
        3s);
  }

  QWidget& sheetRoot() override { return root; }
  void settleSheet() override { settleUi(30ms); }

  static Rule stored() {
    Rule rule = Rule::parse("GEOIP,CN,Proxies", 111);
    rule.order = "a0";
    return rule;
  }
  std::vector<Rule> rules() {
    const auto value = container().read(providers::profileRulesProvider(kProfile));
    return value.valueOrNull() ? value.valueOrNull()->toVector() : std::vector<Rule>();
  }
  AddOrEditRuleView* open(std::optional<Rule> rule) {
    async::detach(openRuleEditor(root.home(), container(), kProfile, std::move(rule)));
    AddOrEditRuleView* view = nullptr;
    processEventsUntil([&] { return (view = brisel::childOfType<AddOrEditRuleView>(&root)) != nullptr; }, 3s);
    settleSheet();
    return view;
  }
  // A loaded machine (the sanitizer build beside other tests) needs several seconds for the save.
  bool closed() {
    return processEventsUntil([&] { return brisel::childOfType<AddOrEditRuleView>(&root) == nullptr; }, 10s);
  }
  // The bar takes its actions once the sheet has settled, which a loaded machine may delay.
  void save(AddOrEditRuleView* view) {
    QWidget* found = nullptr;
    processEventsUntil([&] { return (found = scaffoldBarButton(view->scaffold(), QStringLiteral("Save"))); }, 5s);
    if (!found) {
      ADD_FAILURE() << "no Save";
      return;
    }
    clickWhereUserWould(found);
    settleSheet();
  }
  void answer(const QString& label) { answerAlertOver(&root, label); }
  // The editor takes a pick once its page has gone, a turn of the loop after the page itself.
  bool taken(AddOrEditRuleView* view, const std::function<bool(const Rule&)>& holds) {
    return processEventsUntil([&] { return holds(view->currentRule()); }, 3s);
  }
};

TEST_F(EditRuleViewTest, ASaveRefusesWhatCouldNotBeWrittenAndANewRuleLandsOnTop) {
  struct Case {
    const char* label;
    std::optional<const char*> line;  // none: a new rule
    std::optional<RuleAction> picked;
    const char* typed;
    std::optional<const char*> refusal;
  };
  const Case cases[] = {
      {"a new rule untouched", std::nullopt, std::nullopt, "", "Content cannot be empty"},
      {"a port that is no number", std::nullopt, RuleAction::DST_PORT, "http",
       "Enter numbers or ranges such as 80 "
       "or 8000-9000, separated by /"},
      {"a network but tcp or udp", std::nullopt, RuleAction::NETWORK, "icmp", "Only tcp or udp is supported"},
      {"a DSCP mark too high", std::nullopt, RuleAction::DSCP, "64", "A DSCP mark cannot exceed 63"},
      {"a sub-rule", "SUB-RULE,(DOMAIN,a.com),inner", std::nullopt, "", "inner is an invalid SUB_RULE"},
      {"a network in capitals", std::nullopt, RuleAction::NETWORK, "TCP", std::nullopt},
      {"a match without content", std::nullopt, RuleAction::MATCH, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Rule> before = rules();
    AddOrEditRuleView* view = open(c.line ? std::optional(Rule::parse(*c.line, 121)) : std::nullopt);
    ASSERT_NE(view, nullptr);
    if (c.picked) {
      clickLabel(view->rowOf(QStringLiteral("type")));
      auto* types = sheet<RuleAction>();
      ASSERT_NE(types, nullptr);
      pick<RuleAction>(
          types, [](const RuleAction& a) { return QString::fromUtf8(records::enumName(a).data()); },
          QString::fromUtf8(records::enumName(*c.picked).data()));
      ASSERT_TRUE(sheetGone<RuleAction>());
      ASSERT_TRUE(taken(view, [&](const Rule& rule) { return rule.ruleAction == *c.picked; }));
    }
    if (*c.typed) type(view->rowOf(QStringLiteral("content")), QString::fromUtf8(c.typed));
    save(view);
    if (c.refusal) {
      EXPECT_EQ(alertQuestionOver(&root), QString::fromUtf8(*c.refusal));
      answer(QStringLiteral("Confirm"));
      EXPECT_NE(brisel::childOfType<AddOrEditRuleView>(&root), nullptr) << "the sheet stays";
      EXPECT_EQ(rules(), before) << "nothing is written";
      async::detach(brisel::childOfType<form::NestedFormSheetHost>(&root)->handleDismiss(false));
      // "Save the changes?": not saved, the sheet goes.
      if (alertQuestionOver(&root)) answer(QStringLiteral("Cancel"));
      ASSERT_TRUE(closed());
      continue;
    }
    ASSERT_TRUE(closed());
    const std::vector<Rule> after = rules();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(after.front().id, -1);
    EXPECT_LT(after.front().order, after[1].order) << "a new rule lands at the top";
    EXPECT_EQ(std::vector<Rule>(after.begin() + 1, after.end()), before);
  }
  EXPECT_EQ(rules().front().value(), "MATCH,DIRECT");
  EXPECT_EQ(rules()[1].value(), "NETWORK,TCP,DIRECT");
  // The table follows.
  settleSheet();
  EXPECT_EQ(await(db().rulesDao().rulesOfProfile(kProfile).get()).size(), 3u);
}

TEST_F(EditRuleViewTest, TheTargetPickerListsWhatTheProfileHasAndAGroupHidesTheStrategyItIsNamedAfter) {
  AddOrEditRuleView* view = open(stored());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(static_cast<form::FormRow*>(view->rowOf(QStringLiteral("target")))->hasError());

  clickLabel(view->rowOf(QStringLiteral("type")));
  auto* types = sheet<RuleAction>();
  ASSERT_NE(types, nullptr);
  const auto typeSections =
      contentsOf<RuleAction>(types, [](const RuleAction& a) { return QString::fromUtf8(records::enumName(a).data()); });
  ASSERT_EQ(typeSections.size(), 1u);
  EXPECT_EQ(typeSections[0].second.size(), 36u);
  EXPECT_EQ(std::count(typeSections[0].second.begin(), typeSections[0].second.end(), QStringLiteral("SUB_RULE")), 0);
  back<RuleAction>();

  clickLabel(view->rowOf(QStringLiteral("target")));
  auto* targets = sheet<std::string>();
  ASSERT_NE(targets, nullptr);
  const auto label = [](const std::string& name) { return QString::fromStdString(name); };
  using Sections = std::vector<std::pair<QString, std::vector<QString>>>;
  EXPECT_EQ(contentsOf<std::string>(targets, label),
            (Sections{{QStringLiteral("Basic strategies"),
                       {"REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "GLOBAL"}},
                      {QStringLiteral("Rule target"), {"Proxies", "DIRECT"}},
                      {QStringLiteral("Local proxies"), {"Tokyo"}}}));
  pick<std::string>(targets, label, QStringLiteral("DIRECT"));
  ASSERT_TRUE(sheetGone<std::string>());
  EXPECT_TRUE(taken(view, [](const Rule& rule) { return rule.ruleTarget == "DIRECT"; }));
  EXPECT_EQ(view->currentRule().ruleTarget, "DIRECT");
  EXPECT_EQ(rules().front().ruleTarget, "Proxies") << "nothing is stored before Save";
}

TEST_F(EditRuleViewTest, ASourceMatchHoldsTheResolveSwitchOnAndDeleteAsksFirst) {
  Rule rule = Rule::parse("IP-CIDR,10.0.0.0/8,Gone,src", 111);
  rule.order = "a0";
  await(db().rulesDao().upsertRule(rule, kProfile));
  processEventsUntil([&] { return rules().front().ruleAction == RuleAction::IP_CIDR; }, 3s);
  AddOrEditRuleView* view = open(rule);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(static_cast<form::FormRow*>(view->rowOf(QStringLiteral("target")))->hasError());
  auto* noResolve = brisel::childOfType<brisel::Switch>(view->rowOf(QStringLiteral("noResolve")));
  ASSERT_NE(noResolve, nullptr);
  EXPECT_TRUE(noResolve->value());
  EXPECT_FALSE(noResolve->isEnabled());
  EXPECT_EQ(rule.value(), "IP-CIDR,10.0.0.0/8,Gone,src");

  // Source matching off: the switch shows the stored flag, off, and takes taps again.
  clickSwitch(view->rowOf(QStringLiteral("src")));
  noResolve = brisel::childOfType<brisel::Switch>(view->rowOf(QStringLiteral("noResolve")));
  ASSERT_NE(noResolve, nullptr);
  EXPECT_FALSE(noResolve->value());
  EXPECT_TRUE(noResolve->isEnabled());
  clickSwitch(view->rowOf(QStringLiteral("noResolve")));
  EXPECT_EQ(view->currentRule().value(), "IP-CIDR,10.0.0.0/8,Gone,no-resolve");

  // Delete asks; a decline keeps the rule, a confirmation deletes it and closes the sheet.
  clickLabel(view->rowOf(QStringLiteral("delete")));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("Are you sure you want to delete this Rule?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(rules().size(), 1u);
  clickLabel(view->rowOf(QStringLiteral("delete")));
  answer(QStringLiteral("Delete"));
  ASSERT_TRUE(closed());
  EXPECT_TRUE(rules().empty());
}

}  // namespace edit_rule_test
}  // namespace korvel::screens::custom
