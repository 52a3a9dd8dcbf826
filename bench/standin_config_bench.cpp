// The stand-in core's "profile.base" of a large generated profile (3,000 proxies, 30,000
// rules): reading the file with the application's YAML reader, checking and counting it, and
// the answer serialised as the core sends it. The baseline is yaml-cpp's YAML::Load of the
// same bytes plus nlohmann::json::dump of the same answer: what any core that parses the
// file into a tree and answers in JSON does at least.

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/ratio_reporter.h"
#include "outside/core/config_methods.h"

namespace {

constexpr int kProxies = 3'000;
constexpr int kRules = 30'000;
constexpr int kGroups = 20;

std::string generatedProfile() {
  std::string text = "mixed-port: 7890\nmode: rule\nlog-level: info\ndns:\n  enable: true\n"
                     "  nameserver: [https://dns.example/dns-query, 192.0.2.53]\nproxies:\n";
  for (int i = 0; i < kProxies; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0:
        text += "  - {name: \"ss-" + n + "\", type: ss, server: s" + n + ".example.com, port: " +
                std::to_string(10000 + i) + ", cipher: aes-128-gcm, password: \"pw" + n + "\", udp: true}\n";
        break;
      case 1:
        text += "  - name: vmess-" + n + "\n    type: vmess\n    server: v" + n + ".example.com\n    port: 443\n"
                "    uuid: 00000000-0000-0000-0000-" + std::string(12 - n.size(), '0') + n +
                "\n    alterId: 0\n    cipher: auto\n    tls: true\n    network: ws\n"
                "    ws-opts: {path: /ws" + n + ", headers: {Host: v" + n + ".example.com}}\n";
        break;
      default:
        text += "  - {name: trojan-" + n + ", type: trojan, server: t" + n + ".example.com, port: 443, password: '" +
                n + "', sni: t" + n + ".example.com, skip-cert-verify: false}\n";
    }
  }
  text += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [Auto, DIRECT]}\n"
          "  - {name: Auto, type: url-test, url: 'http://www.gstatic.com/generate_204', interval: 300, proxies: [";
  static const char* const kKinds[] = {"ss-", "vmess-", "trojan-"};
  for (int i = 0; i < kProxies; i += 10) text += (i ? ", " : "") + std::string(kKinds[i % 3]) + std::to_string(i);
  text += "]}\n";
  for (int g = 0; g < kGroups; ++g) {
    text += "  - name: Region " + std::to_string(g) + "\n    type: select\n    proxies:\n";
    for (int i = g; i < kProxies; i += kGroups * 3) text += "      - ss-" + std::to_string(i - i % 3) + "\n";
  }
  text += "rules:\n";
  for (int i = 0; i < kRules - 1; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: text += "  - DOMAIN-SUFFIX,site" + n + ".example,Proxy\n"; break;
      case 1: text += "  - DOMAIN,api" + n + ".example.com,DIRECT\n"; break;
      case 2: text += "  - IP-CIDR,10." + std::to_string(i % 256) + ".0.0/16,DIRECT,no-resolve\n"; break;
      case 3: text += "  - DOMAIN-KEYWORD,kw" + n + ",Region " + std::to_string(i % kGroups) + "\n"; break;
      default: text += "  - GEOIP,CN,DIRECT\n";
    }
  }
  text += "  - MATCH,Proxy\n";
  return text;
}

struct Fixture {
  QTemporaryDir dir;
  QString path;
  std::string bytes;
  nlohmann::json answer;  // the same answer, for the baseline's dump

  Fixture() {
    path = dir.filePath(QStringLiteral("profile.yaml"));
    bytes = generatedProfile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      std::abort();
    }
    file.close();
    answer = nlohmann::json::parse(sent());
  }

  // One "profile.base" as the core answers it on the socket.
  QByteArray sent() const {
    const auto reply = korvel::outside::answerConfigMethod(QStringLiteral("profile.base"),
                                                           QJsonObject{{"path", path}}, QString());
    if (!reply || reply->errorCode) {
      std::fprintf(stderr, "profile.base failed: %s\n", reply ? qPrintable(reply->errorMessage) : "not handled");
      std::abort();
    }
    return QJsonDocument(QJsonObject{{"id", "1"}, {"result", reply->result}}).toJson(QJsonDocument::Compact);
  }
};

const Fixture& fixture() {
  static const Fixture made;
  return made;
}

void BM_ProfileBase(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.sent());
}
BENCHMARK(BM_ProfileBase)->Unit(benchmark::kMillisecond);

void BM_LoadAndDump(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(YAML::Load(f.bytes));
    benchmark::DoNotOptimize(f.answer.dump());
  }
}
BENCHMARK(BM_LoadAndDump)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return korvel::bench::runWithRatios(
      argc, argv, {{"profile.base against YAML::Load plus dump (at most 1.5)", "BM_ProfileBase", "BM_LoadAndDump"}},
      [] {
        const Fixture& f = fixture();
        std::printf("generated profile: %d proxies, %d rules, %zu bytes\n", kProxies, kRules, f.bytes.size());
      });
}
