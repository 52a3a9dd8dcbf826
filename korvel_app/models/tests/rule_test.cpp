#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "korvel_app/models/record_ids.h"
#include "korvel_app/models/rule.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

using Text = std::optional<std::string>;

TEST(RuleLines, ParseAndFormat) {
  struct Case {
    const char* line;
    RuleAction action;
    Text content;
    Text target;
    Text provider;
    Text subRule;
    bool noResolve;
    bool src;
    const char* formatted;
  };
  const Case cases[] = {
      {"", RuleAction::DOMAIN, {}, "DIRECT", {}, {}, false, false, "DOMAIN,DIRECT"},
      {",x,y", RuleAction::DOMAIN, {}, "DIRECT", {}, {}, false, false, "DOMAIN,DIRECT"},
      {"match,Proxy", RuleAction::MATCH, {}, "Proxy", {}, {}, false, false, "MATCH,Proxy"},
      {"MATCH", RuleAction::MATCH, {}, {}, {}, {}, false, false, "MATCH"},
      {"FOO,a,b", RuleAction::DOMAIN, "a", "b", {}, {}, false, false, "DOMAIN,a,b"},
      {"RULE-SET,cn,DIRECT,no-resolve", RuleAction::RULE_SET, {}, "DIRECT", "cn", {}, true, false,
       "RULE-SET,cn,DIRECT,no-resolve"},
      {"SUB-RULE,(NETWORK,tcp),sub1", RuleAction::SUB_RULE, "(NETWORK,tcp)", {}, {}, "sub1", false, false,
       "SUB-RULE,(NETWORK,tcp),sub1"},
      {"AND,((DOMAIN,ads),(NETWORK,udp)),REJECT", RuleAction::AND, "((DOMAIN,ads),(NETWORK,udp))", "REJECT", {}, {},
       false, false, "AND,((DOMAIN,ads),(NETWORK,udp)),REJECT"},
      {"AND,DIRECT", RuleAction::AND, {}, "DIRECT", {}, {}, false, false, "AND,DIRECT"},
      {"OR,((DOMAIN,a),(DOMAIN,b),(DOMAIN,c),(DOMAIN , d)),Proxy", RuleAction::OR,
       "((DOMAIN,a),(DOMAIN,b),(DOMAIN,c),(DOMAIN,d))", "Proxy", {}, {}, false, false,
       "OR,((DOMAIN,a),(DOMAIN,b),(DOMAIN,c),(DOMAIN,d)),Proxy"},
      {"DOMAIN-REGEX,^a{1,3}$,DIRECT", RuleAction::DOMAIN_REGEX, "^a{1,3}$", "DIRECT", {}, {}, false, false,
       "DOMAIN-REGEX,^a{1,3}$,DIRECT"},
      {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve,src", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", {}, {}, true, true,
       "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve"},
      {"DOMAIN,ads,DIRECT,no-resolve", RuleAction::DOMAIN, "ads", "DIRECT", {}, {}, true, false, "DOMAIN,ads,DIRECT"},
      {"DOMAIN,,DIRECT", RuleAction::DOMAIN, {}, "DIRECT", {}, {}, false, false, "DOMAIN,DIRECT"},
      {" domain-suffix , example.com , Proxy , NO-RESOLVE ", RuleAction::DOMAIN_SUFFIX, "example.com", "Proxy", {}, {},
       false, false, "DOMAIN-SUFFIX,example.com,Proxy"},
      {"RULE-SET, LAN, DIRECT", RuleAction::RULE_SET, {}, "DIRECT", "LAN", {}, false, false, "RULE-SET,LAN,DIRECT"},
  };
  for (const auto& c : cases) {
    const Rule r = Rule::parse(c.line, 7);
    EXPECT_EQ(r.id, 7) << c.line;
    EXPECT_EQ(r.ruleAction, c.action) << c.line;
    EXPECT_EQ(r.content, c.content) << c.line;
    EXPECT_EQ(r.ruleTarget, c.target) << c.line;
    EXPECT_EQ(r.ruleProvider, c.provider) << c.line;
    EXPECT_EQ(r.subRule, c.subRule) << c.line;
    EXPECT_EQ(r.noResolve, c.noResolve) << c.line;
    EXPECT_EQ(r.src, c.src) << c.line;
    EXPECT_EQ(r.profileId, std::nullopt) << c.line;
    EXPECT_EQ(r.order, std::nullopt) << c.line;
    EXPECT_EQ(r.value(), c.formatted) << c.line;
  }
  // DOMAIN,DIRECT reads back with DIRECT as its payload.
  const Rule again = Rule::parse("DOMAIN,DIRECT", 1);
  EXPECT_EQ(again.content, "DIRECT");
  EXPECT_EQ(again.ruleTarget, std::nullopt);
}

