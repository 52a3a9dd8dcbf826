// Reading what the profile editors read: a rule list text (the rule editor's text mode, with
// the old rules' identifiers reused) of 10,000 and of 100,000 rules, once as written and once
// with every line quoted, and the YAML text of one proxy group with 5,000 members (the group
// editor's text mode), and generated profiles of 3,000 proxies and 1,000 to 100,000 rules, read
// alone and read on the custom import's typed road. The floor of each is libyaml's event parser
// running over the same text, every event deleted as it comes: every reader of these texts does
// at least that much.
//
// Each benchmark times its side and its floor in turn inside every iteration, so that both meet
// the same machine; its counter "ratio" is the first over the second, and the lines after the
// table are the medians, least and most of those ratios over the repetitions. The growth lines time the read of
// 100,000 rules against the read of 10,000 (10 when the read grows linearly), and the last line
// divides the typed road's ratio at 100,000 rules by its ratio at 10,000 (1 when it is linear).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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
// The profiles' rule counts; 30,000 is the profile the other benches use.
constexpr int kProfileRules[] = {1'000, 10'000, korvel::bench::kRules, 100'000};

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

// Times `measured` and `floor` in turn and reports both and their ratio.
template <class Measured, class Floor>
void inTurn(benchmark::State& state, Measured&& measured, Floor&& floor) {
  const auto [measuredSeconds, floorSeconds] = korvel::bench::timeInTurn(state, measured, floor);
  const double n = static_cast<double>(state.iterations());
  state.counters["measured ms"] = measuredSeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = measuredSeconds / floorSeconds;
}

void parseEvents(const std::string& text) { korvel::bench::libyamlParse(text); }

void readRuleList(const RuleTexts& t, const std::string& text) {
  auto rules = parseRuleListText(text, t.rules);
  benchmark::DoNotOptimize(rules);
}

bool ruleListReadsBack(const RuleTexts& t, const std::string& text) {
  const auto check = parseRuleListText(text, t.rules);
  return check.size() == t.rules.size() && check.back().rule == t.rules.back();
}

void RuleListVsEventParse(benchmark::State& state) {
  const RuleTexts& t = ruleTexts(static_cast<int>(state.range(0)));
  if (!ruleListReadsBack(t, t.text)) return state.SkipWithError("the rule list did not read back");
  inTurn(state, [&] { readRuleList(t, t.text); }, [&] { parseEvents(t.text); });
}

void QuotedRuleListVsEventParse(benchmark::State& state) {
  const RuleTexts& t = ruleTexts(static_cast<int>(state.range(0)));
  if (!ruleListReadsBack(t, t.quoted)) return state.SkipWithError("the quoted rule list did not read back");
  inTurn(state, [&] { readRuleList(t, t.quoted); }, [&] { parseEvents(t.quoted); });
}

void QuotedVsAsWrittenRuleList(benchmark::State& state) {
  const RuleTexts& t = ruleTexts(static_cast<int>(state.range(0)));
  inTurn(state, [&] { readRuleList(t, t.quoted); }, [&] { readRuleList(t, t.text); });
}

// 100,000 rules against 10,000: 10 when the read grows linearly.
void RuleListGrowth(benchmark::State& state) {
  const RuleTexts& large = ruleTexts(kLargeList);
  const RuleTexts& small = ruleTexts(kSmallList);
  inTurn(state, [&] { readRuleList(large, large.text); }, [&] { readRuleList(small, small.text); });
}

void QuotedRuleListGrowth(benchmark::State& state) {
  const RuleTexts& large = ruleTexts(kLargeList);
  const RuleTexts& small = ruleTexts(kSmallList);
  inTurn(state, [&] { readRuleList(large, large.quoted); }, [&] { readRuleList(small, small.quoted); });
}

void EventParseGrowth(benchmark::State& state) {
  const RuleTexts& large = ruleTexts(kLargeList);
  const RuleTexts& small = ruleTexts(kSmallList);
  inTurn(state, [&] { parseEvents(large.text); }, [&] { parseEvents(small.text); });
}

// Our reader alone: typing, order and caps, without decoding records.
void readYamlOf(const std::string& text) {
  Json doc = readYaml(text);
  benchmark::DoNotOptimize(doc);
}

void GroupReadVsEventParse(benchmark::State& state) {
  inTurn(state, [] { readYamlOf(groupText()); }, [] { parseEvents(groupText()); });
}

void GroupAppliedVsEventParse(benchmark::State& state) {
  const std::string& text = groupText();
  const ProxyGroup check = proxyGroupFromYaml(editedGroup(), text);
  if (!check.proxies || check.proxies->size() != static_cast<std::size_t>(kMembers) || !check.usePosition ||
      check.usePosition->size() != 2) {
    return state.SkipWithError("the group did not read back");
  }
  inTurn(
      state,
      [&] {
        ProxyGroup group = proxyGroupFromYaml(editedGroup(), text);
        benchmark::DoNotOptimize(group);
      },
      [&] { parseEvents(text); });
}

const std::string& profileText(int rules) {
  static std::map<int, std::string> made;
  auto it = made.find(rules);
  if (it == made.end()) it = made.emplace(rules, korvel::bench::generatedProfile(rules)).first;
  return it->second;
}

void ProfileReadVsEventParse(benchmark::State& state) {
  const std::string& text = profileText(static_cast<int>(state.range(0)));
  inTurn(state, [&] { readYamlOf(text); }, [&] { parseEvents(text); });
}

// The custom import's road: the UTF-8 check, the read, and the typed records of every section.
void ProfileImportVsEventParse(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  const providers::CustomImportInput input{.document = profileText(rules)};
  const providers::CustomProfileImport check = providers::readCustomProfileImport(input);
  if (check.proxies.size() != static_cast<std::size_t>(korvel::bench::kProxies) ||
      check.rules.size() != static_cast<std::size_t>(rules)) {
    return state.SkipWithError("the profile did not import whole");
  }
  inTurn(
      state,
      [&] {
        providers::CustomProfileImport imported = providers::readCustomProfileImport(input);
        benchmark::DoNotOptimize(imported);
      },
      [&] { parseEvents(input.document); });
}

std::string sized(const char* name, int n) { return std::string(name) + "/" + std::to_string(n); }

std::vector<korvel::bench::Ratio> ratios() {
  std::vector<korvel::bench::Ratio> out;
  for (const int n : {kSmallList, kLargeList}) {
    const std::string rules = std::to_string(n) + " rules";
    out.push_back({"rule list text read (ids reused), " + rules + ", vs the event parser",
                   sized("RuleListVsEventParse", n)});
    out.push_back({"quoted rule list text read (ids reused), " + rules + ", vs the event parser",
                   sized("QuotedRuleListVsEventParse", n)});
    out.push_back({"quoted vs as-written rule list text read, " + rules, sized("QuotedVsAsWrittenRuleList", n)});
  }
  const std::string growth = ", " + std::to_string(kLargeList) + " vs " + std::to_string(kSmallList) + " rules";
  out.push_back({"rule list text read" + growth, "RuleListGrowth"});
  out.push_back({"quoted rule list text read" + growth, "QuotedRuleListGrowth"});
  out.push_back({"event parser" + growth, "EventParseGrowth"});
  out.push_back({"group YAML read alone vs the event parser", "GroupReadVsEventParse"});
  out.push_back({"group YAML applied to a group vs the event parser", "GroupAppliedVsEventParse"});
  for (const int n : kProfileRules) {
    const std::string rules = std::to_string(n) + " rules";
    out.push_back({"profile YAML of " + rules + " read alone vs the event parser (at most 4)",
                   sized("ProfileReadVsEventParse", n)});
    out.push_back({"profile of " + rules + " imported on the typed road vs the event parser" +
                       (n == korvel::bench::kRules ? " (goal <= 3)" : ""),
                   sized("ProfileImportVsEventParse", n)});
  }
  return out;
}

// After the ratios: how the typed road's ratio at 100,000 rules stands to its ratio at 10,000.
class GrowthReporter : public korvel::bench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void Finalize() override {
    RatioReporter::Finalize();
    // Round by round: the two sizes' repetitions ran in the same order, one after the other.
    const auto large = reportedRatios(sized("ProfileImportVsEventParse", kLargeList));
    const auto small = reportedRatios(sized("ProfileImportVsEventParse", kSmallList));
    std::vector<double> growth;
    for (std::size_t i = 0; i < std::min(large.size(), small.size()); ++i)
      if (small[i] > 0) growth.push_back(large[i] / small[i]);
    if (!growth.empty()) {
      std::printf("typed road's ratio at %d rules vs at %d rules (goal <= 1.10): %s\n", kLargeList, kSmallList,
                  korvel::bench::roundsText(growth, 1.10).c_str());
    }
  }
};

