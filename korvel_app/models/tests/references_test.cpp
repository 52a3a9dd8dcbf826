#include <gtest/gtest.h>

#include <string>

#include "korvel_app/models/references.h"
#include "korvel_app/models/rule.h"

namespace korvel::models {
namespace {

TEST(RuleSetReferences, OfRules) {
  struct Case {
    const char* line;
    List<std::string> references;
    Renames renames;
    const char* renamedLine;
  };
  const Case cases[] = {
      {"RULE-SET,cn,DIRECT,no-resolve", {"cn"}, {{"cn", "china"}}, "RULE-SET,china,DIRECT,no-resolve"},
      {"AND,((RULE-SET,a),(NETWORK,tcp)),DIRECT", {"a"}, {{"a", "b"}}, "AND,((RULE-SET,b),(NETWORK,tcp)),DIRECT"},
      {"OR,((rule-set , a ,x),(RULE-SET,b)),DIRECT",  // parts are trimmed when the line is split
       {"a", "b"},
       {{"a", "A"}, {"b", "B"}},
       "OR,((rule-set,A,x),(RULE-SET,B)),DIRECT"},
      {"NOT,((RULE-SET,a),(RULE-SET,a)),REJECT", {"a", "a"}, {{"a", "z"}}, "NOT,((RULE-SET,z),(RULE-SET,z)),REJECT"},
      {"SUB-RULE,(OR,((RULE-SET,x),(DOMAIN,y))),sub", {"x"}, {{"y", "q"}}, "SUB-RULE,(OR,((RULE-SET,x),(DOMAIN,y))),sub"},
      {"DOMAIN,RULE-SET,DIRECT", {}, {{"RULE-SET", "x"}}, "DOMAIN,RULE-SET,DIRECT"},
      {"AND,DIRECT", {}, {{"a", "b"}}, "AND,DIRECT"},
      {"RULE-SET", {}, {{"a", "b"}}, "RULE-SET"},
  };
  for (const auto& c : cases) {
    const Rule rule = Rule::parse(c.line, 3).with(&Rule::order, std::string("a1"));
    EXPECT_EQ(rule.ruleSetReferences(), c.references) << c.line;
    const Rule renamed = rule.renameRuleSets(c.renames);
    EXPECT_EQ(renamed.value(), c.renamedLine) << c.line;
    EXPECT_EQ(renamed.id, 3);
    EXPECT_EQ(renamed.order, "a1");
    EXPECT_EQ(renamed.noResolve, rule.noResolve);
  }
}

TEST(RuleSetReferences, NestedConditionsKeepTheirSpacing) {
  const Rule rule{.ruleAction = RuleAction::AND, .content = "((rule-set , a ,x),( RULE-SET\t,\tb ))"};
  EXPECT_EQ(rule.ruleSetReferences(), (List<std::string>{"a", "b"}));
  EXPECT_EQ(rule.renameRuleSets({{"a", "n1"}, {"b", "n2"}}).content, "((rule-set , n1 ,x),( RULE-SET\t,\tn2 ))");
  // A name runs to the comma or parenthesis and may hold inner spaces; an opening
  // parenthesis ends no name.
  const Rule spaced{.ruleAction = RuleAction::OR, .content = "((RULE-SET,my set),(RULE-SET,x(y)),(RULE-SET,))"};
  EXPECT_EQ(spaced.ruleSetReferences(), (List<std::string>{"my set"}));
}

TEST(RuleSetReferences, PrefixedEntries) {
  struct Case {
    const char* entry;
    bool policyKey;
    List<std::string> names;
  };
  const Case cases[] = {
      {"rule-set:a,b", false, {"a", "b"}},
      {"rule-set:a:b", true, {"a:b"}},
      {"rule-set:a:b", false, {"a"}},
      {"rule-set:a,b:c", true, {"a", "b"}},
      {"RULE-SET:x", false, {"x"}},
      {"rule-set:a, b", false, {"a", " b"}},
      {"geosite:cn", false, {}},
      {"rule-set", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ruleSetNamesIn(c.entry, c.policyKey), c.names) << c.entry;
  EXPECT_EQ(ruleSetNameSpan("rule-set:ab:cd", false), (std::pair<std::size_t, std::size_t>{9, 11}));
  EXPECT_EQ(ruleSetNameSpan("geoip:cn"), std::nullopt);

  const Renames renames = {{"a", "A"}, {"b", "B"}};
  EXPECT_EQ(renameRuleSetsInEntry("rule-set:a,b:8.8.8.8", renames), "rule-set:A,B:8.8.8.8");
  EXPECT_EQ(renameRuleSetsInEntry("rule-set:a, b", renames), "rule-set:A, b");  // names are not trimmed
  EXPECT_EQ(renameRuleSetsInEntry("RULE-SET:a", renames), "RULE-SET:A");
  EXPECT_EQ(renameRuleSetsInEntry("geosite:a", renames), "geosite:a");
  EXPECT_EQ(renameRuleSetsInEntry("rule-set:a:b", renames, true), "rule-set:a:b");
}

TEST(RuleSetReferences, PolicyKeysThatBecomeEqualMerge) {
  const Map<std::string, std::string> policy = {
      {"rule-set:a", "1.1.1.1"}, {"+.lan", "system"}, {"rule-set:b", "8.8.8.8"}};
  const auto renamed = renameRuleSetKeys(policy, {{"a", "b"}});
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed.entries()[0].first, "rule-set:b");
  EXPECT_EQ(renamed.entries()[0].second, "8.8.8.8");
  EXPECT_EQ(renamed.entries()[1].first, "+.lan");
}

TEST(RuleSetReferences, LeadingConditionOfEntriesWrittenAsRules) {
  const Renames renames = {{"cn", "china"}};
  struct Case {
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {"RULE-SET,cn,fake-ip", "RULE-SET,china,fake-ip"},
      {"  rule-set , cn ", "  rule-set , china "},
      {"RULE-SET,cn", "RULE-SET,china"},
      {"RULE-SET,cnx,fake-ip", "RULE-SET,cnx,fake-ip"},
      {"DOMAIN,RULE-SET,cn", "DOMAIN,RULE-SET,cn"},
      {"MATCH,fake-ip", "MATCH,fake-ip"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::renameLeadingRuleSet(c.entry, renames), c.expected) << c.entry;
  auto m = detail::matchLeadingRuleSet("RULE-SET,(a),b");
  ASSERT_TRUE(m);
  EXPECT_EQ(std::string("RULE-SET,(a),b").substr(m->nameStart, m->nameEnd - m->nameStart), "(a)");
}

}  // namespace
}  // namespace korvel::models