TEST(RuleLines, NewRulesGetTheInstalledIdentifiers) {
  static std::int64_t next = 100;
  RecordIdSource previous = setRecordIdSource([] { return next++; });
  EXPECT_EQ(Rule::parse("MATCH,A").id, 100);
  EXPECT_EQ(Rule::parse("MATCH,A").id, 101);
  setRecordIdSource(previous);
  // The models' own identifiers are unique.
  const std::int64_t a = newRecordId();
  const std::int64_t b = newRecordId();
  EXPECT_NE(a, b);
  EXPECT_GT(a, 0);
}

TEST(RuleLines, KeywordsAndActionGroups) {
  EXPECT_EQ(ruleKeyword(RuleAction::PROCESS_NAME_WILDCARD), "PROCESS-NAME-WILDCARD");
  EXPECT_EQ(ruleActionOfKeyword("SRC-IP-CIDR"), RuleAction::SRC_IP_CIDR);
  EXPECT_EQ(ruleActionOfKeyword("SRC_IP_CIDR"), std::nullopt);
  for (RuleAction a : records::enumValues<RuleAction>()) EXPECT_EQ(ruleActionOfKeyword(ruleKeyword(a)), a);

  const auto& payload = payloadRuleActions();
  EXPECT_EQ(payload.size(), records::enumValues<RuleAction>().size() - 3);
  for (RuleAction a : {RuleAction::MATCH, RuleAction::RULE_SET, RuleAction::SUB_RULE})
    EXPECT_EQ(std::find(payload.begin(), payload.end(), a), payload.end());
  EXPECT_EQ(payload[0], RuleAction::DOMAIN);

  int flagged = 0;
  for (RuleAction a : records::enumValues<RuleAction>()) flagged += supportsNoResolve(a);
  EXPECT_EQ(flagged, 6);
  EXPECT_TRUE(supportsNoResolve(RuleAction::RULE_SET));
  EXPECT_FALSE(supportsNoResolve(RuleAction::DOMAIN));

  EXPECT_EQ(ruleTargetNames(), (List<std::string>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE",
                                                   "COMPATIBLE", "GLOBAL"}));
  EXPECT_TRUE(ruleTargets().contains("REJECT-DROP"));
  EXPECT_FALSE(ruleTargets().contains("REJECT_DROP"));
  EXPECT_EQ(baseTargetNames(),
            (List<std::string>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"}));
  EXPECT_FALSE(baseTargets().contains("GLOBAL"));
}

TEST(RuleLines, PayloadValidation) {
  struct Case {
    const char* line;
    std::optional<RulePayloadError> expected;
  };
  const Case cases[] = {
      {"DST-PORT,80,443,Proxy", std::nullopt},  // the payload is only 80
      {"DST-PORT,80/443,Proxy", std::nullopt},
      {"DST-PORT,1000-2000,Proxy", std::nullopt},
      {"DST-PORT,[80-90],Proxy", std::nullopt},
      {"DST-PORT,+80,Proxy", std::nullopt},
      {"DST-PORT,0x50,Proxy", std::nullopt},
      {"DST-PORT,,Proxy", std::nullopt},
      {"DST-PORT,*,Proxy", RulePayloadError::numberRange},
      {"DST-PORT,1-2-3,Proxy", RulePayloadError::numberRange},
      {"DST-PORT,-5,Proxy", RulePayloadError::numberRange},
      {"SRC-PORT,abc,Proxy", RulePayloadError::numberRange},
      {"UID,1.5,Proxy", RulePayloadError::numberRange},
      {"IN-PORT,///,Proxy", RulePayloadError::numberRange},
      {"DSCP,63,Proxy", std::nullopt},
      {"DSCP,0-63,Proxy", std::nullopt},
      {"DSCP,64,Proxy", RulePayloadError::dscpRange},
      {"DSCP,1/70,Proxy", RulePayloadError::dscpRange},
      {"DSCP,x,Proxy", RulePayloadError::numberRange},
      {"NETWORK,TCP,Proxy", std::nullopt},
      {"NETWORK,udp,Proxy", std::nullopt},
      {"NETWORK,icmp,Proxy", RulePayloadError::network},
      {"DOMAIN,***,Proxy", std::nullopt},
      {"MATCH,Proxy", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Rule::parse(c.line, 0).payloadError(), c.expected) << c.line;

  // Payloads with commas or over 28 pieces, set directly as an editor would.
  auto port = [](std::string payload) { return Rule{.ruleAction = RuleAction::DST_PORT, .content = payload}; };
  EXPECT_EQ(port(",,,").payloadError(), RulePayloadError::numberRange);
  EXPECT_EQ(port("80,443").payloadError(), std::nullopt);
  EXPECT_EQ(port("  ").payloadError(), std::nullopt);
  std::string many;
  for (int i = 0; i < 28; ++i) many += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ(port(many).payloadError(), std::nullopt);
  EXPECT_EQ(port(many + ",28").payloadError(), RulePayloadError::numberRange);
}

TEST(RuleLines, MatchTargetOfLines) {
  EXPECT_EQ(matchTargetOf({"MATCH,A", "DOMAIN,x,B", "MATCH"}), "A");
  EXPECT_EQ(matchTargetOf({"MATCH,A", "match,C"}), "C");
  EXPECT_EQ(matchTargetOf({"DOMAIN,x,B", "GEOIP,CN,DIRECT"}), std::nullopt);
  EXPECT_EQ(matchTargetOf({}), std::nullopt);
}

TEST(RuleLines, JsonFormLeavesTheProfileOut) {
  const Rule r{.id = 5,
               .profileId = 9,
               .ruleAction = RuleAction::DOMAIN_SUFFIX,
               .content = "a.com",
               .ruleTarget = "Proxy",
               .order = "a0"};
  const Json j = r.toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":5,"ruleAction":"DOMAIN_SUFFIX","content":"a.com","ruleTarget":"Proxy","ruleProvider":null,)"
            R"("subRule":null,"noResolve":false,"src":false,"order":"a0"})");
  EXPECT_EQ(Rule::fromJson(j), r.with(&Rule::profileId, std::nullopt));
}

// The number of the line the reader rejects, or nothing when it reads the whole text.
std::optional<int> rejectedLine(const std::string& text) {
  try {
    (void)parseRuleListText(text, {});
  } catch (const RuleLineException& e) {
    return e.lineNumber();
  }
  return std::nullopt;
}

TEST(RuleListText, WriterQuotesWhatYamlWouldMisread) {
  const List<Rule> rules = {Rule::parse("DOMAIN,ads,REJECT", 1), Rule::parse("DOMAIN-REGEX,^a: b$,DIRECT", 2),
                            Rule::parse("DOMAIN-KEYWORD,it's #1,Proxy", 3), Rule::parse("DOMAIN,x,Proxy:", 4)};
  const std::string text = ruleListText(rules);
  EXPECT_EQ(text,
            "- DOMAIN,ads,REJECT\n"
            "- 'DOMAIN-REGEX,^a: b$,DIRECT'\n"
            "- 'DOMAIN-KEYWORD,it''s #1,Proxy'\n"
            "- 'DOMAIN,x,Proxy:'\n");
  EXPECT_EQ(ruleListText({}), "");

  // Read back, every line keeps its rule and its identifier.
  const auto read = parseRuleListText(text, rules);
  ASSERT_EQ(read.size(), rules.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].lineNumber, static_cast<int>(i + 1));
    EXPECT_EQ(read[i].rule, rules[i]) << text;
  }
}

