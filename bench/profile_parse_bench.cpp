// Reading what the profile editors read: a rule list text (the rule editor's text mode, with
// the old rules' identifiers reused) of 10,000 and of 100,000 rules, once as written and once
// with every line quoted, and the YAML text of one proxy group with 5,000 members (the group
// editor's text mode), and a generated profile of 3,000 proxies and 30,000 rules, read alone and
// read on the custom import's typed road. The floor of each is libyaml's event parser running
// over the same text, every event deleted as it comes: every reader of these texts does at
// least that much. After the runs the ratios of the medians are printed, with the growth from
// 10,000 to 100,000 rules (10 when the read grows linearly).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/generated_profile.h"
#include "bench/libyaml_parse.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/models/yaml_read.h"
#include "korvel_app/providers/custom_import.h"
#include "platform/records/json.h"

namespace profile_parse_bench {

using namespace korvel;
using namespace korvel::models;

constexpr int kSmallList = 10'000;
constexpr int kLargeList = 100'000;
constexpr int kMembers = 5'000;

// A mix like a large subscription's rules: domain and address rules, rule sets, logic rules,
// and one line in a hundred that needs quoting.
List<Rule> makeRuleList(int count) {
  std::vector<Rule> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    std::string line;
    switch (i % 10) {
      case 0: line = "DOMAIN-SUFFIX,site" + n + ".example,Proxy"; break;
      case 1: line = "DOMAIN,api" + n + ".example.com,DIRECT"; break;
      case 2: line = "DOMAIN-KEYWORD,kw" + n + ",REJECT"; break;
      case 3: line = "IP-CIDR,10." + std::to_string(i % 256) + ".0.0/16,DIRECT,no-resolve"; break;
      case 4: line = "GEOIP,CN,DIRECT"; break;
      case 5: line = "RULE-SET,set" + n + ",Proxy"; break;
      case 6: line = "AND,((DOMAIN,a" + n + ".example),(NETWORK,udp)),REJECT"; break;
      case 7: line = "DST-PORT,443,Proxy"; break;
      case 8: line = "PROCESS-NAME,app" + n + ",DIRECT"; break;
      default: line = i % 100 == 9 ? "DOMAIN-REGEX,^a: " + n + "$,Proxy" : "DOMAIN-SUFFIX,cdn" + n + ".net,Proxy";
    }
    out.push_back(Rule::parse(line, i + 1));
  }
  return List<Rule>(std::move(out));
}

struct RuleTexts {
  List<Rule> rules;
  std::string text;    // as the rule editor writes it
  std::string quoted;  // every line single-quoted
};

const RuleTexts& ruleTexts(int count) {
  static std::map<int, RuleTexts> made;
  auto it = made.find(count);
  if (it != made.end()) return it->second;
  RuleTexts t{.rules = makeRuleList(count)};
  t.text = "rules:\n" + ruleListText(t.rules);
  t.quoted = "rules:\n";
  for (const Rule& rule : t.rules) {
    t.quoted += "- '";
    for (char c : rule.value()) {
      if (c == '\'') t.quoted += '\'';
      t.quoted += c;
    }
    t.quoted += "'\n";
  }
  return made.emplace(count, std::move(t)).first->second;
}

const ProxyGroup& editedGroup() {
  static const ProxyGroup group{.id = 1, .name = "Big", .type = GroupType::Selector, .order = "a0"};
  return group;
}

const std::string& groupText() {
  static const std::string text = [] {
    std::string t = "name: Big\ntype: url-test\nurl: https://www.gstatic.com/generate_204\ninterval: 300\n"
                    "tolerance: 50\nuse: [sub-a, sub-b]\nuse-position: {sub-a: 10, sub-b: 4000}\nproxies:\n";
    for (int i = 0; i < kMembers; ++i) t += "  - 'HK " + std::to_string(i) + " | 1.5x'\n";
    return t;
  }();
  return text;
}

