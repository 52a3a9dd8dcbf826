// One proxy of every type the editor offers goes through its share link unchanged and passes the
// core's check; the check refuses what each type needs missing.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <string>

#include "outside/core/proxy_checks.h"
#include "outside/core/share_link.h"

namespace korvel::outside {
namespace {

QJsonArray sampleProxies() {
  QFile file(QStringLiteral(KORVEL_PROXY_SAMPLES));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.array();
}

std::string compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The scheme a proxy's link starts with.
QString schemeOf(const QJsonObject& proxy) {
  const QString type = proxy.value(QLatin1String("type")).toString();
  if (type == QLatin1String("http") && proxy.value(QLatin1String("tls")).toBool()) return QStringLiteral("https");
  if (type == QLatin1String("mieru")) return QStringLiteral("mierus");
  return type;
}

TEST(StandInProxySamplesTest, EveryTypeOfTheEditorGoesThroughItsLinkUnchangedAndPassesTheCheck) {
  const QJsonArray samples = sampleProxies();
  QStringList types;
  for (const QJsonValue& value : samples) {
    const QJsonObject proxy = value.toObject();
    types.append(proxy.value(QLatin1String("type")).toString());
    QString link;
    try {
      link = encodeShareLink(proxy);
    } catch (const ShareLinkError& e) {
      ADD_FAILURE() << compact(proxy) << ": " << e.what();
      continue;
    }
    EXPECT_TRUE(link.startsWith(schemeOf(proxy) + QLatin1String("://"))) << link.toStdString();
    try {
      EXPECT_EQ(compact(decodeShareLink(link)), compact(proxy)) << link.toStdString();
    } catch (const ShareLinkError& e) {
      ADD_FAILURE() << link.toStdString() << ": " << e.what();
    }
  }
  EXPECT_EQ(types, (QStringList{"ss",        "ssr",        "socks5",     "http",      "vmess",       "vless",
                                "snell",     "trojan",     "hysteria",   "hysteria2", "wireguard",   "tuic",
                                "shadowquic", "gost-relay", "direct",    "dns",       "reject",      "rematch",
                                "ssh",       "mieru",      "anytls",     "sudoku",    "masque",      "trusttunnel",
                                "openvpn",   "tailscale",  "zerotier",   "easytier"}));
  EXPECT_EQ(QJsonDocument(proxyIssues(samples)).toJson(QJsonDocument::Compact).toStdString(), "[]");
}

TEST(StandInProxySamplesTest, TheCheckAsksEachTypeForWhatItNeeds) {
  struct Case {
    const char* proxy;
    const char* issue;  // "" when the proxy is taken
  };
  const Case cases[] = {
      // no server where the type needs none; a port it has must still be in range
      {R"({"name": "w", "type": "wireguard", "private-key": "k"})", ""},
      {R"({"name": "d", "type": "direct", "port": 0})", "port must be a number from 1 to 65535"},
      {R"({"name": "z", "type": "zerotier"})", "network is missing"},
      {R"({"name": "w", "type": "wireguard", "server": "a", "port": 1, "public-key": "p"})",
       "private-key is missing"},
      {R"({"name": "s", "type": "snell", "server": "a", "port": 1})", "psk is missing"},
      {R"({"name": "s", "type": "sudoku", "port": 1, "key": "k"})", "server is missing"},
      {R"({"name": "m", "type": "masque", "server": "a", "port": 1, "private-key": "k"})", "public-key is missing"},
      {R"({"name": "o", "type": "openvpn", "server": "a", "port": 1, "username": "u"})", "ca is missing"},
      {R"({"name": "s", "type": "ssh", "server": "a", "port": 22, "password": "p"})", "username is missing"},
      {R"({"name": "s", "type": "ssr", "server": "a", "port": 1, "password": "p", "cipher": "none", "obfs": "plain"})",
       "protocol is missing"},
      {R"({"name": "v", "type": "vmess", "server": "a", "port": 1, "uuid": "u", "cipher": "auto"})",
       "alterId is missing"},
      // port hopping and port ranges stand in for the port
      {R"({"name": "h", "type": "hysteria", "server": "a", "ports": "443,8000-9000", "up": 10, "down": "100 Mbps"})",
       ""},
      {R"({"name": "h", "type": "hysteria", "server": "a", "port": 1, "down": "100 Mbps"})", "up is missing"},
      {R"({"name": "h", "type": "hysteria2", "server": "a", "ports": "443,9000-8000"})", "ports is malformed"},
      {R"({"name": "h", "type": "hysteria2", "server": "a"})", "port or ports is missing"},
      {R"({"name": "m", "type": "mieru", "server": "a", "port-range": "2090-2099", "transport": "UDP",
           "username": "u", "password": "p"})",
       ""},
      {R"({"name": "m", "type": "mieru", "server": "a", "transport": "TCP", "username": "u", "password": "p"})",
       "port or port-range is missing"},
      {R"({"name": "m", "type": "mieru", "server": "a", "port": 1, "transport": "tcp", "username": "u",
           "password": "p"})",
       "unsupported transport tcp"},
      {R"({"name": "m", "type": "mieru", "server": "a", "port": 1, "username": "u", "password": "p"})",
       "transport is missing"},
      {R"({"name": "t", "type": "tuic", "server": "a", "port": 1, "token": "t"})", ""},
      // types are compared exactly
      {R"({"name": "s", "type": "Snell", "server": "a", "port": 1, "psk": "k"})", "unsupported proxy type Snell"},
  };
  for (const Case& c : cases) {
    const QJsonObject proxy = QJsonDocument::fromJson(QByteArray(c.proxy)).object();
    ASSERT_FALSE(proxy.isEmpty()) << c.proxy;
    const QJsonArray issues = proxyIssues(QJsonArray{proxy});
    const std::string issue = issues.isEmpty() ? std::string()
                                               : issues[0].toObject().value(QLatin1String("message")).toString().toStdString();
    EXPECT_EQ(issue, c.issue) << c.proxy;
  }
}

}  // namespace
}  // namespace korvel::outside
