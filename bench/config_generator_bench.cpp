// The configuration document of a large profile (3,000 proxies, 30,000 rules, 100 groups,
// providers, DNS, sniffer, TUN and hosts sections): building the working map, writing it as
// YAML, its MD5, and the whole build, measured against a baseline that only copies the base
// configuration into one map (the least any build has to do). After the runs the ratios
// are printed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/task.h"
#include "korvel_app/common/yaml_writer.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/models/state.h"
#include "platform/records/json.h"

namespace config_generator_bench {

using namespace korvel;

constexpr int kProxies = 3000;
constexpr int kRules = 30000;
constexpr int kGroups = 100;
constexpr int kProviders = 20;

std::string proxyName(int i) { return "节点 " + std::to_string(i) + " | HK"; }

models::MakeRealProfileState profile() {
  Json proxies = Json::array();
  for (int i = 0; i < kProxies; ++i) {
    proxies.push_back(Json{{"name", proxyName(i)},
                           {"type", i % 3 ? "ss" : "vmess"},
                           {"server", "s" + std::to_string(i) + ".example.test"},
                           {"port", 443 + i % 100},
                           {"cipher", "aes-128-gcm"},
                           {"password", "p@ss: " + std::to_string(i)},
                           {"udp", true},
                           {"ws-opts", Json{{"path", "/ws"}, {"headers", Json{{"Host", "cdn.example.test"}}}}}});
  }
  Json groups = Json::array();
  for (int g = 0; g < kGroups; ++g) {
    Json members = Json::array();
    for (int k = 0; k < 60; ++k) members.push_back(proxyName((g * 31 + k * 7) % kProxies));
    groups.push_back(Json{{"name", "Group " + std::to_string(g)},
                          {"type", g % 2 ? "url-test" : "select"},
                          {"proxies", std::move(members)},
                          {"url", "https://www.gstatic.com/generate_204"},
                          {"interval", 300}});
  }
  Json rules = Json::array();
  for (int i = 0; i < kRules - 1; ++i) {
    switch (i % 4) {
      case 0:
        rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".test,Group " + std::to_string(i % kGroups));
        break;
      case 1: rules.push_back("IP-CIDR,10." + std::to_string(i % 256) + ".0.0/16,DIRECT,no-resolve"); break;
      case 2: rules.push_back("RULE-SET,set-" + std::to_string(i % kProviders) + ",Group 1"); break;
      default: rules.push_back("DOMAIN-KEYWORD,keyword" + std::to_string(i) + ",REJECT"); break;
    }
  }
  rules.push_back("MATCH,Group 0");
  Json ruleProviders = Json::object();
  Json proxyProviders = Json::object();
  for (int i = 0; i < kProviders; ++i) {
    ruleProviders["set-" + std::to_string(i)] = Json{
        {"type", "http"}, {"behavior", "domain"}, {"url", "https://rules.example.test/" + std::to_string(i)}};
    proxyProviders["sub-" + std::to_string(i)] =
        Json{{"type", "http"}, {"url", "https://sub.example.test/" + std::to_string(i)}, {"interval", 3600}};
  }
  const Json base = Json{
      {"mixed-port", 7890},
      {"allow-lan", true},
      {"mode", "rule"},
      {"dns", Json{{"enable", true}, {"nameserver", Json{"223.5.5.5", "https://doh.example.test/dns-query"}}}},
      {"sniffer", Json{{"enable", true}, {"sniff", Json{{"TLS", Json{{"ports", Json{443, 8443}}}}}}}},
      {"tun", Json{{"enable", true}, {"stack", "mixed"}}},
      {"proxies", std::move(proxies)},
      {"proxy-providers", std::move(proxyProviders)},
      {"proxy-groups", std::move(groups)},
      {"rule-providers", std::move(ruleProviders)},
      {"rules", std::move(rules)}};

  std::vector<std::pair<std::string, AnyValue>> raw;
  for (const auto& [key, value] : base.items()) raw.emplace_back(key, AnyValue(value));
  models::MakeRealProfileState state;
  // Nothing exists there, so no provider file is ever moved.
  state.profilesPath = "/nonexistent/korvel-bench/profiles";
  state.profileId = 1;
  state.rawConfig = Map<std::string, AnyValue>(std::move(raw));
  state.defaultUA = "korvel-bench";
  state.bypassPrivateRoute = true;
  state.appendSystemDns = true;
  state.addedRules = {
      models::Rule{.ruleAction = models::RuleAction::DOMAIN, .content = "a.test", .ruleTarget = "MATCH"}};
  state.realPatchConfig.hosts = {{"h.test", "1.1.1.1, 2.2.2.2"}};
  return state;
}

const models::MakeRealProfileState& input() {
  static const models::MakeRealProfileState value = profile();
  return value;
}

const Json& builtMap() {
  static const Json value = common::detail::buildRealConfig(input());
  return value;
}

const std::string& builtYaml() {
  static const std::string value = common::encodeYaml(builtMap());
  return value;
}

void BM_CopyBaseline(benchmark::State& state) {
  const auto& in = input();
  for (auto _ : state) {
    Json config = Json::object();
    for (const auto& [key, value] : in.rawConfig) config[key] = value.json();
    benchmark::DoNotOptimize(config);
  }
}

void BM_BuildMap(benchmark::State& state) {
  const auto& in = input();
  for (auto _ : state) {
    Json config = common::detail::buildRealConfig(in);
    benchmark::DoNotOptimize(config);
  }
}

void BM_EncodeYaml(benchmark::State& state) {
  const Json& config = builtMap();
  for (auto _ : state) {
    std::string yaml = common::encodeYaml(config);
    benchmark::DoNotOptimize(yaml);
  }
  state.counters["bytes"] = static_cast<double>(builtYaml().size());
}

void BM_Md5(benchmark::State& state) {
  const std::string& yaml = builtYaml();
  for (auto _ : state) {
    std::string digest = models::md5Hex(yaml);
    benchmark::DoNotOptimize(digest);
  }
}

void BM_WholeBuild(benchmark::State& state) {
  const auto& in = input();
  for (auto _ : state) {
    common::RealProfile result = common::detail::makeRealProfile(in);
    benchmark::DoNotOptimize(result);
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_BuildMap)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_EncodeYaml)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);
  KORVEL_BENCHMARK(BM_WholeBuild)->Unit(benchmark::kMillisecond);
  return korvel::bench::runWithRatios(argc, argv,
                                      {{"map build vs copy baseline", "BM_BuildMap", "BM_CopyBaseline"},
                                       {"whole build vs copy baseline", "BM_WholeBuild", "BM_CopyBaseline"}},
                                      [] {
                                        std::printf("profile: %d proxies, %d rules, %d groups, YAML of %zu bytes\n",
                                                    kProxies, kRules, kGroups, builtYaml().size());
                                      });
}

KORVEL_BENCH_ENTRY(config_generator_bench, run);

}  // namespace config_generator_bench
