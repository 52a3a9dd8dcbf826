// Reading and writing the whole stored configuration, against parsing the same JSON text
// alone. The document is a full configuration: every group present, with non-default
// lists, maps, a DNS policy, TUN overrides and hot keys, about the size a real one reaches.
// After the runs the ratios to the parse-only baseline are printed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/lenient.h"
#include "platform/records/json.h"

namespace config_bench {

using namespace korvel;
using namespace korvel::models;

Config fullConfig() {
  Config config = defaultConfig();
  config.currentProfileId = 1734567890123;
  config.appSettingProps.locale = "zh_CN";
  config.appSettingProps.serviceOrder = {"google", "github", "youtube", "netflix", "spotify"};
  config.appSettingProps.tableColumnWidths = {
      {"connections", {{"host", 220.0}, {"rule", 140.0}, {"chain", 180.0}, {"upload", 90.0}}},
      {"requests", {{"host", 240.0}, {"time", 120.0}}}};
  config.appSettingProps.recordGroupings = {{"connections", "host"}, {"requests", "rule"}};
  config.davProps = DAVProps{.uri = "https://dav.example.test/remote.php/dav", .user = "me"};
  config.networkProps.authentication = AuthenticationProps{.enable = true, .username = "local", .password = "pw"};
  config.vpnProps.accessControlProps.acceptList = {"com.example.one", "com.example.two", "com.example.three"};
  config.themeProps.textScale = TextScale{.enable = true, .scale = 1.1};
  config.windowProps = WindowProps{.width = 1280, .height = 800, .top = 120, .left = 200, .scale = 2};
  config.excludeSSIDs = {"Office", "Home-5G"};

  PatchClashConfig& patch = config.patchClashConfig;
  patch.mixedPort = 7890;
  patch.tun.enable = true;
  patch.tun.routeExcludeAddress = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"};
  std::vector<std::pair<std::string, std::string>> policy;
  for (int i = 0; i < 20; ++i) {
    policy.emplace_back("+.site" + std::to_string(i) + ".example", "https://dns.one/dns-query, tls://9.9.9.9:853");
  }
  patch.dns.nameserverPolicy = policy;
  patch.dns.fallback = {"https://dns.two/dns-query", "tls://1.0.0.1:853"};
  patch.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy, DnsOverrideKey::enhancedMode};
  patch.tunOverride.excludeUid = {501, 502, 503};
  patch.tunOverrideKeys = {TunOverrideKey::excludeUid, TunOverrideKey::mtu};
  patch.generalOverrideKeys = {GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::ipv6};
  std::vector<std::pair<std::string, std::string>> hosts;
  for (int i = 0; i < 20; ++i) hosts.emplace_back("host" + std::to_string(i) + ".lan", "192.168.1." + std::to_string(i));
  patch.hosts = hosts;
  patch.mitm.hostname = {"*.example.test", "api.example.test"};
  return config;
}

const std::string& documentText() {
  static const std::string text = fullConfig().toJson().dump();
  return text;
}

void BM_ParseOnly(benchmark::State& state) {
  const std::string& text = documentText();
  for (auto _ : state) {
    Json json = Json::parse(text);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What start-up does: parse the stored text and read it leniently (it is sound, so the
// strict decoding succeeds at once).
void BM_ReadConfig(benchmark::State& state) {
  const std::string& text = documentText();
  const Config expected = fullConfig();
  for (auto _ : state) {
    Config config = decodeStoredConfig(Json::parse(text));
    benchmark::DoNotOptimize(config);
  }
  if (!(decodeStoredConfig(Json::parse(text)) == expected)) state.SkipWithError("the document did not read back");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// What every save does: the JSON form and its compact text.
void BM_WriteConfig(benchmark::State& state) {
  const Config config = fullConfig();
  for (auto _ : state) {
    std::string text = config.toJson().dump();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentText().size()));
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_ParseOnly);
  KORVEL_BENCHMARK(BM_ReadConfig);
  KORVEL_BENCHMARK(BM_WriteConfig);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"read (parse + decode) vs parse alone", "BM_ReadConfig", "BM_ParseOnly"},
       {"write (encode + dump) vs parse alone", "BM_WriteConfig", "BM_ParseOnly"}},
      [] { std::printf("configuration document: %zu bytes\n", documentText().size()); });
}

KORVEL_BENCH_ENTRY(config_bench, run);

}  // namespace config_bench
