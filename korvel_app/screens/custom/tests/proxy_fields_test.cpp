// The protocol knowledge of the custom proxy editor: which options each kind of proxy can add,
// which choices a field offers, and what a type or field change removes and fills in.

#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

namespace korvel::screens::custom {
namespace proxy_fields_test {

using models::CustomProxy;
using F = models::ProxyField;

CustomProxy proxyOf(Json definition) { return CustomProxy{.id = 1, .definition = definitionOf(definition)}; }

std::vector<F> optional(Json definition) { return optionalFieldsOf(proxyOf(std::move(definition))); }

bool offers(const std::vector<F>& fields, F field) {
  return std::find(fields.begin(), fields.end(), field) != fields.end();
}

TEST(ProxyFields, TableCoversEveryFieldWithItsPathKindAndLimit) {
  EXPECT_EQ(records::enumValues<F>().size(), 85u);
  EXPECT_EQ(proxyTypes().size(), 28u);
  EXPECT_EQ(fieldPath(F::wsHost), (KeyPath{"ws-opts", "headers", "Host"}));
  EXPECT_EQ(fieldKind(F::httpHost), ProxyFieldKind::list);
  EXPECT_EQ(fieldPath(F::obfsSecret), fieldPath(F::obfs));
  EXPECT_EQ(fieldLabel(F::wsHeaders), QStringLiteral("WebSocket Headers"));
  EXPECT_EQ(fieldLabel(F::psk), QStringLiteral("Pre-shared key"));
  struct Limit {
    F field;
    int max;
  };
  for (const Limit& c : {Limit{F::username, 128}, Limit{F::alpn, 64}, Limit{F::dns, 2048}, Limit{F::mtu, 10},
                         Limit{F::password, 512}, Limit{F::wsHeaders, 512}})
    EXPECT_EQ(fieldValueMaxLength(c.field), c.max) << records::enumName(c.field);
  EXPECT_EQ(knownFieldKeysAt(F::httpHeaders), (Set<std::string>{"Host"}));
  EXPECT_TRUE(knownFieldKeysAt(F::headers).empty());
}

TEST(ProxyFields, OptionalFieldsFollowTypeNetworkPluginAndValues) {
  struct Case {
    const char* what;
    Json definition;
    std::vector<F> offered;
    std::vector<F> notOffered;
  };
  const std::vector<Case> cases = {
      {"hysteria2 obfs password waits for obfs", {{"type", "hysteria2"}}, {F::obfs, F::up, F::down}, {F::obfsPassword}},
      {"hysteria2 with obfs", {{"type", "hysteria2"}, {"obfs", "salamander"}}, {F::obfsPassword}, {}},
      {"ssh keys are optional", {{"type", "ssh"}}, {F::privateKey, F::privateKeyPassphrase}, {F::username}},
      {"wireguard keys are primary", {{"type", "wireguard"}}, {F::preSharedKey, F::allowedIps}, {F::privateKey}},
      {"kcptun plugin options",
       {{"type", "ss"}, {"plugin", "kcptun"}},
       {F::pluginMode, F::pluginKey, F::pluginCrypt},
       {F::pluginHost, F::pluginPath, F::pluginTls, F::pluginPassword}},
      {"direct", {{"type", "direct"}}, {F::interfaceName, F::routingMark, F::ipVersion, F::tfo, F::mptcp}, {F::sni}},
      {"vmess over ws",
       {{"type", "vmess"}, {"network", "ws"}},
       {F::wsPath, F::wsHost, F::wsHeaders},
       {F::grpcServiceName}},
      {"vmess offers no xhttp", {{"type", "vmess"}, {"network", "xhttp"}}, {F::network}, {F::xhttpPath}},
      {"fast open waits for the upgrade",
       {{"type", "vless"}, {"network", "ws"}, {"ws-opts", {{"v2ray-http-upgrade", true}}}},
       {F::wsHttpUpgradeFastOpen},
       {}},
      {"letter case of the type counts",
       {{"type", "SS"}},
       {F::tfo, F::interfaceName},
       {F::plugin, F::clientFingerprint}},
  };
  for (const Case& c : cases) {
    const auto fields = optional(c.definition);
    for (F f : c.offered) EXPECT_TRUE(offers(fields, f)) << c.what << ": " << records::enumName(f);
    for (F f : c.notOffered) EXPECT_FALSE(offers(fields, f)) << c.what << ": " << records::enumName(f);
  }
  EXPECT_TRUE(optional({{"type", "dns"}}).empty());
  EXPECT_TRUE(primaryFieldsOf("SS").empty());
  EXPECT_EQ(primaryFieldsOf("ss"), (std::vector<F>{F::cipher, F::password}));
}

TEST(ProxyFields, ChoicesDependOnTheType) {
  EXPECT_EQ(fieldChoices(proxyOf({{"type", "ss"}}), F::cipher).size(), 19u);
  EXPECT_EQ(fieldChoices(proxyOf({{"type", "ssr"}}), F::cipher).size(), 11u);
  EXPECT_EQ(fieldChoices(proxyOf({{"type", "vmess"}}), F::cipher).front(), "auto");
  EXPECT_EQ(fieldChoices(proxyOf({{"type", "trojan"}}), F::network), (std::vector<std::string>{"tcp", "ws", "grpc"}));
  EXPECT_EQ(fieldChoices(proxyOf({{"type", "hysteria2"}}), F::obfs), (std::vector<std::string>{"salamander", "gecko"}));
  EXPECT_EQ(fieldChoices(proxyOf({{"type", "ss"}}), F::ipVersion),
            (std::vector<std::string>{"dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer"}));
  EXPECT_TRUE(fieldChoices(proxyOf({{"type", "trojan"}}), F::cipher).empty());
  EXPECT_TRUE(fieldChoices(proxyOf({{"type", "ss"}}), F::sni).empty());
  EXPECT_EQ(requiredHint(proxyOf({{"type", "ss"}}), "cipher"), QStringLiteral("Required"));
  EXPECT_FALSE(requiredHint(proxyOf({{"type", "ss"}}), "udp"));
}

TEST(ProxyFields, ChangingTheTypeDropsWhatTheNewTypeCannotHold) {
  struct Case {
    const char* what;
    Json from;
    std::string type;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"ss to vmess drops a cipher vmess lacks, then fills the defaults",
       {{"name", "a"}, {"type", "ss"}, {"server", "h"}, {"port", 1}, {"cipher", "aes-256-gcm"}, {"password", "p"}},
       "vmess",
       {{"name", "a"}, {"type", "vmess"}, {"server", "h"}, {"port", 1}, {"cipher", "auto"}, {"alterId", 0}}},
      {"a cipher both types offer stays",
       {{"type", "ss"}, {"cipher", "aes-128-gcm"}},
       "vmess",
       {{"type", "vmess"}, {"cipher", "aes-128-gcm"}, {"alterId", 0}}},
      {"vmess to trojan keeps a network both offer",
       {{"type", "vmess"}, {"uuid", "u"}, {"cipher", "auto"}, {"alterId", 0}, {"network", "ws"}},
       "trojan",
       {{"type", "trojan"}, {"network", "ws"}}},
      {"mieru keeps its transport",
       {{"type", "ss"}, {"transport", "UDP"}},
       "mieru",
       {{"type", "mieru"}, {"transport", "UDP"}}},
      {"mieru gets TCP", {{"type", "ss"}}, "mieru", {{"type", "mieru"}, {"transport", "TCP"}}},
      {"the same type changes nothing", {{"type", "ss"}, {"uuid", "u"}}, "ss", {{"type", "ss"}, {"uuid", "u"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changeProxyType(proxyOf(c.from), c.type).definition, definitionOf(c.expected)) << c.what;
}

TEST(ProxyFields, SettingAFieldRemovesTheOptionsItMadeInapplicable) {
  CustomProxy proxy = proxyOf(
      {{"type", "vmess"}, {"network", "ws"}, {"ws-opts", {{"path", "/p"}, {"headers", {{"Host", "h"}, {"X", "1"}}}}}});
  proxy = setField(proxy, F::network, Json("grpc"));
  EXPECT_EQ(proxy.definition, definitionOf({{"type", "vmess"}, {"network", "grpc"}}));

  CustomProxy ss =
      proxyOf({{"type", "ss"}, {"plugin", "kcptun"}, {"plugin-opts", {{"mode", "m"}, {"key", "k"}, {"crypt", "aes"}}}});
  ss = setField(ss, F::plugin, Json("obfs"));
  EXPECT_EQ(ss.definition, definitionOf({{"type", "ss"}, {"plugin", "obfs"}, {"plugin-opts", {{"mode", "m"}}}}));
}

TEST(ProxyFields, ShownFieldsAreTheFilledAndTheKeptEmptyOptions) {
  CustomProxy proxy = proxyOf({{"type", "vmess"}, {"network", "ws"}, {"ws-opts", {{"path", "/p"}}}});
  proxy.emptyOptions = Set<F>{F::wsHost, F::sni};  // sni does not apply to vmess
  EXPECT_EQ(shownFieldsOf(proxy), (FieldSet{F::network, F::wsPath, F::wsHost}));
}

}  // namespace proxy_fields_test
}  // namespace korvel::screens::custom
