#include "korvel_app/screens/editor/yaml_schema.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::screens {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<QString> keysOf(YamlFields fields) {
  std::vector<QString> out;
  for (const YamlField& f : fields) out.emplace_back(f.key);
  return out;
}

std::vector<QString> valuesOf(const YamlSchema& schema) {
  std::vector<QString> out;
  for (QLatin1StringView v : schema.values()) out.emplace_back(v);
  return out;
}

std::vector<QString> prefix(std::vector<QString> keys, std::size_t n) {
  keys.resize(std::min(n, keys.size()));
  return keys;
}

const YamlSchema& child(const YamlSchema& schema, QStringView key, std::optional<QStringView> type = std::nullopt) {
  const YamlSchema* c = schema.fieldsFor(type).schemaOf(key);
  if (!c) throw std::runtime_error("no key " + key.toString().toStdString());
  return *c;
}

const YamlSchema& proxyEntry() { return *child(configSchema(), u"proxies").item(); }
const YamlSchema& listenerEntry() { return *child(configSchema(), u"listeners").item(); }
const YamlSchema& groupEntry() { return *child(configSchema(), u"proxy-groups").item(); }

TEST(YamlSchemaShape, RootKeysInOrder) {
  EXPECT_THAT(keysOf(configSchema().fields()),
              ElementsAre("mixed-port", "port", "socks-port", "redir-port", "tproxy-port", "ss-config",
                          "vmess-config", "inbound-tfo", "inbound-mptcp", "allow-lan", "bind-address",
                          "lan-allowed-ips", "lan-disallowed-ips", "authentication", "skip-auth-prefixes", "mode",
                          "log-level", "ipv6", "unified-delay", "tcp-concurrent", "find-process-mode", "global-ua",
                          "keep-alive-interval", "keep-alive-idle", "disable-keep-alive", "interface-name",
                          "routing-mark", "etag-support", "external-controller", "external-controller-routing-mark",
                          "external-controller-cors", "secret", "external-ui", "external-ui-name", "external-ui-url",
                          "external-doh-server", "profile", "geodata-mode", "geodata-loader", "geosite-matcher",
                          "geo-auto-update", "geo-update-interval", "geox-url", "hosts", "tls", "experimental", "dns",
                          "tun", "sniffer", "ntp", "listeners", "tunnels", "tuic-server", "iptables", "proxies",
                          "proxy-groups", "proxy-providers", "rule-providers", "rules", "sub-rules"));
  EXPECT_EQ(child(configSchema(), u"dns").fields().size(), 27u);
  EXPECT_EQ(child(configSchema(), u"tun").fields().size(), 49u);
  EXPECT_EQ(groupEntry().fields().size(), 21u);
  // The key is written as the core reads it, spelling and all.
  EXPECT_NE(child(configSchema(), u"tls").fields().find(u"custom-certifactes"), nullptr);
}

// Every list has an item; no map has both known keys and an item schema.
TEST(YamlSchemaShape, EveryNodeIsWellFormed) {
  std::set<const YamlSchema*> seen;
  std::vector<const YamlSchema*> todo = {&configSchema()};
  for (EditorSchema s : records::enumValues<EditorSchema>()) todo.push_back(&yamlSchema(s));
  while (!todo.empty()) {
    const YamlSchema* n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    switch (n->kind()) {
      case YamlKind::list: EXPECT_NE(n->item(), nullptr); break;
      case YamlKind::map: EXPECT_TRUE(n->fields().empty() || !n->item()); break;
      case YamlKind::scalar: EXPECT_TRUE(n->fields().empty() && !n->item() && n->variants().empty()); break;
    }
    if (n->item()) todo.push_back(n->item());
    for (const YamlField& f : n->fieldsFor()) todo.push_back(f.schema);
  }
  EXPECT_GT(seen.size(), 100u);
}

TEST(YamlSchemaFieldsFor, NodesWithoutVariantsGiveTheirFields) {
  const YamlSchema& providerEntry = *child(configSchema(), u"proxy-providers").item();
  for (const YamlSchema* n : {&configSchema(), &child(configSchema(), u"dns"), &providerEntry}) {
    EXPECT_EQ(n->fieldsFor().data(), n->fields().data());
    EXPECT_EQ(n->fieldsFor(u"ss").data(), n->fields().data());
  }
}

