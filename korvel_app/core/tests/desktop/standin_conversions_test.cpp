// Decryption, share links and checks of the stand-in core, called through the typed
// operations over the native library's socket server and a real socket.

#include <gtest/gtest.h>

#include <QProcess>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/core/interface.h"
#include "korvel_app/core/tests/desktop/age_tool.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::core {
namespace {

using korvel::core::testing::failureOf;
using korvel::testing::runUntilComplete;
using Plain = nlohmann::json;  // compared without regard to key order
using testing::AgeKey;
using testing::encrypt;
using testing::newAgeKey;
using testing::runAge;

class StandInConversionsTest : public testing::StandInCoreFixture {
 protected:
  void SetUp() override {
    StandInCoreFixture::SetUp();
    start();
  }
};

Plain plain(const AnyValue& value) { return Plain::parse(value.json().dump()); }

// ---- age ----

// UTF-8 text of `size` bytes that is not the same in every chunk.
QByteArray sampleText(qsizetype size) {
  QByteArray text;
  for (int i = 0;; ++i) {
    const QByteArray line = "proxies: # line " + QByteArray::number(i) + " ünïcode\n";
    if (text.size() + line.size() > size) break;
    text += line;
  }
  return text.leftJustified(size, '#');
}

TEST_F(StandInConversionsTest, DecryptsWhatAgeEncryptedForTheKey) {
  const AgeKey key = newAgeKey();
  const AgeKey other = newAgeKey();
  struct Case {
    const char* what;
    qsizetype size;
    bool armoured;
    bool twoRecipients;
  };
  for (const Case& c :
       {Case{"empty", 0, false, false}, Case{"small armoured", 300, true, false},
        Case{"one full chunk", 64 * 1024, false, false}, Case{"three chunks armoured", 150'000, true, false},
        Case{"second recipient", 1000, false, true}}) {
    const QByteArray text = sampleText(c.size);
    const QStringList recipients =
        c.twoRecipients ? QStringList{other.recipient, key.recipient} : QStringList{key.recipient};
    const std::string path = writeFile("profile.age", encrypt(text, recipients, c.armoured));
    EXPECT_EQ(runUntilComplete(handler.configDecrypt(path, key.secret.toStdString())), text.toStdString()) << c.what;
  }
}

TEST_F(StandInConversionsTest, AWrongKeyOrADamagedFileIsAClearError) {
  const AgeKey key = newAgeKey();
  const AgeKey wrong = newAgeKey();
  const QByteArray text = sampleText(150'000);  // three chunks
  const QByteArray binary = encrypt(text, {key.recipient}, false);
  const QByteArray armoured = encrypt("mode: rule\n", {key.recipient}, true);
  const qsizetype payload = binary.indexOf("\n---") + 100;  // inside the first chunk

  const auto flipped = [](QByteArray bytes, qsizetype at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  struct Case {
    const char* what;
    QByteArray file;
    QByteArray secret;
    std::string reason;
  };
  const Case cases[] = {
      {"wrong key", binary, wrong.secret, "the age secret key does not match any recipient of the file"},
      {"malformed key", binary, "AGE-SECRET-KEY-1QQQQ", "the age secret key is malformed"},
      {"key with a bad checksum", binary, key.secret.chopped(1) + (key.secret.endsWith('Q') ? "P" : "Q"),
       "the age secret key is malformed (checksum)"},
      {"damaged payload", flipped(binary, payload), key.secret,
       "the file is damaged: a payload chunk does not authenticate"},
      {"last chunk cut short", binary.chopped(10), key.secret,
       "the file is damaged: the last payload chunk does not authenticate (damaged or truncated)"},
      {"last chunk missing", binary.left(binary.size() - (150'000 - 2 * 65536) - 16), key.secret,
       "the file is damaged: the last payload chunk does not authenticate (damaged or truncated)"},
      {"header changed",
       QByteArray(binary).replace("age-encryption.org/v1\n-> X25519 ", "age-encryption.org/v1\n-> X25519 extra "),
       key.secret, "the file is damaged: an X25519 recipient line is malformed"},
      {"header changed under its MAC", QByteArray(binary).insert(binary.indexOf("\n---"), "\n-> grease\n"), key.secret,
       "the file is damaged: the header MAC does not match"},
      {"armour cut", armoured.left(armoured.size() - 20), key.secret, "the file is damaged: the armour is not closed"},
      {"not age at all", "mode: rule\n", key.secret, "not an age v1 file"},
  };
  for (const Case& c : cases) {
    const std::string path = writeFile("profile.age", c.file);
    const std::string failure = failureOf(handler.configDecrypt(path, c.secret.toStdString()));
    EXPECT_EQ(failure, "config_rejected: cannot decrypt " + path + ": " + c.reason) << c.what;
    EXPECT_EQ(failure.find("AGE-SECRET-KEY"), std::string::npos) << c.what;
  }
  EXPECT_EQ(
      failureOf(handler.configDecrypt(home.filePath("nothing.age").toStdString(), key.secret.toStdString())),
      "config_rejected: cannot read " + home.filePath("nothing.age").toStdString() + ": No such file or directory");
  EXPECT_EQ(failureOf(handler.configDecrypt(writeFile("p.age", binary), "")),
            "invalid_arguments: age-secret-key is missing");
}

// ---- share links ----

const char* const kProxies[] = {
    // ss: SIP002 with base64 user information, with each plugin, and the 2022 form
    R"({"name": "ss plain", "type": "ss", "server": "1.2.3.4", "port": 8388, "cipher": "aes-256-gcm",
        "password": "p@ss:w/rd#1"})",
    R"({"name": "ss obfs", "type": "ss", "server": "ss.example.com", "port": 443, "cipher": "chacha20-ietf-poly1305",
        "password": "secret", "plugin": "obfs", "plugin-opts": {"mode": "tls", "host": "cdn.example.com"}})",
    R"({"name": "ss v2ray", "type": "ss", "server": "ss.example.com", "port": 443, "cipher": "aes-128-gcm",
        "password": "secret", "plugin": "v2ray-plugin",
        "plugin-opts": {"mode": "websocket", "host": "h.example.com", "path": "/ws", "tls": true, "mux": false}})",
    R"({"name": "ss 2022", "type": "ss", "server": "2001:db8::1", "port": 9000, "cipher": "2022-blake3-aes-128-gcm",
        "password": "AAAAAAAAAAAAAAAAAAAAAA==:BBBBBBBBBBBBBBBBBBBBBB=="})",
    // vmess JSON, each transport
    R"({"name": "vmess ws", "type": "vmess", "server": "v.example.com", "port": 443, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "alterId": 0, "cipher": "auto", "tls": true,
        "servername": "sni.example.com", "alpn": ["h2", "http/1.1"], "client-fingerprint": "chrome", "network": "ws",
        "ws-opts": {"path": "/path?ed=2048", "headers": {"Host": "h.example.com"}}})",
    R"({"name": "vmess grpc 香港", "type": "vmess", "server": "198.51.100.7", "port": 80, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "alterId": 64, "cipher": "aes-128-gcm", "network": "grpc",
        "grpc-opts": {"grpc-service-name": "svc"}})",
    R"({"name": "vmess h2", "type": "vmess", "server": "v.example.com", "port": 443, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "cipher": "none", "tls": true, "network": "h2",
        "h2-opts": {"host": ["a.example.com", "b.example.com"], "path": "/h2"}})",
    R"({"name": "vmess http", "type": "vmess", "server": "v.example.com", "port": 80, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "alterId": 0, "cipher": "auto", "network": "http",
        "http-opts": {"path": ["/a"], "headers": {"Host": ["h.example.com"]}}})",
    // vless: reality, tls with websocket, plain
    R"({"name": "vless reality", "type": "vless", "server": "r.example.com", "port": 443, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "flow": "xtls-rprx-vision", "tls": true,
        "servername": "www.example.com", "client-fingerprint": "chrome",
        "reality-opts": {"public-key": "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw", "short-id": "6ba85179e30d4fc2"},
        "network": "tcp"})",
    R"({"name": "vless ws", "type": "vless", "server": "w.example.com", "port": 8443, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "tls": true, "skip-cert-verify": true, "alpn": ["h2"],
        "network": "ws", "ws-opts": {"path": "/ws", "headers": {"Host": "w.example.com"}}})",
    R"({"name": "vless plain", "type": "vless", "server": "1.1.1.1", "port": 1000, "uuid": "my-short-id",
        "tls": false, "network": "grpc", "grpc-opts": {"grpc-service-name": "g"}})",
    // trojan
    R"({"name": "trojan", "type": "trojan", "server": "t.example.com", "port": 443, "password": "pa ss&word",
        "sni": "t.example.com", "skip-cert-verify": false, "alpn": ["h2", "http/1.1"],
        "client-fingerprint": "firefox"})",
    R"({"name": "trojan ws", "type": "trojan", "server": "t.example.com", "port": 443, "password": "pw",
        "network": "ws", "ws-opts": {"path": "/t"}})",
    // hysteria2
    R"({"name": "hy2", "type": "hysteria2", "server": "h.example.com", "port": 443, "password": "user:pass",
        "sni": "h.example.com", "skip-cert-verify": true, "obfs": "salamander", "obfs-password": "o b",
        "fingerprint": "ab:cd", "alpn": ["h3"], "ports": "443,5000-6000"})",
    R"({"name": "hy2 bare", "type": "hysteria2", "server": "h.example.com", "port": 8443})",
    // tuic
    R"({"name": "tuic", "type": "tuic", "server": "u.example.com", "port": 443, "uuid":
        "b831381d-6324-4d53-ad4f-8cda48b30811", "password": "p:w", "congestion-controller": "bbr",
        "udp-relay-mode": "native", "alpn": ["h3"], "sni": "u.example.com", "skip-cert-verify": true,
        "disable-sni": false})",
    // socks and http
    R"({"name": "socks", "type": "socks5", "server": "127.0.0.1", "port": 1080, "username": "us:er",
        "password": "pass@word"})",
    R"({"name": "socks open", "type": "socks5", "server": "127.0.0.1", "port": 1081})",
    R"({"name": "http", "type": "http", "server": "p.example.com", "port": 3128, "username": "u", "password": "p"})",
    R"({"name": "https", "type": "http", "server": "p.example.com", "port": 443, "tls": true})",
};

