#pragma once

// A large generated profile for the benchmarks: 3,000 proxies of three kinds (or as many as
// asked), 22 groups and 30,000 rules (or as many as asked), as a subscription would serve it.

#include <string>

namespace korvel::bench {

inline constexpr int kProxies = 3'000;
inline constexpr int kRules = 30'000;
inline constexpr int kGroups = 20;

inline std::string generatedProfile(int rules = kRules, int proxies = kProxies) {
  std::string text = "mixed-port: 7890\nmode: rule\nlog-level: info\ndns:\n  enable: true\n"
                     "  nameserver: [https://dns.example/dns-query, 192.0.2.53]\nproxies:\n";
  for (int i = 0; i < proxies; ++i) {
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
  for (int i = 0; i < proxies; i += 10) text += (i ? ", " : "") + std::string(kKinds[i % 3]) + std::to_string(i);
  text += "]}\n";
  for (int g = 0; g < kGroups; ++g) {
    text += "  - name: Region " + std::to_string(g) + "\n    type: select\n    proxies:\n";
    for (int i = g; i < proxies; i += kGroups * 3) text += "      - ss-" + std::to_string(i - i % 3) + "\n";
  }
  text += "rules:\n";
  for (int i = 0; i < rules - 1; ++i) {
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

}  // namespace korvel::bench
