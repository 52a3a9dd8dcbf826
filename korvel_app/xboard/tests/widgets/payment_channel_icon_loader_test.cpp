// Payment-method icons: address checks, the request loop against loopback servers, the SVG
// class rewrite and the cache.

#include <gtest/gtest.h>

#include <QSslServer>
#include <QSslSocket>

#include "korvel_app/xboard/widgets/payment_channel_icon_loader.h"
#include "platform/http/http_client.h"
#include "platform/http/tests/self_signed.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using testing::LoopbackHttpServer;
using testing::runUntilComplete;

TEST(IsSafeIconUrl, TakesPlainWebAddressesOnly) {
  const struct {
    const char* url;
    bool safe;
  } cases[] = {{"https://a.example/i.svg", true},     {"http://a.example:8080/i.png", true},
               {"HTTPS://a.example/i", true},         {"ftp://a.example/i", false},
               {"data:image/png;base64,AA", false},   {"https:///i", false},
               {"https://u:p@a.example/i", false},    {"https://u@a.example/i", false},
               {"https://a.example:0/i", false},      {"/relative.png", false}};
  for (const auto& c : cases) EXPECT_EQ(isSafeIconUrl(QUrl(QString::fromUtf8(c.url))), c.safe) << c.url;
}

TEST(InlineSvgClassStyles, WritesSimpleClassRulesOntoTheirElements) {
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><style>/* colours */ .a{fill:#f00}\n"
      ".b { stroke : none; fill: #00FF00; }</style><path class=\"a\" d=\"M0 0\"/><g class=\"b a\"><circle r=\"1\"/></g>"
      "<rect class=\"c\"/></svg>";
  const QByteArray out = inlineSvgClassStyles(svg);
  // Rules apply in sheet order: the later rule .b wins the fill of the group.
  EXPECT_EQ(out.toStdString(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><path class=\"a\" d=\"M0 0\" fill=\"#f00\">"
            "</path><g class=\"b a\" fill=\"#00FF00\" stroke=\"none\"><circle r=\"1\"></circle></g><rect class=\"c\"></rect>"
            "</svg>");
}

TEST(InlineSvgClassStyles, LeavesTheBytesAloneWhenAnythingDoesNotFit) {
  const char* untouched[] = {
      // An opacity rule.
      "<svg><style>.a{fill:#f00;opacity:.5}</style><path class=\"a\"/></svg>",
      // A selector that is no plain class.
      "<svg><style>path{fill:#f00}</style><path class=\"a\"/></svg>",
      // currentColor.
      "<svg><style>.a{fill:currentColor}</style><path class=\"a\"/></svg>",
      // No class attribute at all, and no style sheet.
      "<svg><style>.a{fill:#f00}</style><path/></svg>",
      "<svg><path class=\"a\" fill=\"#000\"/></svg>",
      // An empty sheet has no rule.
      "<svg><style> /* none */ </style><path class=\"a\"/></svg>",
  };
  for (const char* svg : untouched) EXPECT_EQ(inlineSvgClassStyles(svg), QByteArray(svg)) << svg;
}

class IconFetch : public ::testing::Test {
 protected:
  void TearDown() override { http::setHttpOverrides(nullptr); }

  static void redirect(LoopbackHttpServer& server, const QByteArray& path, const QByteArray& location) {
    server.routes[path] = {"302 Found", {}, LoopbackHttpServer::Kind::body, "Location: " + location + "\r\n"};
  }
  static IconImagePtr fetch(const QString& url) { return runUntilComplete(fetchIcon(QUrl(url))); }

  LoopbackHttpServer server;
};

TEST_F(IconFetch, FollowsAtMostThreeSafeRedirects) {
  server.routes["/icon.png"] = {"200 OK", "PNGBYTES"};
  redirect(server, "/r1", "/icon.png");
  redirect(server, "/r3", "/r2");
  redirect(server, "/r2", "/r1");
  redirect(server, "/r4", "/r3");
  ASSERT_TRUE(fetch(server.url("/r3")));
  EXPECT_EQ(fetch(server.url("/r3"))->bytes, "PNGBYTES");
  EXPECT_FALSE(fetch(server.url("/r4"))) << "a fourth redirect";

  const struct {
    const char* location;
  } refused[] = {{"//user@127.0.0.1/icon.png"}, {"http://user@127.0.0.1/icon.png"}, {"\\\\evil/icon.png"},
                 {"/icon\\.png"}, {"ftp://127.0.0.1/icon.png"}, {""}};
  for (const auto& c : refused) {
    redirect(server, "/bad", c.location);
    EXPECT_FALSE(fetch(server.url("/bad"))) << c.location;
  }
  // Two location headers.
  server.routes["/two"] = {"302 Found", {}, LoopbackHttpServer::Kind::body, "Location: /icon.png\r\nLocation: /icon.png\r\n"};
  EXPECT_FALSE(fetch(server.url("/two")));
  server.routes["/gone"] = {"404 Not Found", "x"};
  EXPECT_FALSE(fetch(server.url("/gone")));
}

// HTTPS on loopback that answers every request with a redirect to `location`.
class RedirectingTlsServer {
 public:
  explicit RedirectingTlsServer(QByteArray location) {
    _server.setSslConfiguration(testing::selfSignedServerConfiguration());
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server, [this, location] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, location] {
          const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
          socket->setProperty("seen", seen);
          if (!seen.contains("\r\n\r\n") || socket->property("done").toBool()) return;
          socket->setProperty("done", true);
          ++answered;
          socket->write("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
      }
    });
  }
  quint16 port() const { return _server.serverPort(); }
  int answered = 0;

 private:
  QSslServer _server;
};

