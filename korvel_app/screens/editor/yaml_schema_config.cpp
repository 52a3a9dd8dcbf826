// The configuration root, its sections, and the group and provider entries.

#include "korvel_app/screens/editor/yaml_schema_builder.h"

namespace korvel::screens {

namespace {

using Keys = YamlSchemaBuilder::Keys;

constexpr const char* kResolverSuggestionValues[] = {
    "https://dns.google/dns-query", "https://cloudflare-dns.com/dns-query", "https://dns.alidns.com/dns-query",
    "https://doh.pub/dns-query",    "tls://dns.google",                     "tls://1.1.1.1",
    "quic://dns.adguard-dns.com",   "8.8.8.8",                              "1.1.1.1",
    "223.5.5.5",                    "119.29.29.29",                         "system",
    "dhcp://en0"};
constexpr const char* kNtpServerValues[] = {"time.apple.com", "time.cloudflare.com"};

}  // namespace

Keys tunSectionKeysAfterEnable(YamlSchemaBuilder& b) {
  const auto t = b.toggle();
  const auto l = b.list();
  const auto ruleProviders = b.list(b.role(YamlScalar::ruleProvider));
  return {
      {"stack", b.scalar({"mixed", "system", "gvisor", "mips"})},
      "device",
      {"dns-hijack", b.list({"any:53", "tcp://any:53"})},
      {"auto-route", t},
      {"auto-redirect", t},
      {"auto-detect-interface", t},
      {"strict-route", t},
      "mtu",
      {"gso", t},
      "gso-max-size",
      "udp-timeout",
      {"endpoint-independent-nat", t},
      {"disable-icmp-forwarding", t},
      "iproute2-table-index",
      "iproute2-rule-index",
      {"route-address", l},
      {"route-exclude-address", l},
      {"route-address-set", ruleProviders},
      {"route-exclude-address-set", ruleProviders},
      {"include-interface", l},
      {"exclude-interface", l},
      {"include-uid", l},
      {"include-uid-range", l},
      {"exclude-uid", l},
      {"exclude-uid-range", l},
      {"include-android-user", l},
      {"include-package", l},
      {"exclude-package", l},
      {"inet6-address", l},
      {"inet4-route-address", l},
      {"inet6-route-address", l},
      {"inet4-route-exclude-address", l},
      {"inet6-route-exclude-address", l},
      {"loopback-address", l},
      "auto-redirect-input-mark",
      "auto-redirect-output-mark",
      "auto-redirect-iproute2-fallback-rule-index",
      {"exclude-src-port", l},
      {"exclude-src-port-range", l},
      {"exclude-dst-port", l},
      {"exclude-dst-port-range", l},
      {"include-mac-address", l},
      {"exclude-mac-address", l},
      "icmp-timeout",
      {"congestion-controller", b.scalar(kStackCongestionValues)},
      "file-descriptor",
      {"recvmsgx", t},
      {"sendmsgx", t},
  };
}

YamlSchemaRoots configSchemaRoots(YamlSchemaBuilder& b) {
  const auto t = b.toggle();
  const auto l = b.list();
  const auto outbound = b.role(YamlScalar::outbound);
  const auto policy = b.role(YamlScalar::policy);
  const auto healthCheckUrl = b.scalar(kHealthCheckUrlValues);
  const auto freeScalars = b.freeMap(b.freeScalar());
  const auto headers = b.freeMap(l);
  const auto resolvers = b.list(b.scalar(kResolverSuggestionValues));

  const auto dns = b.map({
      {"enable", t},
      {"listen", b.scalar({"0.0.0.0:1053"})},
      "listen-routing-mark",
      {"ipv6", t},
      "ipv6-timeout",
      {"prefer-h3", t},
      {"cache-algorithm", b.scalar({"lru", "arc"})},
      "cache-max-size",
      {"use-hosts", t},
      {"use-system-hosts", t},
      {"respect-rules", t},
      {"enhanced-mode", b.scalar({"fake-ip", "redir-host", "normal"})},
      {"fake-ip-range", b.scalar({"198.18.0.1/16"})},
      "fake-ip-range6",
      {"fake-ip-filter", l},
      {"fake-ip-filter-mode", b.scalar({"blacklist", "whitelist", "rule"})},
      "fake-ip-ttl",
      {"default-nameserver", resolvers},
      {"nameserver", resolvers},
      {"fallback", resolvers},
      {"fallback-lazy-query", t},
      {"proxy-server-nameserver", resolvers},
      {"direct-nameserver", resolvers},
      {"direct-nameserver-follow-policy", t},
      {"nameserver-policy", b.freeMap(resolvers)},
      {"proxy-server-nameserver-policy", b.freeMap(resolvers)},
      {"fallback-filter", b.map({{"geoip", t},
                                 {"geoip-code", b.scalar({"CN"})},
                                 {"geosite", l},
                                 {"ipcidr", l},
                                 {"domain", l}})},
  });

  const auto tun = b.map(YamlSchemaBuilder::join({{{"enable", t}}, tunSectionKeysAfterEnable(b)}));

  const auto sniffProtocol = b.map({{"ports", l}, {"override-destination", t}});
  const auto sniffer = b.map({
      {"enable", t},
      {"force-dns-mapping", t},
      {"parse-pure-ip", t},
      {"override-destination", t},
      {"sniff", b.map({{"HTTP", sniffProtocol}, {"TLS", sniffProtocol}, {"QUIC", sniffProtocol}})},
      {"force-domain", l},
      {"skip-domain", l},
      {"skip-src-address", l},
      {"skip-dst-address", l},
  });

  const auto ntp = b.map({
      {"enable", t},
      {"write-to-system", t},
      {"server", b.scalar(kNtpServerValues)},
      "port",
      "interval",
      {"dialer-proxy", outbound},
  });

  const auto tuicServer = b.map({
      {"enable", t},
      "listen",
      {"token", l},
      {"users", freeScalars},
      "certificate",
      "private-key",
      {"alpn", l},
      {"congestion-controller", b.scalar(kQuicCongestionValues)},
      "cwnd",
      "max-idle-time",
      "authentication-timeout",
      "max-udp-relay-packet-size",
  });

  const auto tunnel = b.map({{"network", b.list({"tcp", "udp"})}, "address", "target", {"proxy", outbound}});

  const Keys groupKeys = {
      "name",
      {"type", b.scalar({"select", "url-test", "fallback", "load-balance"})},
      {"proxies", b.list(policy)},
      {"use", b.list(b.role(YamlScalar::proxyProvider))},
      {"use-position", freeScalars},
      {"url", healthCheckUrl},
      "interval",
      {"lazy", t},
      "timeout",
      "max-failed-times",
      {"empty-fallback", policy},
      "expected-status",
      "filter",
      "exclude-filter",
      "exclude-type",
      {"disable-udp", t},
      {"hidden", t},
      "icon",
      {"include-all", t},
      {"include-all-proxies", t},
      {"include-all-providers", t},
  };
  const std::vector<YamlSchemaBuilder::Variant> groupVariants = {
      {"select", {{"default-selected", policy}}},
      {"url-test", {"tolerance"}},
      {"load-balance",
       {{"strategy", b.scalar({"consistent-hashing", "round-robin", "sticky-sessions"})},
        {"hash-key", b.scalar({"in-user"})}}},
  };
  const auto group = b.entry(groupKeys, groupVariants);
  // The group editor leaves out the include-all switches, the last three keys.
  const Keys editedGroupKeys(groupKeys.begin(), groupKeys.end() - 3);

  const auto proxies = b.list(proxyEntrySchema(b));
  const auto providerTypes = b.scalar({"http", "file", "inline"});
  const auto rulePayload = b.list(b.role(YamlScalar::rulePayload));

  const auto providerOverride = b.map({
      {"tfo", t},
      {"mptcp", t},
      {"udp", t},
      {"udp-over-tcp", t},
      "up",
      "down",
      {"skip-cert-verify", t},
      "name-cert-verify",
      {"dialer-proxy", outbound},
      "interface-name",
      "routing-mark",
      {"ip-version", b.scalar(kIpVersionValues)},
      "additional-prefix",
      "additional-suffix",
      {"proxy-name", b.list(b.map({"pattern", "target"}))},
      {"override-expr", l},
  });
  const auto proxyProvider = b.map({
      {"type", providerTypes},
      "url",
      "path",
      "interval",
      {"proxy", outbound},
      {"dialer-proxy", outbound},
      "size-limit",
      {"header", headers},
      "age-secret-key",
      {"health-check", b.map({{"enable", t},
                              {"url", healthCheckUrl},
                              "interval",
                              "timeout",
                              {"lazy", t},
                              "expected-status"})},
      {"override", providerOverride},
      "filter",
      "exclude-filter",
      "exclude-type",
      {"payload", proxies},
  });
  const auto ruleProvider = b.map({
      {"type", providerTypes},
      {"behavior", b.scalar({"domain", "ipcidr", "classical"})},
      {"format", b.scalar({"yaml", "text", "mrs"})},
      "url",
      "path",
      "interval",
      {"proxy", outbound},
      "size-limit",
      {"header", headers},
      "path-in-bundle",
      {"payload", rulePayload},
  });
  const auto rules = b.list(b.role(YamlScalar::rule));

  YamlSchemaRoots roots;
  roots.config = b.map({
      "mixed-port",
      "port",
      "socks-port",
      "redir-port",
      "tproxy-port",
      "ss-config",
      "vmess-config",
      {"inbound-tfo", t},
      {"inbound-mptcp", t},
      {"allow-lan", t},
      {"bind-address", b.scalar({"*"})},
      {"lan-allowed-ips", l},
      {"lan-disallowed-ips", l},
      {"authentication", l},
      {"skip-auth-prefixes", l},
      {"mode", b.scalar({"rule", "global", "direct"})},
      {"log-level", b.scalar({"info", "warning", "error", "debug", "silent"})},
      {"ipv6", t},
      {"unified-delay", t},
      {"tcp-concurrent", t},
      {"find-process-mode", b.scalar({"strict", "always", "off"})},
      "global-ua",
      "keep-alive-interval",
      "keep-alive-idle",
      {"disable-keep-alive", t},
      "interface-name",
      "routing-mark",
      {"etag-support", t},
      {"external-controller", b.scalar({"127.0.0.1:9090"})},
      "external-controller-routing-mark",
      {"external-controller-cors", b.map({{"allow-origins", l}, {"allow-private-network", t}})},
      "secret",
      "external-ui",
      "external-ui-name",
      "external-ui-url",
      "external-doh-server",
      {"profile", b.map({{"store-selected", t}, {"store-fake-ip", t}})},
      {"geodata-mode", t},
      {"geodata-loader", b.scalar({"memconservative", "standard"})},
      {"geosite-matcher", b.scalar({"succinct", "mph"})},
      {"geo-auto-update", t},
      "geo-update-interval",
      {"geox-url", b.map({"geoip", "geosite", "mmdb", "asn"})},
      {"hosts", freeScalars},
      // "custom-certifactes" is the key as the core reads it; do not correct its spelling.
      {"tls", b.map({"certificate",
                     "private-key",
                     {"client-auth-type", b.scalar(kClientAuthTypeValues)},
                     "client-auth-cert",
                     "ech-key",
                     {"custom-certifactes", l}})},
      {"experimental",
       b.map({{"quic-go-disable-gso", t}, {"quic-go-disable-ecn", t}, {"dialer-ip4p-convert", t}})},
      {"dns", dns},
      {"tun", tun},
      {"sniffer", sniffer},
      {"ntp", ntp},
      {"listeners", b.list(listenerEntrySchema(b))},
      {"tunnels", b.list(tunnel)},
      {"tuic-server", tuicServer},
      {"iptables", b.map({{"enable", t}, "inbound-interface", {"bypass", l}, {"dns-redirect", t}})},
      {"proxies", proxies},
      {"proxy-groups", b.list(group)},
      {"proxy-providers", b.freeMap(proxyProvider)},
      {"rule-providers", b.freeMap(ruleProvider)},
      {"rules", rules},
      {"sub-rules", b.freeMap(rules)},
  });
  roots.proxyGroup = b.entry(editedGroupKeys, groupVariants);
  roots.provider = b.map({{"proxies", proxies}, {"payload", rulePayload}});
  return roots;
}

}  // namespace korvel::screens