TEST_F(StandInConversionsTest, ShareLinksRoundTripEveryFieldTheSchemeCarries) {
  std::vector<AnyValue> proxies;
  for (const char* text : kProxies) proxies.emplace_back(Json::parse(text));
  const List<std::string> links = runUntilComplete(handler.encodeShareLinks(List<AnyValue>(proxies)));
  ASSERT_EQ(links.size(), proxies.size());
  const List<List<AnyValue>> decoded = runUntilComplete(handler.decodeShareLinks(links));
  ASSERT_EQ(decoded.size(), proxies.size());
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    const std::string type = proxies[i]->at("type").get<std::string>();
    const std::string scheme = type == "socks5"                                ? "socks5"
                               : type == "http" && proxies[i]->contains("tls") ? "https"
                                                                               : type;
    EXPECT_TRUE(links[i].starts_with(scheme + "://")) << links[i];
    ASSERT_EQ(decoded[i].size(), 1u) << links[i];
    EXPECT_EQ(plain(decoded[i][0]), plain(proxies[i])) << links[i];
  }
  // Written again, the links come out the same.
  std::vector<AnyValue> again;
  for (const auto& list : decoded) again.push_back(list[0]);
  EXPECT_EQ(runUntilComplete(handler.encodeShareLinks(List<AnyValue>(again))), links);
}