TEST(YamlSchemaFieldsFor, ProxyEntryByType) {
  const YamlSchema& proxy = proxyEntry();
  const auto all = keysOf(proxy.fieldsFor());
  EXPECT_EQ(all.size(), 210u);
  EXPECT_EQ(std::set<QString>(all.begin(), all.end()).size(), all.size());
  EXPECT_THAT(prefix(all, 13), ElementsAre("name", "type", "server", "port", "udp", "tfo", "mptcp", "ip-version",
                                           "interface-name", "routing-mark", "dialer-proxy", "cipher", "password"));
  // `cipher` stands where `ss` brings it and takes the node of `openvpn`, the last kind with it.
  EXPECT_EQ(proxy.fieldsFor().schemaOf(u"cipher"), proxy.fieldsFor(u"openvpn").schemaOf(u"cipher"));
  EXPECT_EQ(valuesOf(child(proxy, u"cipher")).front(), "AES-128-GCM");

  const auto ss = keysOf(proxy.fieldsFor(u"ss"));
  EXPECT_EQ(ss.size(), 2u + 17u);
  EXPECT_EQ(valuesOf(child(proxy, u"cipher", u"ss")).front(), "aes-128-gcm");
  EXPECT_EQ(proxy.fieldsFor(u"ss").find(u"psk"), nullptr);
  EXPECT_THAT(keysOf(proxy.fieldsFor(u"dns")), ElementsAre("name", "type"));
  EXPECT_THAT(keysOf(proxy.fieldsFor(u"reject")), ElementsAre("name", "type"));
  EXPECT_THAT(keysOf(proxy.fieldsFor(u"direct")),
              ElementsAre("name", "type", "tfo", "mptcp", "ip-version", "interface-name", "routing-mark"));
  EXPECT_THAT(keysOf(proxy.fieldsFor(u"rematch")),
              ElementsAre("name", "type", "target-rematch-name", "target-sub-rule"));
  EXPECT_EQ(child(proxy, u"target-sub-rule").scalar(), YamlScalar::subRule);
  // An unknown type is treated as none.
  EXPECT_EQ(proxy.fieldsFor(u"no-such-kind").data(), proxy.fieldsFor().data());
}

TEST(YamlSchemaFieldsFor, ProxyTransportsFollowTheKind) {
  auto networks = [](QStringView type) {
    std::vector<QString> m;
    for (const QString& v : valuesOf(child(proxyEntry(), u"network", type)))
      if (v.startsWith('m')) m.push_back(v);
    return m;
  };
  EXPECT_THAT(networks(u"vmess"), ElementsAre("mekya", "mkcp"));
  EXPECT_THAT(networks(u"trojan"), ElementsAre());
  EXPECT_THAT(keysOf(child(proxyEntry(), u"jls-opts", u"vless").fields()), ElementsAre("username", "password"));
  // Every kind's dialer completes with names and GLOBAL.
  for (const YamlVariant& v : proxyEntry().variants()) {
    if (const YamlSchema* d = proxyEntry().fieldsFor(QString(v.type)).schemaOf(u"dialer-proxy")) {
      EXPECT_EQ(d->scalar(), YamlScalar::outbound) << QString(v.type).toStdString();
    }
  }
}