void parseEvents(benchmark::State& state, const std::string& text) {
  for (auto _ : state) korvel::bench::libyamlParse(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void readRuleList(benchmark::State& state, const std::string& text, const List<Rule>& old) {
  for (auto _ : state) {
    auto rules = parseRuleListText(text, old);
    benchmark::DoNotOptimize(rules);
  }
  const auto check = parseRuleListText(text, old);
  if (check.size() != old.size() || check.back().rule != old.back()) {
    state.SkipWithError("the rule list did not read back");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EventParseRuleList(benchmark::State& state) {
  parseEvents(state, ruleTexts(static_cast<int>(state.range(0))).text);
}

void BM_ParseRuleList(benchmark::State& state) {
  const RuleTexts& t = ruleTexts(static_cast<int>(state.range(0)));
  readRuleList(state, t.text, t.rules);
}

void BM_EventParseQuotedRuleList(benchmark::State& state) {
  parseEvents(state, ruleTexts(static_cast<int>(state.range(0))).quoted);
}

void BM_ParseQuotedRuleList(benchmark::State& state) {
  const RuleTexts& t = ruleTexts(static_cast<int>(state.range(0)));
  readRuleList(state, t.quoted, t.rules);
}

void BM_EventParseGroup(benchmark::State& state) { parseEvents(state, groupText()); }

// Our reader alone: typing, order and caps, without decoding records.
void readYamlOf(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    Json doc = readYaml(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadYamlGroup(benchmark::State& state) { readYamlOf(state, groupText()); }

void BM_ProxyGroupFromYaml(benchmark::State& state) {
  const std::string& text = groupText();
  for (auto _ : state) {
    ProxyGroup group = proxyGroupFromYaml(editedGroup(), text);
    benchmark::DoNotOptimize(group);
  }
  const ProxyGroup check = proxyGroupFromYaml(editedGroup(), text);
  if (!check.proxies || check.proxies->size() != static_cast<std::size_t>(kMembers) || !check.usePosition ||
      check.usePosition->size() != 2) {
    state.SkipWithError("the group did not read back");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const std::string& profileText() {
  static const std::string text = korvel::bench::generatedProfile();
  return text;
}

void BM_EventParseProfile(benchmark::State& state) { parseEvents(state, profileText()); }

void BM_ReadYamlProfile(benchmark::State& state) { readYamlOf(state, profileText()); }

// The custom import's road: the UTF-8 check, the read, and the typed records of every section.
void BM_CustomImportProfile(benchmark::State& state) {
  const providers::CustomImportInput input{.document = profileText()};
  for (auto _ : state) {
    providers::CustomProfileImport imported = providers::readCustomProfileImport(input);
    benchmark::DoNotOptimize(imported);
  }
  const providers::CustomProfileImport check = providers::readCustomProfileImport(input);
  if (check.proxies.size() != static_cast<std::size_t>(korvel::bench::kProxies) ||
      check.rules.size() != static_cast<std::size_t>(korvel::bench::kRules)) {
    state.SkipWithError("the profile did not import whole");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.document.size()));
}

std::vector<korvel::bench::Ratio> ratios() {
  std::vector<korvel::bench::Ratio> out;
  for (const int n : {kSmallList, kLargeList}) {
    const std::string size = "/" + std::to_string(n);
    const std::string rules = std::to_string(n) + " rules";
    out.push_back({"rule list text read (ids reused), " + rules + ", vs the event parser",
                   "BM_ParseRuleList" + size, "BM_EventParseRuleList" + size});
    out.push_back({"quoted rule list text read (ids reused), " + rules + ", vs the event parser",
                   "BM_ParseQuotedRuleList" + size, "BM_EventParseQuotedRuleList" + size});
    out.push_back({"quoted vs as-written rule list text read, " + rules, "BM_ParseQuotedRuleList" + size,
                   "BM_ParseRuleList" + size});
  }
  const std::string large = "/" + std::to_string(kLargeList);
  const std::string small = "/" + std::to_string(kSmallList);
  const std::string growth = ", " + std::to_string(kLargeList) + " vs " + std::to_string(kSmallList) + " rules";
  out.push_back({"rule list text read" + growth, "BM_ParseRuleList" + large, "BM_ParseRuleList" + small});
  out.push_back({"quoted rule list text read" + growth, "BM_ParseQuotedRuleList" + large,
                 "BM_ParseQuotedRuleList" + small});
  out.push_back({"event parser" + growth, "BM_EventParseRuleList" + large, "BM_EventParseRuleList" + small});
  out.push_back({"group YAML read alone vs the event parser", "BM_ReadYamlGroup", "BM_EventParseGroup"});
  out.push_back({"group YAML applied to a group vs the event parser", "BM_ProxyGroupFromYaml", "BM_EventParseGroup"});
  out.push_back({"profile YAML read alone vs the event parser (at most 4)", "BM_ReadYamlProfile", "BM_EventParseProfile"});
  out.push_back({"profile imported on the typed road vs the event parser (at most 4)", "BM_CustomImportProfile",
                 "BM_EventParseProfile"});
  return out;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_EventParseRuleList)->Arg(kSmallList)->Arg(kLargeList)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ParseRuleList)->Arg(kSmallList)->Arg(kLargeList)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_EventParseQuotedRuleList)->Arg(kSmallList)->Arg(kLargeList)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ParseQuotedRuleList)->Arg(kSmallList)->Arg(kLargeList)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_EventParseGroup)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ReadYamlGroup)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ProxyGroupFromYaml)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_EventParseProfile)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_ReadYamlProfile)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_CustomImportProfile)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(argc, argv, ratios(), [] {
    std::printf("rule lists: %d and %d rules (%zu and %zu bytes, quoted %zu and %zu); group: %d members, %zu bytes; "
                "profile: %d proxies, %d rules, %zu bytes\n",
                kSmallList, kLargeList, ruleTexts(kSmallList).text.size(), ruleTexts(kLargeList).text.size(),
                ruleTexts(kSmallList).quoted.size(), ruleTexts(kLargeList).quoted.size(), kMembers, groupText().size(),
                korvel::bench::kProxies, korvel::bench::kRules, profileText().size());
  });
}

KORVEL_BENCH_ENTRY(profile_parse_bench, run);

}  // namespace profile_parse_bench
