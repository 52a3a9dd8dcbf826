// Writing the configuration document of a large profile: 3,000 proxies of about eight keys
// each, 30,000 rule lines and a few groups, with the application's emitter and with
// yaml-cpp's YAML::Emitter writing the same tree in block style with double-quoted texts, in
// turn inside every iteration. After the runs the median of their ratios is printed, with
// whether two writes gave the same bytes.

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/yaml_writer.h"

namespace yaml_writer_bench {

using korvel::Json;

constexpr int kProxies = 3'000;
constexpr int kRules = 30'000;

Json makeDocument() {
  Json doc = Json::object();
  doc["mixed-port"] = 7890;
  doc["allow-lan"] = false;
  doc["mode"] = "rule";
  doc["log-level"] = "info";
  doc["ipv6"] = true;
  doc["external-controller"] = "127.0.0.1:9090";
  doc["dns"] = {{"enable", true},
                {"enhanced-mode", "fake-ip"},
                {"fake-ip-range", "198.18.0.1/16"},
                {"nameserver", {"https://doh.pub/dns-query", "https://dns.alidns.com/dns-query"}},
                {"fallback", {"tls://8.8.4.4:853", "tls://1.1.1.1:853"}}};

  Json proxies = Json::array();
  Json names = Json::array();
  for (int i = 0; i < kProxies; ++i) {
    const std::string n = std::to_string(i);
    std::string name = "HK " + n + " | 1.5x";
    Json proxy = Json::object();
    proxy["name"] = name;
    switch (i % 3) {
      case 0:
        proxy["type"] = "ss";
        proxy["server"] = "hk" + n + ".example.net";
        proxy["port"] = 10'000 + i;
        proxy["cipher"] = "aes-256-gcm";
        proxy["password"] = "pw-" + n + "-secret";
        proxy["udp"] = true;
        proxy["plugin-opts"] = {{"mode", "websocket"}, {"path", "/ws"}};
        break;
      case 1:
        proxy["type"] = "vmess";
        proxy["server"] = "jp" + n + ".example.net";
        proxy["port"] = 443;
        proxy["uuid"] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f" + std::to_string(i % 10);
        proxy["alterId"] = 0;
        proxy["tls"] = true;
        proxy["network"] = "ws";
        break;
      default:
        proxy["type"] = "trojan";
        proxy["server"] = "us" + n + ".example.net";
        proxy["port"] = 443;
        proxy["password"] = "trojan-" + n;
        proxy["sni"] = "us" + n + ".example.net";
        proxy["skip-cert-verify"] = false;
        proxy["alpn"] = {"h2", "http/1.1"};
    }
    proxies.push_back(std::move(proxy));
    names.push_back(std::move(name));
  }
  doc["proxies"] = std::move(proxies);

  Json groups = Json::array();
  groups.push_back({{"name", "Proxy"}, {"type", "select"}, {"proxies", names}});
  groups.push_back({{"name", "Auto"},
                    {"type", "url-test"},
                    {"url", "https://www.gstatic.com/generate_204"},
                    {"interval", 300},
                    {"tolerance", 50},
                    {"proxies", names}});
  groups.push_back({{"name", "Streaming"}, {"type", "select"}, {"proxies", {"Proxy", "Auto", "DIRECT"}}});
  groups.push_back({{"name", "Final"}, {"type", "fallback"}, {"proxies", {"Auto", "Proxy", "DIRECT"}}});
  doc["proxy-groups"] = std::move(groups);

  Json rules = Json::array();
  for (int i = 0; i < kRules; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0: rules.push_back("DOMAIN-SUFFIX,site" + n + ".example,Proxy"); break;
      case 1: rules.push_back("DOMAIN,api" + n + ".example.com,DIRECT"); break;
      case 2: rules.push_back("DOMAIN-KEYWORD,kw" + n + ",Streaming"); break;
      case 3: rules.push_back("IP-CIDR,10." + std::to_string(i % 256) + ".0.0/16,DIRECT,no-resolve"); break;
      case 4: rules.push_back("PROCESS-NAME,app" + n + ",DIRECT"); break;
      default: rules.push_back("RULE-SET,set" + n + ",Proxy");
    }
  }
  rules.push_back("MATCH,Final");
  doc["rules"] = std::move(rules);
  return doc;
}

const Json& document() {
  static const Json doc = makeDocument();
  return doc;
}

void emitJson(YAML::Emitter& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [key, entry] : value.items()) {
        out << YAML::Key << key << YAML::Value;
        emitJson(out, entry);
      }
      out << YAML::EndMap;
      break;
    case Json::value_t::array:
      out << YAML::BeginSeq;
      for (const Json& entry : value) emitJson(out, entry);
      out << YAML::EndSeq;
      break;
    case Json::value_t::string: out << YAML::DoubleQuoted << value.get_ref<const std::string&>(); break;
    case Json::value_t::boolean: out << value.get<bool>(); break;
    case Json::value_t::number_integer: out << value.get<std::int64_t>(); break;
    case Json::value_t::number_unsigned: out << value.get<std::uint64_t>(); break;
    case Json::value_t::number_float: out << value.get<double>(); break;
    default: out << YAML::Null;
  }
}

void EncodeYamlVsYamlCpp(benchmark::State& state) {
  const Json& doc = document();
  const auto [encodeSeconds, emitterSeconds] = korvel::bench::timeInTurn(
      state,
      [&] {
        std::string text = korvel::common::encodeYaml(doc);
        benchmark::DoNotOptimize(text.data());
      },
      [&] {
        YAML::Emitter out;
        out.SetIndent(2);
        out.SetMapFormat(YAML::Block);
        out.SetSeqFormat(YAML::Block);
        emitJson(out, doc);
        benchmark::DoNotOptimize(out.c_str());
      });
  const double n = double(state.iterations());
  state.counters["encodeYaml ms"] = encodeSeconds * 1000 / n;
  state.counters["YAML::Emitter ms"] = emitterSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = encodeSeconds / emitterSeconds;
}

int run(int argc, char** argv) {
  korvel::bench::repeated(KORVEL_BENCHMARK(EncodeYamlVsYamlCpp)->Unit(benchmark::kMillisecond));
  return korvel::bench::runWithRatios(
      argc, argv, {{"encodeYaml vs YAML::Emitter, in turn (goal <= 0.2)", "EncodeYamlVsYamlCpp"}}, [] {
        const std::string first = korvel::common::encodeYaml(document());
        const bool same = korvel::common::encodeYaml(document()) == first;
        std::printf("document: %d proxies, %d rules, %zu bytes of YAML; two writes %s\n", kProxies, kRules,
                    first.size(), same ? "byte-identical" : "DIFFER");
      });
}

KORVEL_BENCH_ENTRY(yaml_writer_bench, run);

}  // namespace yaml_writer_bench