TEST(YamlSchemaFieldsFor, ListenerEntryByType) {
  const YamlSchema& listener = listenerEntry();
  const auto all = keysOf(listener.fieldsFor());
  EXPECT_EQ(all.size(), 136u);
  EXPECT_EQ(std::set<QString>(all.begin(), all.end()).size(), all.size());
  EXPECT_THAT(prefix(all, 14), ElementsAre("name", "type", "port", "listen", "routing-mark", "rule", "proxy", "users",
                                           "udp", "certificate", "private-key", "client-auth-type",
                                           "client-auth-cert", "ech-key"));
  EXPECT_EQ(all[14], "reality-config");
  EXPECT_THAT(std::vector<QString>(all.end() - 5, all.end()),
              ElementsAre("disable-http-mask", "http-mask-mode", "path-root", "fallback", "httpmask"));
  // `network` keeps the node of the last kind that has it.
  EXPECT_EQ(listener.fieldsFor().schemaOf(u"network"), listener.fieldsFor(u"trusttunnel").schemaOf(u"network"));
  EXPECT_THAT(valuesOf(*child(listener, u"network").item()), ElementsAre("tcp", "udp"));

  EXPECT_EQ(child(listener, u"rule").scalar(), YamlScalar::subRule);
  EXPECT_EQ(child(listener, u"proxy").scalar(), YamlScalar::outbound);
  EXPECT_EQ(keysOf(child(listener, u"jls-config", u"vmess").fields()).size(), 7u);

  // A tun listener shares the tun section's keys after `enable`, node for node.
  const YamlFields tunSection = child(configSchema(), u"tun").fields();
  const YamlFields tunListener = listener.fieldsFor(u"tun");
  ASSERT_EQ(tunListener.size(), listener.fields().size() + 1 + tunSection.size() - 1);
  EXPECT_EQ(tunListener[listener.fields().size()].key, QLatin1StringView("inet4-address"));
  for (std::size_t i = 1; i < tunSection.size(); ++i) {
    const YamlField& f = tunListener[listener.fields().size() + i];
    EXPECT_EQ(f.key, tunSection[i].key);
    EXPECT_EQ(f.schema, tunSection[i].schema);
  }
  // `mixed` and `socks` are one variant map.
  const auto variants = listener.variants();
  EXPECT_EQ(variants[0].type, QLatin1StringView("mixed"));
  EXPECT_EQ(variants[1].type, QLatin1StringView("socks"));
  EXPECT_EQ(variants[0].fields.data(), variants[1].fields.data());
}

TEST(YamlSchemaFieldsFor, GroupEntryWithoutVariantOffersEveryVariant) {
  const auto common = keysOf(groupEntry().fields());
  auto withExtra = [&](std::vector<QString> extra) {
    auto keys = common;
    keys.insert(keys.end(), extra.begin(), extra.end());
    return keys;
  };
  EXPECT_THAT(keysOf(groupEntry().fieldsFor(u"fallback")),
              ElementsAreArray(withExtra({"default-selected", "tolerance", "strategy", "hash-key"})));
  EXPECT_THAT(keysOf(groupEntry().fieldsFor(u"select")), ElementsAreArray(withExtra({"default-selected"})));
  EXPECT_THAT(keysOf(groupEntry().fieldsFor(u"url-test")), ElementsAreArray(withExtra({"tolerance"})));
}

// The keys a script's entry literal may hold: the entries of every root list and map, joined.
TEST(YamlSchemaShape, EntryFieldsJoinedAcrossTheRootsEntries) {
  std::vector<QString> joined;
  for (QStringView key : {u"proxies", u"proxy-groups", u"proxy-providers", u"rule-providers"})
    for (const YamlField& f : child(configSchema(), key).item()->fieldsFor())
      if (std::find(joined.begin(), joined.end(), QString(f.key)) == joined.end()) joined.emplace_back(f.key);
  EXPECT_EQ(joined.size(), 243u);
  EXPECT_THAT(prefix(joined, 4), ElementsAre("name", "type", "server", "port"));
}

TEST(YamlSchemaShape, EqualNodesAreOneObject) {
  const YamlSchema& root = configSchema();
  const YamlSchema& dns = child(root, u"dns");
  EXPECT_EQ(&child(dns, u"nameserver-policy"), &child(dns, u"proxy-server-nameserver-policy"));
  EXPECT_EQ(child(root, u"sub-rules").item(), &child(root, u"rules"));
  EXPECT_EQ(&child(*child(root, u"proxy-providers").item(), u"payload"), &child(root, u"proxies"));
  EXPECT_EQ(&child(root, u"allow-lan"), &child(root, u"ipv6"));
  const YamlSchema& sniff = child(child(root, u"sniffer"), u"sniff");
  EXPECT_EQ(&child(sniff, u"HTTP"), &child(sniff, u"QUIC"));
  // Option maps are shared between proxy kinds.
  EXPECT_EQ(&child(proxyEntry(), u"ech-opts", u"vmess"), &child(proxyEntry(), u"ech-opts", u"tuic"));
  EXPECT_EQ(&child(proxyEntry(), u"smux", u"ss"), &child(proxyEntry(), u"smux", u"trojan"));
  // Payload items of rule providers are rules without targets, sub-rule lines full rules.
  EXPECT_EQ(child(*child(root, u"rule-providers").item(), u"payload").item()->scalar(), YamlScalar::rulePayload);
  EXPECT_EQ(child(root, u"sub-rules").item()->item()->scalar(), YamlScalar::rule);
}