struct TrustingOverrides : http::HttpOverrides {
  std::string findProxy(const QUrl&) override { return "DIRECT"; }
  bool acceptUntrustedCertificate(const QSslCertificate&, const QString&, int) override { return true; }
};

TEST_F(IconFetch, GoesFromHttpToHttpsButNeverBack) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  testing::SelfSignedTlsServer tls;
  http::setHttpOverrides(std::make_shared<TrustingOverrides>());
  const QByteArray secure = "https://127.0.0.1:" + QByteArray::number(tls.port()) + "/icon.png";
  redirect(server, "/up", secure);
  const IconImagePtr followed = fetch(server.url("/up"));
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->bytes, "secret");

  // From https back to http: refused before any request reaches the plain server.
  server.routes["/icon.png"] = {"200 OK", "PNG"};
  RedirectingTlsServer down(server.url("/icon.png").toUtf8());
  const int before = server.requests;
  EXPECT_FALSE(fetch(QStringLiteral("https://127.0.0.1:%1/icon.png").arg(down.port())));
  EXPECT_EQ(down.answered, 1);
  EXPECT_EQ(server.requests, before);
}

TEST_F(IconFetch, KeepsBodiesUpToTheLimitAndRecognisesSvg) {
  server.routes["/full.png"] = {"200 OK", QByteArray(kMaxIconBytes, 'x')};
  server.routes["/over.png"] = {"200 OK", QByteArray(kMaxIconBytes + 1, 'x')};
  server.routes["/huge.png"] = {"200 OK", {}, LoopbackHttpServer::Kind::announcedHuge};
  server.routes["/endless.png"] = {"200 OK", {}, LoopbackHttpServer::Kind::endless};
  server.routes["/empty.png"] = {"200 OK", {}};
  server.routes["/icon"] = {"200 OK", "  <SVG viewBox=\"0 0 1 1\"><path/></SVG>"};
  server.routes["/typed"] = {"200 OK", "<?xml?>", LoopbackHttpServer::Kind::body, "Content-Type: image/svg+xml\r\n"};
  server.routes["/named.svg"] = {"200 OK", "xx"};
  server.routes["/raster"] = {"200 OK", "<svgx>"};

  const IconImagePtr full = fetch(server.url("/full.png"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->bytes.size(), kMaxIconBytes);
  EXPECT_FALSE(full->isSvg);
  for (const char* path : {"/over.png", "/huge.png", "/endless.png", "/empty.png"}) {
    EXPECT_FALSE(fetch(server.url(QString::fromUtf8(path)))) << path;
  }
  for (const char* path : {"/icon", "/typed", "/named.svg"}) {
    const IconImagePtr image = fetch(server.url(QString::fromUtf8(path)));
    ASSERT_TRUE(image) << path;
    EXPECT_TRUE(image->isSvg) << path;
  }
  EXPECT_FALSE(fetch(server.url("/raster"))->isSvg);
}

TEST_F(IconFetch, GivesUpOnASilentServerWithinTheLimit) {
  server.routes["/slow.png"] = {"200 OK", {}, LoopbackHttpServer::Kind::silent};
  EXPECT_FALSE(runUntilComplete(fetchIcon(QUrl(server.url("/slow.png")), std::chrono::milliseconds(200))));
}

class IconCache : public ::testing::Test {
 protected:
  IconCache()
      : cache(
            [this](QUrl url) -> QCoro::Task<IconImagePtr> {
              ++fetches[url.toString()];
              async::Completer<IconImagePtr> answer;
              pending.push_back(answer);
              answers.push_back(url);
              co_return co_await answer;
            },
            clock) {}

  // Answers every pending fetch with an image of its address.
  void answerAll() {
    for (size_t i = 0; i < pending.size(); ++i) {
      pending[i].complete(std::make_shared<IconImage>(IconImage{answers[i].toString().toUtf8(), false}));
    }
    pending.clear();
    answers.clear();
  }
  IconImagePtr loadNow(const QString& url) {
    auto task = cache.load(QUrl(url));
    testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(0));
    answerAll();
    return runUntilComplete(std::move(task));
  }

  testing::ManualClock clock;
  std::map<QString, int> fetches;
  std::vector<async::Completer<IconImagePtr>> pending;
  std::vector<QUrl> answers;
  PaymentIconCache cache;
};