TEST_F(StandInConversionsTest, ReadsTheFormsOtherClientsWrite) {
  struct Case {
    std::string link;
    const char* proxy;
  };
  const std::string legacy = QByteArray("aes-128-gcm:pass@203.0.113.1:8888").toBase64().toStdString();
  const std::string vmess = QByteArray(R"({"v":"2","ps":"tcp http","add":"v.example.com","port":"80",)"
                                       R"("id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"tcp",)"
                                       R"("type":"http","host":"h.example.com","path":"/","tls":""})")
                                .toBase64()
                                .toStdString();
  const Case cases[] = {
      {"ss://" + legacy + "#legacy",
       R"({"name": "legacy", "type": "ss", "server": "203.0.113.1", "port": 8888, "cipher": "aes-128-gcm",
           "password": "pass"})"},
      {"ss://2022-blake3-aes-256-gcm:YWJj%3AZGVm@[::1]:443#s",
       R"({"name": "s", "type": "ss", "server": "::1", "port": 443, "cipher": "2022-blake3-aes-256-gcm",
           "password": "YWJj:ZGVm"})"},
      {"ss://YWVzLTEyOC1nY206dGVzdA==@example.com:8888/?plugin=simple-obfs%3Bobfs%3Dhttp",
       R"({"name": "example.com:8888", "type": "ss", "server": "example.com", "port": 8888, "cipher": "aes-128-gcm",
           "password": "test", "plugin": "obfs", "plugin-opts": {"mode": "http"}})"},
      {"vmess://" + vmess,
       R"({"name": "tcp http", "type": "vmess", "server": "v.example.com", "port": 80, "alterId": 0,
           "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", "network": "http",
           "http-opts": {"path": ["/"], "headers": {"Host": ["h.example.com"]}}})"},
      {"socks://dXNlcjpwYXNz@127.0.0.1:1080#b64",
       R"({"name": "b64", "type": "socks5", "server": "127.0.0.1", "port": 1080, "username": "user",
           "password": "pass"})"},
      {"HY2://pw@h.example.com/?insecure=1",
       R"({"name": "h.example.com:443", "type": "hysteria2", "server": "h.example.com", "port": 443, "password": "pw",
           "skip-cert-verify": true})"},
      {"https://p.example.com",
       R"({"name": "p.example.com:443", "type": "http", "server": "p.example.com", "port": 443, "tls": true})"},
  };
  std::vector<std::string> all;
  for (const Case& c : cases) all.push_back(c.link);
  const auto decoded = runUntilComplete(handler.decodeShareLinks(List<std::string>(all)));
  ASSERT_EQ(decoded.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(decoded[i].size(), 1u) << cases[i].link;
    EXPECT_EQ(plain(decoded[i][0]), Plain::parse(cases[i].proxy)) << cases[i].link;
  }
}

