// Reading what the profile editors read: a rule list text of 30,000 rules (the rule
// editor's text mode, with the old rules' identifiers reused) and the YAML text of one
// proxy group with 5,000 members (the group editor's text mode), each against yaml-cpp
// loading the same text alone. After the runs the ratios to those baselines are printed.

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace {

using namespace korvel;
using namespace korvel::models;

constexpr int kRules = 30'000;
constexpr int kMembers = 5'000;

// A mix like a large subscription's rules: domain and address rules, rule sets, logic rules,
// and one line in a hundred that needs quoting.
const List<Rule>& ruleList() {
  static const List<Rule> rules = [] {
    std::vector<Rule> out;
    out.reserve(kRules);
    for (int i = 0; i < kRules; ++i) {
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
  }();
  return rules;
}

const std::string& ruleText() {
  static const std::string text = "rules:\n" + ruleListText(ruleList());
  return text;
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

void BM_YamlCppRuleList(benchmark::State& state) {
  const std::string& text = ruleText();
  for (auto _ : state) {
    YAML::Node node = YAML::Load(text);
    benchmark::DoNotOptimize(node);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_YamlCppRuleList)->Unit(benchmark::kMillisecond);

void BM_ParseRuleList(benchmark::State& state) {
  const std::string& text = ruleText();
  const List<Rule>& old = ruleList();
  for (auto _ : state) {
    auto rules = parseRuleListText(text, old);
    benchmark::DoNotOptimize(rules);
  }
  const auto check = parseRuleListText(text, old);
  if (check.size() != static_cast<std::size_t>(kRules) || check.back().rule != old.back()) {
    state.SkipWithError("the rule list did not read back");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRuleList)->Unit(benchmark::kMillisecond);

void BM_YamlCppGroup(benchmark::State& state) {
  const std::string& text = groupText();
  for (auto _ : state) {
    YAML::Node node = YAML::Load(text);
    benchmark::DoNotOptimize(node);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_YamlCppGroup)->Unit(benchmark::kMillisecond);

// Our reader alone: typing, order and caps, without the group decoding.
void BM_ReadYamlGroup(benchmark::State& state) {
  const std::string& text = groupText();
  for (auto _ : state) {
    Json doc = readYaml(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadYamlGroup)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ProxyGroupFromYaml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"rule list text read (ids reused) vs yaml-cpp loading the text", "BM_ParseRuleList", "BM_YamlCppRuleList"},
       {"group YAML read alone vs yaml-cpp loading the text", "BM_ReadYamlGroup", "BM_YamlCppGroup"},
       {"group YAML applied to a group vs yaml-cpp loading the text", "BM_ProxyGroupFromYaml", "BM_YamlCppGroup"}},
      [] {
        std::printf("rule list: %d rules, %zu bytes; group: %d members, %zu bytes\n", kRules, ruleText().size(),
                    kMembers, groupText().size());
      });
}
