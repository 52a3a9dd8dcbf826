// The stand-in core's share links of the schemes beyond the common ones: hysteria, ssr, anytls,
// mieru, tuic version 4, hysteria2 with a realm and the core's own form for the other types,
// read into the proxy definitions the application edits and written back.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <string>

#include "outside/core/profile.h"
#include "outside/core/share_link.h"
#include "platform/testsupport/alias_bombs.h"

namespace korvel::outside {
namespace {

QJsonObject definition(const char* json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
  return document.object();
}

std::string text(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// What `convert` gives as text, or the reason it was refused.
template <class Convert>
std::string outcome(const Convert& convert) {
  try {
    return convert();
  } catch (const ShareLinkError& e) {
    return std::string("refused: ") + e.what();
  }
}

std::string outcomeOf(const char* link) {
  return outcome([link] { return text(decodeShareLink(QString::fromUtf8(link))); });
}

TEST(StandInShareLinkTest, ReadsEverySchemeTheApplicationSends) {
  struct Case {
    const char* link;
    const char* proxy;
  };
  const Case cases[] = {
      {"hysteria://hy.example.com:36712?protocol=udp&auth=s3cr%3Dt&peer=sni.example.com&insecure=1&upmbps=30"
       "&downmbps=200&alpn=hysteria&obfs=xplus&obfsParam=ob%20fs#HK%20hysteria",
       R"({"name": "HK hysteria", "type": "hysteria", "server": "hy.example.com", "port": 36712, "protocol": "udp",
           "auth-str": "s3cr=t", "sni": "sni.example.com", "skip-cert-verify": true, "up": "30 Mbps",
           "down": "200 Mbps", "alpn": ["hysteria"], "obfs": "ob fs"})"},
      // 203.0.113.9:8443:auth_aes128_md5:chacha20-ietf:tls1.2_ticket_auth:base64(p@ss:w0rd)/?obfsparam=…
      // &protoparam=…&remarks=…&group=…
      {"ssr://MjAzLjAuMTEzLjk6ODQ0MzphdXRoX2FlczEyOF9tZDU6Y2hhY2hhMjAtaWV0Zjp0bHMxLjJfdGlja2V0X2F1dGg6Y0VCemN6cDNNSE"
       "prLz9vYmZzcGFyYW09WTJSdUxtVjRZVzF3YkdVdVkyOXQmcHJvdG9wYXJhbT1NVEl6TkRVNllXSmomcmVtYXJrcz02YWFaNXJpdklITnpjZy"
       "Zncm91cD1VSEp2ZG1sa1pYSQ",
       R"({"name": "香港 ssr", "type": "ssr", "server": "203.0.113.9", "port": 8443, "protocol": "auth_aes128_md5",
           "cipher": "chacha20-ietf", "obfs": "tls1.2_ticket_auth", "password": "p@ss:w0rd",
           "obfs-param": "cdn.example.com", "protocol-param": "12345:abc"})"},
      // standard base64 with padding, an IPv6 server and no remarks
      {"ssr://MjAwMTpkYjg6OjI6NDQzOm9yaWdpbjphZXMtMjU2LWNmYjpwbGFpbjpjSGMvP3JlbWFya3M9",
       R"({"name": "2001:db8::2:443", "type": "ssr", "server": "2001:db8::2", "port": 443, "protocol": "origin",
           "cipher": "aes-256-cfb", "obfs": "plain", "password": "pw"})"},
      {"anytls://p%40ss@any.example.com:8443/?sni=real.example.com&insecure=0&alpn=h2,http/1.1#anytls%201",
       R"({"name": "anytls 1", "type": "anytls", "server": "any.example.com", "port": 8443, "password": "p@ss",
           "sni": "real.example.com", "skip-cert-verify": false, "alpn": ["h2", "http/1.1"]})"},
      {"anytls://pw@198.51.100.4",
       R"({"name": "198.51.100.4:443", "type": "anytls", "server": "198.51.100.4", "port": 443, "password": "pw"})"},
      // several ports, each with its protocol: the first pair is the proxy's
      {"mierus://alice:s3cr%3Aet@203.0.113.20?handshake-mode=HANDSHAKE_NO_WAIT&mtu=1400"
       "&multiplexing=MULTIPLEXING_HIGH&port=6666&port=9998-9999&profile=default&protocol=TCP&protocol=UDP"
       "#mieru%20home",
       R"({"name": "mieru home", "type": "mieru", "server": "203.0.113.20", "port": 6666, "transport": "TCP",
           "username": "alice", "password": "s3cr:et", "multiplexing": "MULTIPLEXING_HIGH",
           "handshake-mode": "HANDSHAKE_NO_WAIT"})"},
      {"mierus://alice:pw@mieru.example.com?port=2090-2099&protocol=udp",
       R"({"name": "mieru.example.com:2090-2099", "type": "mieru", "server": "mieru.example.com",
           "port-range": "2090-2099", "transport": "UDP", "username": "alice", "password": "pw"})"},
      {"hy2+realm://pw@h.example.com:443/?sni=h.example.com&server-url=https%3A%2F%2Frealm.example.com"
       "&token=public&realm-id=cabin-1f3a&stun-servers=stun.example.net:3478,stun.example.org:3478"
       "&realm-insecure=1#realm",
       R"({"name": "realm", "type": "hysteria2", "server": "h.example.com", "port": 443, "password": "pw",
           "sni": "h.example.com", "realm-opts": {"enable": true, "server-url": "https://realm.example.com",
           "token": "public", "realm-id": "cabin-1f3a", "skip-cert-verify": true,
           "stun-servers": ["stun.example.net:3478", "stun.example.org:3478"]}})"},
      {"HYSTERIA2+REALM://h.example.com/?server-url=https%3A%2F%2Fr.example.com&realm-id=r1&enable=0",
       R"({"name": "h.example.com:443", "type": "hysteria2", "server": "h.example.com", "port": 443,
           "realm-opts": {"enable": false, "server-url": "https://r.example.com", "realm-id": "r1"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(c.link), text(definition(c.proxy))) << c.link;
}