TEST_F(StandInConversionsTest, LinesAndProxiesThatCannotBeConvertedKeepTheirPlace) {
  const std::string good = "trojan://pw@t.example.com:443#t";
  const std::string body =
      QByteArray("vless://id@v.example.com:443#a\n\ntrojan://pw@t.example.com:443#b\n").toBase64().toStdString();
  const auto decoded = runUntilComplete(handler.decodeShareLinks(List<std::string>(
      std::vector<std::string>{good, "foo://bar@host:1", "vless://@v.example.com:443",
                               "trojan://pw@t.example.com:99999", body, "ss://not-base64!@", "plain words"})));
  std::vector<std::size_t> sizes;
  for (const auto& list : decoded) sizes.push_back(list.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(decoded[4][1]->at("name"), "b");

  const auto links = runUntilComplete(handler.encodeShareLinks(List<AnyValue>(std::vector<AnyValue>{
      Json::parse(R"({"name": "w", "type": "teleport", "server": "1.1.1.1", "port": 51820})"),
      Json::parse(R"({"name": "no cipher", "type": "ss", "server": "1.1.1.1", "port": 1, "password": "p"})"),
      Json::parse(R"({"name": "bad port", "type": "trojan", "server": "1.1.1.1", "port": 0, "password": "p"})"),
      Json::parse(R"({"name": "ok", "type": "socks5", "server": "1.1.1.1", "port": 1})"),
  })));
  EXPECT_EQ(links, (List<std::string>{"", "", "", "socks5://1.1.1.1:1#ok"}));

  // Wrong shapes of the list itself are refused, not answered with nothing.
  EXPECT_EQ(failureOf(handler.invoke(CoreMethod::shareLinkDecode, Json{{"lines", "x"}}, std::nullopt)),
            "invalid_arguments: lines must be a list");
}

TEST_F(StandInConversionsTest, ConvertsSubscriptionBodiesAndNamesEveryBadLine) {
  const QByteArray lines =
      "ss://YWVzLTEyOC1nY206dGVzdA@a.example.com:1#same\n"
      "trojan://pw@b.example.com:2#same\r\n"
      "\n"
      "socks5://c.example.com:3#DIRECT\n";
  for (const QByteArray& body : {lines, lines.toBase64(), lines.toBase64(QByteArray::Base64UrlEncoding)}) {
    const auto proxies = runUntilComplete(handler.proxyConvert(writeFile("sub.txt", body)));
    std::vector<std::string> names;
    for (const auto& proxy : proxies) names.push_back(proxy->at("name").get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"same", "same-01", "DIRECT-01"})) << body.toStdString();
  }

  const std::string bad =
      writeFile("bad.txt", "trojan://pw@b.example.com:2#ok\nfoo://x@y:1\n\nvless://v.example.com:1\n");
  EXPECT_EQ(failureOf(handler.proxyConvert(bad)),
            "config_rejected: " + bad + ": line 2: unknown scheme \"foo\"; line 4: the vless link has no uuid");
  const std::string yaml = writeFile("config.yaml", "proxies: []\n");
  EXPECT_EQ(failureOf(handler.proxyConvert(yaml)),
            "config_rejected: " + yaml + ": neither a share link nor a base64 list of share links");
}