TEST(RuleListText, ReaderSkipsHeadersAndCommentsAndCountsEveryLine) {
  const std::string text =
      "rules: \n"
      "# a comment\n"
      "- DOMAIN,ads,DIRECT # why\n"
      "    - 'MATCH,Proxy'\n"
      "\n"
      "RULES ：\n"
      "-\tIP-CIDR,10.0.0.0/8,DIRECT,no-resolve\n"
      "- \"GEOIP,CN,DIRECT\"\n"
      "- 'broken\n";
  EXPECT_EQ(rejectedLine(text), 9);
  const auto read = parseRuleListText(text.substr(0, text.rfind("- 'broken")), {});
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].lineNumber, 3);
  EXPECT_EQ(read[0].rule.value(), "DOMAIN,ads,DIRECT");
  EXPECT_EQ(read[1].lineNumber, 4);
  EXPECT_EQ(read[1].rule.value(), "MATCH,Proxy");
  EXPECT_EQ(read[2].lineNumber, 7);
  EXPECT_TRUE(read[2].rule.noResolve);
  EXPECT_EQ(read[3].lineNumber, 8);
  EXPECT_EQ(read[3].rule.value(), "GEOIP,CN,DIRECT");
  for (const auto& r : read) {
    EXPECT_EQ(r.rule.profileId, std::nullopt);
    EXPECT_EQ(r.rule.order, std::nullopt);
  }

  for (const char* bad : {"FOO,a,b", "- payload: x", "rules:x"})
    EXPECT_EQ(rejectedLine(std::string("rules:\n") + bad + "\n"), 2) << bad;
}

