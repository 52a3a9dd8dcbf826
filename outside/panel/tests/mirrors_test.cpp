// The stand-in's bootstrap mirrors: one sealed document in every wrapping and byte order.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include "outside/panel/panel_server.h"
#include "outside/panel/tests/open_document.h"
#include "outside/panel/tests/panel_client.h"

namespace korvel::outside::panel {
namespace {

QByteArray encryptedOf(const QByteArray& json) {
  return QJsonDocument::fromJson(json).object().value("encrypted").toString().toLatin1();
}

QByteArray utf16Text(const QByteArray& body, QStringDecoder::Encoding encoding) {
  QStringDecoder decoder(encoding);
  return QString(decoder(body.mid(2))).toUtf8();
}

TEST(PanelMirrorsTest, ServeOneSealedDocumentInEveryWrapping) {
  PanelOptions options;
  options.mirrors.key = QByteArray(32, 'k');
  options.mirrors.endpoints = {{QUrl("http://127.0.0.1:1"), "cn"}, {QUrl("http://127.0.0.1:2"), "overseas"},
                               {QUrl("http://127.0.0.1:3"), ""}};
  options.mirrors.nextMirrors = {"https://next.example.test/d"};
  PanelServer server(options);
  ASSERT_TRUE(server.start());

  struct Case {
    QString form;
    QByteArray start;
    // The sealed text out of the body, as a reader of that wrapping finds it.
    std::function<QByteArray(const QByteArray&)> sealed;
  };
  const Case cases[] = {
      {"json", "{", encryptedOf},
      {"jsonp", "  bootstrapCallback ( {",
       [](const QByteArray& b) {
         const qsizetype open = b.indexOf('(');
         return encryptedOf(b.mid(open + 1, b.lastIndexOf(')') - open - 1));
       }},
      {"html", "<!doctype html>",
       [](const QByteArray& b) { return b.mid(b.indexOf("<pre>") + 5, b.indexOf("</pre>") - b.indexOf("<pre>") - 5); }},
      {"raw", "",
       [](const QByteArray& b) {
         for (const QByteArray& line : b.split('\n')) EXPECT_LE(line.size(), 77);
         return QByteArray(b).replace("\r\n", "");
       }},
      {"quoted", "\"", [](const QByteArray& b) { return b.mid(1, b.size() - 2); }},
      {"utf8-bom", "\xEF\xBB\xBF{", [](const QByteArray& b) { return encryptedOf(b.mid(3)); }},
      {"utf16le", QByteArray("\xFF\xFE{\0", 4),
       [](const QByteArray& b) { return encryptedOf(utf16Text(b, QStringDecoder::Utf16LE)); }},
      {"utf16be", QByteArray("\xFE\xFF\0{", 4),
       [](const QByteArray& b) { return encryptedOf(utf16Text(b, QStringDecoder::Utf16BE)); }},
  };
  ASSERT_EQ(std::size(cases), mirrorForms().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form.toStdString());
    const testing::Reply reply = testing::send("GET", server.url(mirrorPath(c.form)));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.startsWith(c.start)) << reply.body.left(20).toHex().toStdString();
    const auto plain = testing::openDocument(options.mirrors.key, c.sealed(reply.body));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(testing::openDocument(QByteArray(32, 'x'), c.sealed(reply.body)));
    EXPECT_FALSE(testing::openDocument(options.mirrors.key, c.sealed(reply.body), "xboard-encrypted-sub-v1"));
    const QJsonObject payload = QJsonDocument::fromJson(*plain).object();
    const QJsonArray api{QJsonObject{{"url", "http://127.0.0.1:1"}, {"region", "cn"}},
                         QJsonObject{{"url", "http://127.0.0.1:2"}, {"region", "overseas"}},
                         QJsonObject{{"url", "http://127.0.0.1:3"}}};
    EXPECT_EQ(payload.value("api_endpoints").toArray(), api);
    EXPECT_EQ(payload.value("subscription_endpoints").toArray(), api);
    EXPECT_EQ(payload.value("next_bootstrap_urls").toArray(), QJsonArray{"https://next.example.test/d"});
  }
  EXPECT_EQ(testing::send("POST", server.url(mirrorPath("json"))).status, 405);
  EXPECT_EQ(testing::send("GET", server.url(mirrorPath("yaml"))).status, 404);
}

TEST(PanelMirrorsTest, WithoutEndpointsTheDocumentNamesTheServingInstanceUnderTheBuildKey) {
  PanelServer server;
  ASSERT_TRUE(server.start());
  ASSERT_EQ(buildBootstrapKey().size(), 32);
  const testing::Reply reply = testing::send("GET", server.url(mirrorPath("json")));
  const auto plain = testing::openDocument(buildBootstrapKey(), encryptedOf(reply.body));
  ASSERT_TRUE(plain);
  EXPECT_EQ(QJsonDocument::fromJson(*plain).object().value("api_endpoints").toArray(),
            QJsonArray{server.url().toString()});
  // Each answer is sealed afresh: the same document under another nonce.
  EXPECT_NE(encryptedOf(testing::send("GET", server.url(mirrorPath("json"))).body), encryptedOf(reply.body));
}

}  // namespace
}  // namespace korvel::outside::panel