// ---- checks ----

TEST_F(StandInConversionsTest, ValidatesProxiesAndFiltersPerIndex) {
  const char* const proxies[] = {
      R"({"name": "ok", "type": "ss", "server": "a", "port": 1, "cipher": "aes-128-gcm", "password": "p"})",
      R"({"name": "ok", "type": "socks5", "server": "a", "port": 1})",
      R"({"type": "socks5", "server": "a", "port": 1})",
      R"({"name": "GLOBAL", "type": "socks5", "server": "a", "port": 1})",
      R"({"name": "t", "type": "teleport", "server": "a", "port": 1})",
      R"({"name": "p", "type": "http", "server": "a", "port": 70000})",
      R"({"name": "s", "type": "http", "port": 1})",
      R"({"name": "c", "type": "ss", "server": "a", "port": "8388", "cipher": "rot13", "password": "p"})",
      R"({"name": "v", "type": "vmess", "server": "a", "port": 1, "uuid": "not a uuid and far too long for a name",
          "cipher": "auto"})",
      R"({"name": "r", "type": "vless", "server": "a", "port": 1, "uuid": "x", "reality-opts": {}, "tls": true})",
      R"({"name": "h", "type": "hysteria2", "server": "a", "port": 1, "obfs": "salamander"})",
      R"({"name": "u", "type": "tuic", "server": "a", "port": 1, "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811"})",
      R"({"name": "d", "type": "direct"})",
      R"({"name": "g", "type": "hysteria2", "server": "a", "port": 1, "obfs": "gecko", "obfs-password": "o"})",
      R"({"name": "w", "type": "hysteria2", "server": "a", "port": 1, "obfs": "wave", "obfs-password": "o"})",
      "[1, 2]",
  };
  std::vector<AnyValue> list;
  for (const char* text : proxies) list.emplace_back(Json::parse(text));
  EXPECT_EQ(runUntilComplete(handler.validateProxies(List<AnyValue>(list))),
            (IssueMap{{1, "the name ok is used twice"},
                      {2, "name is missing"},
                      {3, "the name GLOBAL is reserved"},
                      {4, "unsupported proxy type teleport"},
                      {5, "port must be a number from 1 to 65535"},
                      {6, "server is missing"},
                      {7, "unsupported cipher rot13"},
                      {8, "uuid is not a UUID"},
                      {9, "reality-opts has no public-key"},
                      {10, "obfs-password is missing"},
                      {11, "password is missing"},
                      {14, "unsupported obfs wave"},
                      {15, "not a map"}}));

  // Types that need no more than a server and a port are taken with them, and vless over xhttp
  // (the stand-in's own tests take a proxy of every type the editor offers).
  std::vector<AnyValue> known;
  for (const char* type : {"shadowquic", "trusttunnel", "gost-relay"}) {
    known.emplace_back(Json{{"name", type}, {"type", type}, {"server", "a"}, {"port", 1}});
  }
  known.emplace_back(Json::parse(R"({"name": "x", "type": "vless", "server": "a", "port": 1,
      "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", "network": "xhttp", "xhttp-opts": {"path": "/x"}})"));
  EXPECT_EQ(runUntilComplete(handler.validateProxies(List<AnyValue>(known))), IssueMap{});

  const auto issues = runUntilComplete(handler.validateFilters(
      List<std::string>(std::vector<std::string>{"", "HK|SG", "(?i)香港`^US", "a`(b", "[z-a]"})));
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_TRUE(issues.at(3).starts_with("invalid regular expression \"(b\": ")) << issues.at(3);
  EXPECT_TRUE(issues.at(4).starts_with("invalid regular expression \"[z-a]\": ")) << issues.at(4);
}

}  // namespace
}  // namespace korvel::core