TEST_F(IconCache, SharesOneFetchPerAddressAndKeepsNoFailure) {
  auto first = cache.load(QUrl(QStringLiteral("https://a.example/1.svg")));
  auto second = cache.load(QUrl(QStringLiteral("https://a.example/1.svg")));
  testing::processEventsUntil([&] { return !pending.empty(); }, std::chrono::milliseconds(1000));
  answerAll();
  const IconImagePtr a = runUntilComplete(std::move(first));
  const IconImagePtr b = runUntilComplete(std::move(second));
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fetches["https://a.example/1.svg"], 1);
  EXPECT_EQ(loadNow("https://a.example/1.svg"), a) << "a hit";
  EXPECT_EQ(fetches["https://a.example/1.svg"], 1);

  // A failed fetch is not kept: the next load asks again.
  auto failing = cache.load(QUrl(QStringLiteral("https://a.example/2.svg")));
  testing::processEventsUntil([&] { return !pending.empty(); }, std::chrono::milliseconds(1000));
  pending.front().complete(nullptr);
  pending.clear();
  answers.clear();
  EXPECT_FALSE(runUntilComplete(std::move(failing)));
  EXPECT_FALSE(cache.contains(QUrl(QStringLiteral("https://a.example/2.svg"))));
  EXPECT_FALSE(runUntilComplete(cache.load(QUrl(QStringLiteral("javascript:x")))));
}

TEST_F(IconCache, HoldsThirtyTwoIconsForADayFromTheirFetch) {
  for (int i = 0; i < 32; ++i) loadNow(QStringLiteral("https://a.example/%1.png").arg(i));
  EXPECT_EQ(cache.size(), 32u);
  // A hit refreshes recency: icon 0 becomes the newest, so the 33rd drops icon 1.
  loadNow(QStringLiteral("https://a.example/0.png"));
  loadNow(QStringLiteral("https://a.example/32.png"));
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_TRUE(cache.contains(QUrl(QStringLiteral("https://a.example/0.png"))));
  EXPECT_FALSE(cache.contains(QUrl(QStringLiteral("https://a.example/1.png"))));

  // The hit did not extend icon 0's day.
  clock.advance(std::chrono::hours(24));
  loadNow(QStringLiteral("https://a.example/0.png"));
  EXPECT_EQ(fetches["https://a.example/0.png"], 2);

  // Eviction removes only the very image that failed to draw.
  const IconImagePtr current = loadNow(QStringLiteral("https://a.example/5.png"));
  cache.evict(QUrl(QStringLiteral("https://a.example/5.png")), std::make_shared<IconImage>());
  EXPECT_TRUE(cache.contains(QUrl(QStringLiteral("https://a.example/5.png"))));
  cache.evict(QUrl(QStringLiteral("https://a.example/5.png")), current);
  EXPECT_FALSE(cache.contains(QUrl(QStringLiteral("https://a.example/5.png"))));
}

TEST_F(IconCache, KeepsIconsBelow262145BytesOnly) {
  const struct {
    const char* url;
    qsizetype bytes;
    bool kept;
  } cases[] = {{"https://a.example/limit.png", 262'144, true}, {"https://a.example/over.png", 262'145, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto task = cache.load(QUrl(QString::fromUtf8(c.url)));
    testing::processEventsUntil([&] { return !pending.empty(); }, std::chrono::milliseconds(1000));
    ASSERT_EQ(pending.size(), 1u);
    pending.front().complete(std::make_shared<IconImage>(IconImage{QByteArray(c.bytes, 'x'), false}));
    pending.clear();
    answers.clear();
    // The loader still hands the icon over; only the cache leaves it out.
    EXPECT_TRUE(runUntilComplete(std::move(task)));
    EXPECT_EQ(cache.contains(QUrl(QString::fromUtf8(c.url))), c.kept);
  }
}

}  // namespace
}  // namespace korvel::xboard
