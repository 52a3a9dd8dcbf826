// The full consistency check of a large custom profile (10,000 group member entries over 200
// groups, 20,000 rules, 1,000 custom proxies of which 200 dial through others), the check of
// one edited group against it, measured against a baseline that only looks every member name
// and rule target up once in a hash set, and the whole profile's check after a one-group edit
// against the full check. The group editor's check of one group in a profile of 5,000 groups
// is measured run by its background check (handed to a worker, the result awaited on the event
// loop) and the same check run directly, in turn. After the runs the ratios are printed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/custom_checks.h"
#include "korvel_app/models/custom_profile.h"

namespace custom_check_bench {

using namespace korvel;
using namespace korvel::models;

constexpr int kGroups = 200;
constexpr int kMembersPerGroup = 50;  // 10,000 member entries
constexpr int kProxies = 1000;
constexpr int kRules = 20000;
constexpr int kProviders = 40;

std::string proxyName(int i) { return "proxy-" + std::to_string(i); }
std::string groupName(int i) { return "group-" + std::to_string(i); }

CustomCheckInput profile() {
  std::vector<std::string> targets{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"};
  std::vector<ProxyGroup> groups;
  for (int g = 0; g < kGroups; ++g) {
    std::vector<std::string> members;
    // Groups list a few later groups (no loops), except a ring among the last ten.
    constexpr int kRing = kGroups - 10;
    if (g < kRing) {
      for (int k = g + 1; k <= g + 4 && k < kRing; ++k) members.push_back(groupName(k));
    } else {
      members.push_back(groupName(kRing + (g + 1 - kRing) % 10));
    }
    members.push_back("DIRECT");
    while (static_cast<int>(members.size()) < kMembersPerGroup - 1)
      members.push_back(proxyName((g * 37 + static_cast<int>(members.size()) * 11) % kProxies));
    members.push_back(g % 25 == 0 ? "missing-" + std::to_string(g) : "REJECT");
    ProxyGroup group{.id = 1000 + g, .name = groupName(g), .proxies = List<std::string>(members)};
    if (g % 10 == 0) group.use = List<std::string>{"provider-" + std::to_string(g % kProviders)};
    if (g % 50 == 0) group.includeAllProxies = true;
    groups.push_back(std::move(group));
    targets.push_back(groupName(g));
  }
  std::vector<std::string> proxies;
  for (int p = 0; p < kProxies; ++p) proxies.push_back(proxyName(p));
  // Every fifth proxy dials out; a few through a group that lists them, closing a loop.
  std::vector<std::pair<std::string, std::string>> dialers;
  std::vector<std::pair<std::int64_t, std::string>> dialed;
  for (int p = 0; p < kProxies; p += 5) {
    dialers.emplace_back(proxyName(p), p % 50 == 0 ? groupName(kGroups - 5) : proxyName((p + 1) % kProxies));
    dialed.emplace_back(p, proxyName(p));
  }
  std::vector<std::string> ruleProviders, proxyProviders;
  for (int i = 0; i < kProviders; ++i) {
    ruleProviders.push_back("set-" + std::to_string(i));
    proxyProviders.push_back("provider-" + std::to_string(i));
  }
  std::vector<Rule> rules;
  rules.reserve(kRules);
  for (int i = 0; i < kRules; ++i) {
    Rule rule{.id = 100000 + i, .ruleAction = RuleAction::DOMAIN_SUFFIX, .content = "site" + std::to_string(i) + ".test",
              .ruleTarget = groupName(i % kGroups)};
    switch (i % 8) {
      case 0:  // some name no rule provider
        rule.ruleAction = RuleAction::RULE_SET;
        rule.content.reset();
        rule.ruleProvider = "set-" + std::to_string(i % (kProviders + 2));
        break;
      case 1:
        rule.ruleAction = RuleAction::DST_PORT;
        rule.content = i % 97 ? "80/443/8000-9000" : "80-90-100";
        break;
      case 2:
        rule.ruleAction = RuleAction::AND;
        rule.content = "((RULE-SET,set-" + std::to_string(i % kProviders) + "),(NETWORK,tcp))";
        break;
      case 3:
        rule.ruleAction = RuleAction::IP_CIDR;
        rule.content = "10.0.0.0/8";
        rule.ruleTarget = "DIRECT";
        break;
      case 4: rule.ruleTarget = proxyName(i % kProxies); break;
      default: break;
    }
    if (i % 501 == 0) rule.ruleTarget = "nowhere";
    rules.push_back(std::move(rule));
  }
  return CustomCheckInput{.data = {.proxyGroups = std::move(groups),
                                   .proxyProviders = proxyProviders,
                                   .ruleProviders = ruleProviders,
                                   .ruleTargets = targets,
                                   .proxies = proxies,
                                   .dialers = std::move(dialers)},
                          .dialed = std::move(dialed),
                          .dnsProxies = {proxyName(3), "nowhere"},
                          .ntpProxy = proxyName(4),
                          .rules = std::move(rules)};
}

const CustomCheckInput& input() {
  static const CustomCheckInput value = profile();
  return value;
}

// Every member name and rule target looked up once: the least any check has to do.
void BM_LookupBaseline(benchmark::State& state) {
  const auto& in = input();
  for (auto _ : state) {
    std::unordered_set<std::string> known(in.data.ruleTargets.begin(), in.data.ruleTargets.end());
    known.insert(in.data.proxies.begin(), in.data.proxies.end());
    std::size_t found = 0;
    for (const auto& group : in.data.proxyGroups)
      for (const auto& member : *group.proxies) found += known.count(member);
    for (const auto& rule : in.rules) found += known.count(*rule.ruleTarget);
    benchmark::DoNotOptimize(found);
  }
}

void BM_FullCheck(benchmark::State& state) {
  const auto& in = input();
  std::size_t issues = 0;
  for (auto _ : state) {
    const auto result = collectCustomProfileIssues(in);
    issues = result.proxyGroups.size() + result.rules.size() + result.dialers.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["items with issues"] = static_cast<double>(issues);
  state.counters["work units"] = static_cast<double>(customCheckWork(in));
}

// The whole profile checked again after one group was edited: a new snapshot whose group
// list differs in one group (a member swapped), checked as the issue provider checks it.
void BM_CheckAfterGroupEdit(benchmark::State& state) {
  const auto& in = input();
  constexpr std::size_t kEdited = kGroups / 2;
  std::size_t issues = 0;
  for (auto _ : state) {
    std::vector<ProxyGroup> groups = in.data.proxyGroups.toVector();
    std::vector<std::string> members = groups[kEdited].proxies->toVector();
    members[members.size() / 2] = proxyName(7);
    groups[kEdited].proxies = List<std::string>(std::move(members));
    CustomCheckInput edited = in;
    edited.data.proxyGroups = List<ProxyGroup>(std::move(groups));
    const auto result = collectCustomProfileIssues(edited);
    issues = result.proxyGroups.size() + result.rules.size() + result.dialers.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["items with issues"] = static_cast<double>(issues);
}

// The group editor's check: one changed group against the stored profile (fresh loop path
// and dialer analysis over all groups).
void BM_EditedGroupCheck(benchmark::State& state) {
  const auto& in = input();
  ProxyGroup edited = in.data.proxyGroups[kGroups - 5];
  edited.icon = "changed";
  const CustomProfileFacts facts(in.data);
  for (auto _ : state) {
    auto issues = facts.groupIssues(edited);
    benchmark::DoNotOptimize(issues);
  }
}

// 5,000 groups of 4 members each (20,000 work units: a background check), each listing the
// next group and three proxies.
constexpr int kLargeGroups = 5000;

const CustomProfileData& largeProfile() {
  static const CustomProfileData value = [] {
    std::vector<ProxyGroup> groups;
    std::vector<std::string> targets{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"};
    for (int g = 0; g < kLargeGroups; ++g) {
      std::vector<std::string> members;
      if (g + 1 < kLargeGroups) members.push_back("large-" + std::to_string(g + 1));
      while (members.size() < 4) members.push_back(proxyName((g * 7 + static_cast<int>(members.size())) % kProxies));
      groups.push_back(ProxyGroup{.id = 50000 + g, .name = "large-" + std::to_string(g), .proxies = List<std::string>(members)});
      targets.push_back("large-" + std::to_string(g));
    }
    std::vector<std::string> proxies;
    for (int p = 0; p < kProxies; ++p) proxies.push_back(proxyName(p));
    return CustomProfileData{.proxyGroups = std::move(groups), .ruleTargets = targets, .proxies = proxies};
  }();
  return value;
}

ProxyGroup largeEdited() {
  ProxyGroup edited = largeProfile().proxyGroups[kLargeGroups / 2];
  edited.name = "large-renamed";
  return edited;
}

// Both sides in one benchmark, in turn and each timed on its own: the speed of a shared host
// drifts by a quarter within seconds, and measured apart the two would compare the host's
// moments rather than the background check's cost. The order alternates, so that neither
// side always finds the other's data in the cache.
void BM_LargeGroupCheckBackgroundVsDirect(benchmark::State& state) {
  const CustomProfileData& data = largeProfile();
  const ProxyGroup edited = largeEdited();
  bool arrived = false;
  korvel::common::ProxyGroupIssueCheck check([&](CustomIssues issues) {
    benchmark::DoNotOptimize(issues);
    arrived = true;
  });
  const auto direct = [&] {
    auto issues = collectGroupIssues(edited, data);
    benchmark::DoNotOptimize(issues);
  };
  const auto background = [&] {
    arrived = false;
    check.schedule(edited, data);
    while (!arrived) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  const auto [backgroundSeconds, directSeconds] = korvel::bench::timeInTurn(state, background, direct);
  const double n = static_cast<double>(state.iterations());
  state.counters["direct ms"] = directSeconds * 1000 / n;
  state.counters["background ms"] = backgroundSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = backgroundSeconds / directSeconds;
}

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  KORVEL_BENCHMARK(BM_LookupBaseline)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_FullCheck)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_CheckAfterGroupEdit)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_EditedGroupCheck)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_LargeGroupCheckBackgroundVsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"full check vs lookup baseline", "BM_FullCheck", "BM_LookupBaseline"},
       {"check after a one-group edit vs full check", "BM_CheckAfterGroupEdit", "BM_FullCheck"},
       {"edited group check vs lookup baseline", "BM_EditedGroupCheck", "BM_LookupBaseline"},
       {"group check of 5,000 groups in the background vs directly (goal <= 1.1)",
        "BM_LargeGroupCheckBackgroundVsDirect/real_time"}},
      [] {
        std::printf("profile: %d member entries in %d groups, %d rules, %d custom proxies\n",
                    kGroups * kMembersPerGroup, kGroups, kRules, kProxies);
      });
}

KORVEL_BENCH_ENTRY(custom_check_bench, run);

}  // namespace custom_check_bench