TEST(StandInShareLinkTest, RefusesLinksItCannotReadAndSaysWhy) {
  struct Case {
    const char* link;
    const char* reason;
  };
  const Case cases[] = {
      {"hysteria://:443?auth=x", "the server is missing"},
      {"hysteria://h.example.com:70000?auth=x", "the port is missing or out of range"},
      {"hysteria://h.example.com?auth=x", "the port is missing or out of range"},
      {"hysteria://h.example.com:443?upmbps=fast", "parameter upmbps is no positive number"},
      {"hysteria://h.example.com:443?obfs=s3cret", "the hysteria obfs is not xplus"},
      {"ssr://not*base64", "the ssr body is not base64"},
      {"ssr://YS5leGFtcGxlLmNvbTo0NDM6b3JpZ2lu", "the ssr body is not server:port:protocol:cipher:obfs:password"},
      {"ssr://YS5leGFtcGxlLmNvbTowOm9yaWdpbjpub25lOnBsYWluOmNIYw", "the port is missing or out of range"},
      {"ssr://OjQ0MzpvcmlnaW46bm9uZTpwbGFpbjpjSGM", "the server is missing"},
      {"ssr://YS5leGFtcGxlLmNvbTo0NDM6b3JpZ2luOm5vbmU6cGxhaW46ISEh", "the ssr password is not base64"},
      {"ssr://YS5leGFtcGxlLmNvbTo0NDM6b3JpZ2luOm5vbmU6cGxhaW46Y0hjLz9yZW1hcmtzPWE",
       "the ssr parameter remarks is not base64"},
      {"anytls://@any.example.com:443", "the anytls link has no password"},
      {"anytls://pw@any.example.com:0", "the port is missing or out of range"},
      {"mierus://alice@m.example.com?port=1", "the mierus link has no username:password"},
      {"mierus://alice:pw@?port=1", "the server is missing"},
      {"mierus://alice:pw@m.example.com?protocol=TCP", "the mierus link has no port"},
      {"mierus://alice:pw@m.example.com?port=3000-2000", "the port range 3000-2000 is malformed"},
      {"mierus://alice:pw@m.example.com?port=99999", "the port is missing or out of range"},
      {"mierus://alice:pw@m.example.com?port=1&protocol=QUIC", "unsupported mieru protocol QUIC"},
      {"hy2+realm://pw@h.example.com/?server-url=https%3A%2F%2Fr.example.com", "the realm link has no realm-id"},
      {"hysteria2+realm://pw@h.example.com/?realm-id=r1", "the realm link has no server-url"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(c.link), std::string("refused: ") + c.reason) << c.link;
}

TEST(StandInShareLinkTest, WritesLinksThatReadBackTheSame) {
  struct Case {
    const char* scheme;
    const char* proxy;
  };
  const Case cases[] = {
      {"hysteria://",
       R"({"name": "hy 1", "type": "hysteria", "server": "2001:db8::5", "port": 443, "protocol": "faketcp",
           "auth-str": "a&b", "sni": "s.example.com", "skip-cert-verify": false, "alpn": ["h3"],
           "up": "10 Mbps", "down": "100 Mbps", "obfs": "x y"})"},
      {"ssr://",
       R"({"name": "ssr ünï", "type": "ssr", "server": "2001:db8::9", "port": 990, "protocol": "auth_chain_a",
           "cipher": "none", "obfs": "http_simple", "password": "p/w+=", "obfs-param": "a.example.com,b",
           "protocol-param": "1:x"})"},
      {"anytls://",
       R"({"name": "any", "type": "anytls", "server": "any.example.com", "port": 443, "password": "p w#1",
           "sni": "x.example.com", "skip-cert-verify": true, "alpn": ["h2"]})"},
      {"mierus://",
       R"({"name": "m range", "type": "mieru", "server": "m.example.com", "port-range": "2090-2099",
           "transport": "UDP", "username": "u@x", "password": "p:w", "multiplexing": "MULTIPLEXING_OFF",
           "handshake-mode": "HANDSHAKE_STANDARD", "traffic-pattern": "GgQIARAK"})"},
      {"mierus://",
       R"({"name": "m port", "type": "mieru", "server": "2001:db8::7", "port": 2999, "transport": "TCP",
           "username": "u", "password": "p"})"},
      // port hopping alone, no port of its own
      {"hysteria://",
       R"({"name": "hy hop", "type": "hysteria", "server": "h.example.com", "ports": "443,5000-6000",
           "up": "10 Mbps", "down": "50 Mbps", "auth-str": "a"})"},
      // version 4: a token in place of uuid:password
      {"tuic://",
       R"({"name": "tuic v4", "type": "tuic", "server": "t.example.com", "port": 443, "token": "to:k en/1",
           "reduce-rtt": true, "alpn": ["h3"]})"},
      {"anytls://",
       R"({"name": "any fp", "type": "anytls", "server": "any.example.com", "port": 443, "password": "p",
           "client-fingerprint": "safari"})"},
      {"hysteria2+realm://",
       R"({"name": "realm", "type": "hysteria2", "server": "h.example.com", "port": 8443, "password": "pw",
           "obfs": "salamander", "obfs-password": "o",
           "realm-opts": {"enable": false, "server-url": "https://realm.example.com/x?y=1", "token": "t&k",
                          "realm-id": "cabin", "stun-servers": ["stun.example.net:3478"], "sni": "r.example.com",
                          "alpn": ["h2", "h3"], "fingerprint": "ab:cd", "skip-cert-verify": false}})"},
  };
  for (const Case& c : cases) {
    const QJsonObject proxy = definition(c.proxy);
    QString link;
    ASSERT_NO_THROW(link = encodeShareLink(proxy)) << c.proxy;
    EXPECT_TRUE(link.startsWith(QLatin1String(c.scheme))) << link.toStdString();
    EXPECT_EQ(outcomeOf(link.toUtf8().constData()), text(proxy)) << link.toStdString();
  }
}