TEST(YamlSchemaLookup, KeysIgnoringCase) {
  const YamlFields root = configSchema().fields();
  ASSERT_NE(root.findIgnoringCase(u"Mode"), nullptr);
  EXPECT_EQ(root.findIgnoringCase(u"Mode")->key, QLatin1StringView("mode"));
  EXPECT_EQ(root.find(u"Mode"), nullptr);
  EXPECT_EQ(root.findIgnoringCase(u"nope"), nullptr);
  const YamlFields sniff = child(child(configSchema(), u"sniffer"), u"sniff").fields();
  EXPECT_EQ(sniff.findIgnoringCase(u"http")->key, QLatin1StringView("HTTP"));
}

TEST(YamlSchemaDetail, DescribesNodes) {
  const YamlSchema& root = configSchema();
  struct Case {
    const char16_t* key;
    const char* detail;
  };
  const Case cases[] = {
      {u"mode", "rule | global | direct"},
      {u"log-level", "info | warning | error | …"},
      {u"allow-lan", "true | false"},
      {u"dns", "{…}"},
      {u"proxies", "[…]"},
      {u"hosts", "{…}"},
      {u"port", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(schemaDetail(child(root, c.key)), QString::fromUtf8(c.detail)) << c.detail;
}

TEST(EditorSchemaValues, RootsAndRootKeys) {
  const YamlSchema& root = configSchema();
  EXPECT_EQ(&yamlSchema(EditorSchema::config), &root);
  EXPECT_EQ(&yamlSchema(EditorSchema::dns), &child(root, u"dns"));
  EXPECT_EQ(&yamlSchema(EditorSchema::ntp), &child(root, u"ntp"));
  EXPECT_EQ(&yamlSchema(EditorSchema::sniffer), &child(root, u"sniffer"));
  EXPECT_EQ(&yamlSchema(EditorSchema::rules), &child(root, u"rules"));

  const YamlSchema& shareLinks = yamlSchema(EditorSchema::shareLinks);
  EXPECT_EQ(shareLinks.kind(), YamlKind::scalar);
  EXPECT_TRUE(shareLinks.values().empty());
  EXPECT_EQ(shareLinks.scalar(), YamlScalar::plain);

  const YamlSchema& group = yamlSchema(EditorSchema::proxyGroup);
  EXPECT_THAT(keysOf(group.fields()), ElementsAreArray(prefix(keysOf(groupEntry().fields()), 18)));
  EXPECT_EQ(group.variants().data(), groupEntry().variants().data());
  EXPECT_EQ(group.fieldsFor(u"load-balance").size(), 18u + 2u);

  const YamlSchema& provider = yamlSchema(EditorSchema::provider);
  EXPECT_THAT(keysOf(provider.fields()), ElementsAre("proxies", "payload"));
  EXPECT_EQ(&child(provider, u"proxies"), &child(root, u"proxies"));
  EXPECT_EQ(child(provider, u"payload").item()->scalar(), YamlScalar::rulePayload);

  struct Case {
    EditorSchema schema;
    std::optional<QLatin1StringView> rootKey;
    bool isMap;
  };
  const Case cases[] = {
      {EditorSchema::config, std::nullopt, true},
      {EditorSchema::dns, QLatin1StringView("dns"), true},
      {EditorSchema::ntp, QLatin1StringView("ntp"), true},
      {EditorSchema::sniffer, QLatin1StringView("sniffer"), true},
      {EditorSchema::proxyGroup, QLatin1StringView("proxy-groups"), true},
      {EditorSchema::rules, std::nullopt, false},
      {EditorSchema::shareLinks, std::nullopt, false},
      {EditorSchema::provider, std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rootKey(c.schema), c.rootKey) << records::enumName(c.schema);
    EXPECT_EQ(yamlSchema(c.schema).kind() == YamlKind::map, c.isMap) << records::enumName(c.schema);
  }

  const YamlSchema& empty = emptyMapSchema();
  EXPECT_EQ(empty.kind(), YamlKind::map);
  EXPECT_TRUE(empty.fields().empty() && !empty.item() && empty.variants().empty());
}

}  // namespace
}  // namespace korvel::screens