TEST(RuleListText, ReaderReusesOneOldIdentifierPerOccurrence) {
  const List<Rule> old = {Rule{.id = 11, .ruleAction = RuleAction::DOMAIN, .content = "a", .ruleTarget = "X", .order = "a0"},
                          Rule{.id = 12, .ruleAction = RuleAction::DOMAIN, .content = "a", .ruleTarget = "X"},
                          Rule{.id = 13, .ruleAction = RuleAction::MATCH, .ruleTarget = "Y"}};
  const auto read = parseRuleListText("- DOMAIN,a,X\n- MATCH,Z\n- MATCH,Y\n", old);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].rule.id, 11);
  EXPECT_EQ(read[0].rule.order, std::nullopt);  // the caller gives order keys afterwards
  EXPECT_NE(read[1].rule.id, 12);               // a changed line is a new rule
  EXPECT_NE(read[1].rule.id, 13);
  EXPECT_EQ(read[2].rule.id, 13);

  const auto twice = parseRuleListText("- DOMAIN,a,X\n- DOMAIN,a,X\n- DOMAIN,a,X\n", old);
  EXPECT_EQ(twice[0].rule.id, 11);
  EXPECT_EQ(twice[1].rule.id, 12);
  EXPECT_NE(twice[2].rule.id, 11);
  EXPECT_NE(twice[2].rule.id, 12);

  // Lines of several old rules, interleaved, each taking its own identifiers in order.
  const List<Rule> mixed = {Rule::parse("DOMAIN,a,X", 21), Rule::parse("MATCH,Y", 22), Rule::parse("DOMAIN,a,X", 23),
                            Rule::parse("MATCH,Y", 24), Rule::parse("DOMAIN,a,X", 25)};
  const auto interleaved = parseRuleListText("- MATCH,Y\n- DOMAIN,a,X\n- DOMAIN,a,X\n- MATCH,Y\n- MATCH,Y\n", mixed);
  ASSERT_EQ(interleaved.size(), 5u);
  EXPECT_EQ(interleaved[0].rule.id, 22);
  EXPECT_EQ(interleaved[1].rule.id, 21);
  EXPECT_EQ(interleaved[2].rule.id, 23);
  EXPECT_EQ(interleaved[3].rule.id, 24);
  for (const std::int64_t id : {21, 22, 23, 24, 25}) EXPECT_NE(interleaved[4].rule.id, id);
}

TEST(RuleListText, ReaderUnquotesEntriesAsYamlDoes) {
  const auto read = parseRuleListText(
      "- 'DOMAIN-KEYWORD,it''s: #1,Proxy' # why\n"
      "- \"DOMAIN,caf\\u00e9.example,\\\"X\\\"\"\n"
      "- \"DOMAIN-REGEX,a\\\\d,Y\"\n",
      {});
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].rule.value(), "DOMAIN-KEYWORD,it's: #1,Proxy");
  EXPECT_EQ(read[1].rule.value(), "DOMAIN,caf\u00e9.example,\"X\"");
  EXPECT_EQ(read[2].rule.value(), "DOMAIN-REGEX,a\\d,Y");

  // An entry YAML refuses stays as written, quotes and all, and so names no rule.
  for (const char* bad : {"- \"DOMAIN,a\\q,X\"", "- 'DOMAIN,a,X' extra", "- 'DOMAIN,a,X"})
    EXPECT_EQ(rejectedLine(std::string("- MATCH,Y\n") + bad + "\n"), 2) << bad;
}

// Every line of a published classical rule set reads and writes back unchanged.
TEST(RuleListText, PublishedClassicalRuleSetsRoundTrip) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_FIXTURES_DIR) / "rule-providers";
  const auto list = dir / "meta-rules-dat-geosite-classical-google.list";
  const auto yaml = dir / "loyalsoldier-clash-rules-applications.txt";
  if (!std::filesystem::exists(list) || !std::filesystem::exists(yaml)) GTEST_SKIP() << "no shared fixtures at " << dir;

  std::ifstream in(list, std::ios::binary);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    EXPECT_EQ(Rule::parse(line, 0).value(), line);
    EXPECT_EQ(Rule::parse(line, 0).payloadError(), std::nullopt) << line;
    ++lines;
  }
  EXPECT_GT(lines, 1000);

  std::ifstream yin(yaml, std::ios::binary);
  std::stringstream text;
  text << yin.rdbuf();
  std::string body = text.str();
  body = body.substr(body.find('\n') + 1);  // past the "payload:" header
  const auto read = parseRuleListText(body, {});
  ASSERT_FALSE(read.empty());
  for (const auto& r : read) EXPECT_EQ(r.rule.ruleAction, RuleAction::PROCESS_NAME);
}

}  // namespace
}  // namespace korvel::models