// The sample configuration's proxies of these types, written as links, read back as they were
// but for the dial key udp, which no link carries.
TEST(StandInShareLinkTest, TheSampleConfigurationsProxiesGoThroughLinksUnchanged) {
  QFile file(QStringLiteral(KORVEL_FIXTURES_DIR "/clash-configs/mihomo-docs-config.yaml"));
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no shared fixtures at " << file.fileName().toStdString();
  const QJsonArray proxies = yamlToJson(file.readAll()).toObject().value(QLatin1String("proxies")).toArray();
  const QStringList types = {"hysteria", "ssr", "mieru", "anytls"};  // in the file's order
  QStringList seen;
  for (const QJsonValue& value : proxies) {
    QJsonObject proxy = value.toObject();
    if (!types.contains(proxy.value(QLatin1String("type")).toString())) continue;
    seen.append(proxy.value(QLatin1String("type")).toString());
    proxy.remove(QLatin1String("udp"));
    const std::string link = outcome([&proxy] { return encodeShareLink(proxy).toStdString(); });
    EXPECT_EQ(outcomeOf(link.c_str()), text(proxy)) << link;
  }
  EXPECT_EQ(seen, types);
}

QString jsonLink(const char* scheme, const QByteArray& body) {
  return QLatin1String(scheme) + QLatin1String("://") +
         QString::fromLatin1(body.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TEST(StandInShareLinkTest, TheOwnFormReadsOnlyADefinitionOfItsType) {
  EXPECT_EQ(outcomeOf(jsonLink("direct", R"({"name": "d", "interface-name": "en0"})").toUtf8().constData()),
            text(definition(R"({"name": "d", "type": "direct", "interface-name": "en0"})")));
  struct Case {
    QString link;
    const char* reason;
  };
  const Case cases[] = {
      {QStringLiteral("snell://s3cret*!"), "the snell body is not base64"},
      {jsonLink("wireguard", R"(["private-key", "s3cret"])"), "the wireguard body is not a JSON map"},
      {jsonLink("ssh", R"({"name": "s", "password": "s3cret")"), "the ssh body is not a JSON map"},
      {jsonLink("ssh", R"({"name": "s", "type": "snell", "psk": "s3cret"})"),
       "the ssh body holds a proxy of another type"},
      {jsonLink("openvpn", R"({"name": "o", "type": "OpenVPN"})"), "the openvpn body holds a proxy of another type"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf(c.link.toUtf8().constData()), std::string("refused: ") + c.reason) << c.link.toStdString();
  }
}

TEST(StandInShareLinkTest, RefusesToWriteWhatTheLinkCannotCarry) {
  struct Case {
    const char* proxy;
    const char* reason;
  };
  const Case cases[] = {
      {R"({"name": "h", "type": "hysteria", "server": "a", "port": 1, "up": "1 Gbps"})",
       "the hysteria up bandwidth is not in Mbps"},
      {R"({"name": "h", "type": "hysteria", "server": "a", "port": 1, "auth": "!!"})",
       "the hysteria auth is not base64 of a text"},
      {R"({"name": "s", "type": "ssr", "server": "a", "port": 1, "protocol": "origin", "cipher": "none"})",
       "the proxy has no obfs"},
      {R"({"name": "m", "type": "mieru", "server": "a", "port-range": "5-1", "username": "u", "password": "p"})",
       "the port range 5-1 is malformed"},
      {R"({"name": "m", "type": "mieru", "server": "a", "username": "u", "password": "p"})",
       "the proxy has no port-range"},
      {R"({"name": "m", "type": "mieru", "server": "a", "port": 0, "username": "u", "password": "p"})",
       "the proxy's port is missing or out of range"},
      {R"({"name": "r", "type": "hysteria2", "server": "a", "port": 1, "realm-opts": {"server-url": "https://r"}})",
       "the proxy has no realm-id"},
      {R"({"name": "h", "type": "hysteria", "server": "a", "up": "1 Mbps"})",
       "the proxy's port is missing or out of range"},
      {R"({"name": "t", "type": "teleport", "server": "a", "port": 1})",
       "proxies of type \"teleport\" have no share link"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome([&c] { return encodeShareLink(definition(c.proxy)).toStdString(); }),
              std::string("refused: ") + c.reason)
        << c.proxy;
  }
}

// The stand-in reads its providers' files with another reader, which visits an alias's node
// once for every alias: what the visits copy is bounded by the text's size, so a large scalar
// aliased many times is refused, while the same text without aliases reads.
TEST(StandInProfileTest, AliasesCopyNoMoreThanTheTextAllows) {
  const korvel::testing::AliasBomb bomb = korvel::testing::largeScalarBomb();
  try {
    (void)yamlToJson(QByteArray::fromStdString(bomb.text));
    ADD_FAILURE() << "read";
  } catch (const ProfileError& e) {
    EXPECT_STREQ(e.what(), "the configuration's aliases expand beyond its size");
  }
  EXPECT_EQ(yamlToJson(QByteArray::fromStdString(bomb.plainTwin)).toObject().value(QLatin1String("all")).toArray().size(),
            2000);
}

}  // namespace
}  // namespace korvel::outside