int run(int argc, char** argv) {
  const auto each = [](benchmark::internal::Benchmark* b) { korvel::bench::repeated(b->Unit(benchmark::kMillisecond)); };
  each(KORVEL_BENCHMARK(RuleListVsEventParse)->Arg(kSmallList)->Arg(kLargeList));
  each(KORVEL_BENCHMARK(QuotedRuleListVsEventParse)->Arg(kSmallList)->Arg(kLargeList));
  each(KORVEL_BENCHMARK(QuotedVsAsWrittenRuleList)->Arg(kSmallList)->Arg(kLargeList));
  each(KORVEL_BENCHMARK(RuleListGrowth));
  each(KORVEL_BENCHMARK(QuotedRuleListGrowth));
  each(KORVEL_BENCHMARK(EventParseGrowth));
  each(KORVEL_BENCHMARK(GroupReadVsEventParse));
  each(KORVEL_BENCHMARK(GroupAppliedVsEventParse));
  for (auto* b : {KORVEL_BENCHMARK(ProfileReadVsEventParse), KORVEL_BENCHMARK(ProfileImportVsEventParse)}) {
    for (const int n : kProfileRules) b->Arg(n);
    each(b);
  }
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter(ratios(), [] {
    std::printf("rule lists: %d and %d rules (%zu and %zu bytes, quoted %zu and %zu); group: %d members, %zu bytes; "
                "profiles: %d proxies, %d to %d rules, %zu bytes at %d rules\n",
                kSmallList, kLargeList, ruleTexts(kSmallList).text.size(), ruleTexts(kLargeList).text.size(),
                ruleTexts(kSmallList).quoted.size(), ruleTexts(kLargeList).quoted.size(), kMembers, groupText().size(),
                korvel::bench::kProxies, kProfileRules[0], kLargeList, profileText(korvel::bench::kRules).size(),
                korvel::bench::kRules);
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(profile_parse_bench, run);

}  // namespace profile_parse_bench
