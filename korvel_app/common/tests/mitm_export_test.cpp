#include "korvel_app/common/mitm_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "korvel_app/common/tests/mitm_test_data.h"
#include "korvel_app/models/core.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using models::MitmBody;
using models::MitmExchange;
using testing::toBase64;
using Headers = Map<std::string, List<std::string>>;

MitmExchange exchange() {
  return MitmExchange{.id = 7,
                      .start = *DateTime::parse("2026-01-02T04:04:06.250+01:00"),
                      .duration = 120,
                      .ttfb = 30,
                      .method = "POST",
                      .url = "https://api.example.com/a?b=1&c=x%20y&b=2",
                      .proto = "HTTP/1.1",
                      .status = 200,
                      .requestSize = 4,
                      .responseSize = 11,
                      .connection = "c1",
                      .requestHeader = Headers{{"Host", {"api.example.com"}}, {"Cookie", {"a=1", "b=2"}}},
                      .responseHeader = Headers{{"content-type", {"application/json"}}}};
}

nlohmann::json har(const MitmExchange& e, std::optional<MitmBody> request, std::optional<MitmBody> response) {
  return nlohmann::json::parse(mitmHar(e, request, response, "1.2.3"));
}

TEST(MitmHar, DocumentKeysInOrderWithTimingsAndQuery) {
  const std::string text = mitmHar(exchange(), std::nullopt, std::nullopt, "1.2.3");
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(text.substr(0, 14), "{\n  \"log\": {\n ");
  EXPECT_EQ(doc["log"]["creator"], nlohmann::ordered_json({{"name", "Vornix"}, {"version", "1.2.3"}}));
  const auto& entry = doc["log"]["entries"][0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"startedDateTime", "time", "request", "response", "cache", "timings",
                                            "connection"}));
  EXPECT_EQ(entry["startedDateTime"], "2026-01-02T03:04:06.250Z");
  EXPECT_EQ(entry["request"]["queryString"],
            nlohmann::ordered_json::parse(
                R"([{"name":"b","value":"1"},{"name":"c","value":"x y"},{"name":"b","value":"2"}])"));
  EXPECT_EQ(entry["request"]["headers"].size(), 3u);
  EXPECT_FALSE(entry["request"].contains("postData"));
  EXPECT_EQ(entry["response"]["content"], nlohmann::ordered_json::parse(R"({"size":11,"mimeType":"application/json"})"));

  struct Case {
    std::int64_t ttfb, duration, wait, receive;
  };
  for (const auto& c : {Case{0, 120, 120, 0}, Case{30, 120, 30, 90}, Case{200, 120, 200, 0}}) {
    MitmExchange e = exchange();
    e.ttfb = c.ttfb;
    e.duration = c.duration;
    const auto timings = har(e, std::nullopt, std::nullopt)["log"]["entries"][0]["timings"];
    EXPECT_EQ(timings, nlohmann::json({{"send", 0}, {"wait", c.wait}, {"receive", c.receive}})) << c.ttfb;
  }
}

TEST(MitmHar, BodiesAsTextOrBase64) {
  struct Case {
    const char* label;
    MitmBody body;
    nlohmann::json content;  // "text", "encoding", "comment"
  };
  const Case cases[] = {
      {"plain JSON", MitmBody{.data = toBase64(R"({"ok":1})")}, {{"text", R"({"ok":1})"}}},
      {"gzip left in place", MitmBody{.data = toBase64("\x1f\x8b"), .encoding = "gzip"},
       {{"text", toBase64("\x1f\x8b")}, {"encoding", "base64"}}},
      {"a NUL byte", MitmBody{.data = toBase64(std::string("a\0b", 3))},
       {{"text", toBase64(std::string("a\0b", 3))}, {"encoding", "base64"}}},
      {"truncated in a character", MitmBody{.data = toBase64("caf\xC3"), .truncated = true},
       {{"text", toBase64("caf\xC3")}, {"encoding", "base64"}, {"comment", "truncated"}}},
      {"truncated text", MitmBody{.data = toBase64("abc"), .truncated = true}, {{"text", "abc"}, {"comment", "truncated"}}},
  };
  for (const auto& c : cases) {
    const auto entry = har(exchange(), c.body, c.body)["log"]["entries"][0];
    nlohmann::json content = entry["response"]["content"];
    content.erase("size");
    content.erase("mimeType");
    EXPECT_EQ(content, c.content) << c.label;
    const auto& post = entry["request"]["postData"];
    EXPECT_EQ(post["text"], c.content["text"]) << c.label;
    EXPECT_EQ(post.contains("_encoding"), c.content.contains("encoding")) << c.label;
    EXPECT_FALSE(post.contains("comment")) << c.label;
  }
  MitmExchange bare = exchange();
  bare.responseHeader = {};
  bare.requestHeader = {};
  const auto entry = har(bare, MitmBody{.data = toBase64("x")}, MitmBody{.data = toBase64("yz")})["log"]["entries"][0];
  EXPECT_EQ(entry["response"]["content"]["mimeType"], "x-unknown");
  EXPECT_EQ(entry["response"]["content"]["size"], 2);
  EXPECT_EQ(entry["request"]["postData"]["mimeType"], "");
  EXPECT_FALSE(har(bare, MitmBody{}, std::nullopt)["log"]["entries"][0]["request"].contains("postData"));
}

TEST(MitmRaw, RequestAndResponseTexts) {
  struct Case {
    std::string url;
    std::string line;
  };
  for (const auto& c : {Case{"https://h.example/a?b=1", "GET /a?b=1 HTTP/1.1"}, Case{"https://h.example", "GET / HTTP/1.1"},
                        Case{"/relative?x", "GET /relative?x HTTP/1.1"}, Case{"not a url", "GET not a url HTTP/1.1"}}) {
    MitmExchange e = exchange();
    e.method = "GET";
    e.url = c.url;
    e.requestHeader = {};
    EXPECT_EQ(mitmRawRequest(e, std::nullopt), c.line) << c.url;
  }
  EXPECT_EQ(mitmRawRequest(exchange(), MitmBody{.data = toBase64("body")}),
            "POST /a?b=1&c=x%20y&b=2 HTTP/1.1\nHost: api.example.com\nCookie: a=1\nCookie: b=2\n\nbody");
  EXPECT_EQ(mitmRawResponse(exchange(), MitmBody{.data = toBase64("\x1f\x8b"), .encoding = "gzip"}),
            "HTTP/1.1 200\ncontent-type: application/json\n\n" + toBase64("\x1f\x8b"));
  EXPECT_EQ(mitmRawResponse(exchange(), MitmBody{}), "HTTP/1.1 200\ncontent-type: application/json");
}

TEST(MitmHeaders, FirstValueOfAnyCase) {
  const Headers headers{{"X-Empty", {}}, {"x-empty", {"second"}}, {"Content-Type", {"a", "b"}}};
  EXPECT_EQ(headerValue(headers, "content-type"), "a");
  EXPECT_EQ(headerValue(headers, "X-EMPTY"), "second");
  EXPECT_EQ(headerValue(headers, "missing"), "");
}

TEST(MitmRuleLines, PatternsAndModuleLines) {
  EXPECT_EQ(urlMatchPattern("https://api.example.com/a/b.json?x=1#f"), R"(^https://api\.example\.com/a/b\.json(\?|$))");
  EXPECT_EQ(urlMatchPattern("http://h/(a)[b]{c}+*^$|\\"), R"(^http://h/\(a\)\[b\]\{c\}\+\*\^\$\|\\(\?|$))");
  EXPECT_EQ(rejectRuleLine("https://a.example/x?y"), R"(^https://a\.example/x(\?|$) reject)");
  EXPECT_EQ(mapLocalRuleLine("https://a.example/x", "", std::nullopt, 200),
            R"(^https://a\.example/x(\?|$) data-type=text data="")");
  EXPECT_EQ(mapLocalRuleLine("https://a.example/x", "text/html; charset=utf-8", "x.html", 404),
            R"(^https://a\.example/x(\?|$) data-type=file data=x.html status-code=404 header="Content-Type:text/html; charset=utf-8")");
  EXPECT_EQ(mapLocalRuleLine("https://a.example/x", "a\"b", std::nullopt, 1000),
            R"(^https://a\.example/x(\?|$) data-type=text data="" header="Content-Type:a\"b")");
}

TEST(MitmRuleLines, BodyFileNames) {
  struct Case {
    std::string url;
    Set<std::string> taken;
    std::string name;
  };
  const Case cases[] = {
      {"https://h.example/.env", {}, "response.env"},
      {"https://h.example/api/data.json?x=1", {}, "data.json"},
      {"https://h.example/api/data.json", {"data.json"}, "data-2.json"},
      {"https://h.example/api/data.json", {"data.json", "data-2.json"}, "data-3.json"},
      {"https://h.example/", {}, "response"},
      {"https://h.example/a/caf%C3%A9%20x.txt/", {}, "caf__x.txt"},
      {"https://h.example/raw", {"raw"}, "raw-2"},
  };
  for (const auto& c : cases) EXPECT_EQ(bodyFileNameFor(c.url, c.taken), c.name) << c.url;
}

TEST(MitmRuleLines, MapLocalBytesHarNamesAndTheModuleEditStep) {
  EXPECT_EQ(mapLocalBodyBytes(MitmBody{.data = toBase64("ok")}), "ok");
  EXPECT_EQ(mapLocalBodyBytes(MitmBody{.data = toBase64("ok"), .truncated = true}), "");
  EXPECT_EQ(mapLocalBodyBytes(MitmBody{.data = toBase64("ok"), .encoding = "br"}), "");
  EXPECT_EQ(mapLocalBodyBytes(std::nullopt), "");

  MitmExchange e = exchange();
  EXPECT_EQ(mitmHarFileName(e), "api.example.com-7.har");
  e.url = "/relative";
  EXPECT_EQ(mitmHarFileName(e), "Vornix-7.har");

  EXPECT_EQ(withModuleRuleLine("[Map Local]\n", "Map Local", "x"), "[Map Local]\nx\n");
  const std::string stash = "rules:\n  - DOMAIN,a,REJECT\n";
  EXPECT_EQ(withModuleRuleLine(stash, "Map Local", "x"), stash);
}

MitmExchange curlExchange(std::string method, std::string url, Headers headers) {
  MitmExchange e;
  e.id = 3;
  e.method = std::move(method);
  e.url = std::move(url);
  e.proto = "HTTP/1.1";
  e.requestHeader = std::move(headers);
  return e;
}

MitmBody curlBody(const std::string& bytes, std::string encoding = {}) {
  MitmBody body;
  body.data = toBase64(bytes);
  body.encoding = std::move(encoding);
  return body;
}

TEST(MitmCurl, ArgumentsForMethodsHostsAndCodings) {
  const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  struct Case {
    const char* name;
    MitmExchange exchange;
    std::optional<MitmBody> body;
    std::string command;
  };
  const Case cases[] = {
      {"GetWithoutBody",
       curlExchange("GET", "https://a.example.com/x?y=1", Headers{{"Accept", {"*/*"}}, {"Content-Length", {"0"}}}),
       std::nullopt, "curl 'https://a.example.com/x?y=1' \\\n  -H 'Accept: */*'"},
      {"PostWithTextHasNoMethod", curlExchange("POST", "https://a.example.com/", Headers{}), curlBody("a=1"),
       "curl 'https://a.example.com/' \\\n  --data-raw 'a=1'"},
      {"PostWithoutBodyNamesIt", curlExchange("POST", "https://a.example.com/", Headers{}), std::nullopt,
       "curl 'https://a.example.com/' \\\n  -X 'POST'"},
      {"Put", curlExchange("PUT", "https://a.example.com/", Headers{}), curlBody("it's"),
       "curl 'https://a.example.com/' \\\n  -X 'PUT' \\\n  --data-raw 'it'\\''s'"},
      {"Head", curlExchange("HEAD", "https://a.example.com/", Headers{}), std::nullopt,
       "curl 'https://a.example.com/' \\\n  --head"},
      {"HostAsWrittenIsLeftOut",
       curlExchange("GET", "https://u@a.example.com:8443/p", Headers{{"Host", {"a.example.com:8443"}}}), std::nullopt,
       "curl 'https://u@a.example.com:8443/p'"},
      {"OtherHostStays", curlExchange("GET", "https://a.example.com:8443/p", Headers{{"host", {"a.example.com"}}}),
       std::nullopt, "curl 'https://a.example.com:8443/p' \\\n  -H 'host: a.example.com'"},
      {"AcceptEncodingAddsCompressed",
       curlExchange("GET", "https://a.example.com/", Headers{{"Accept-Encoding", {"gzip"}}, {"X-A", {"1", "2"}}}),
       std::nullopt,
       "curl 'https://a.example.com/' \\\n  -H 'Accept-Encoding: gzip' \\\n  -H 'X-A: 1' \\\n  -H 'X-A: 2' \\\n  "
       "--compressed"},
      {"DecodedGzipLosesItsCoding",
       curlExchange("POST", "https://a.example.com/", Headers{{"Content-Encoding", {"gzip"}}}), curlBody("{}"),
       "curl 'https://a.example.com/' \\\n  --data-raw '{}'"},
      {"CodedGzipKeepsItAndIsPiped",
       curlExchange("POST", "https://a.example.com/", Headers{{"Content-Encoding", {"gzip"}}}),
       curlBody(gzipped, "gzip"),
       "printf '%s' 'H4sIAAAAAAAAAw==' | base64 --decode | curl 'https://a.example.com/' \\\n  -H 'Content-Encoding: "
       "gzip' \\\n  --data-binary @-"},
      {"OptionLikeUrlIsNamed", curlExchange("GET", "-o/tmp/x", Headers{}), std::nullopt, "curl --url '-o/tmp/x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(mitmCurl(c.exchange, c.body), c.command) << c.name;
}

// A loopback server that keeps every request it gets, raw, and answers each with an empty 200.
class RecordingServer {
 public:
  RecordingServer() {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          qsizetype length = 0;
          for (const QByteArray& line : buffer->left(end).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          if (buffer->size() < end + 4 + length) return;
          requests.push_back(*buffer);
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return _server.serverPort(); }
  std::vector<QByteArray> requests;

 private:
  QTcpServer _server;
};

// Runs the command with sh, without proxies; its exit code.
int runInShell(const std::string& command) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("NO_PROXY"), QStringLiteral("*"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
  korvel::testing::processEventsUntil([&process] { return process.state() == QProcess::NotRunning; },
                                      std::chrono::seconds(20));
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(MitmCurl, TheShellSendsWhatWasRecordedAndRunsNothingFromIt) {
  if (!QFile::exists(QStringLiteral("/usr/bin/curl")) || !QFile::exists(QStringLiteral("/bin/sh")))
    GTEST_SKIP() << "needs /usr/bin/curl and /bin/sh";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string marker = QDir(dir.path()).filePath(QStringLiteral("ran")).toStdString();
  RecordingServer server;
  ASSERT_NE(server.port(), 0);
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  const std::string hostile = "it's $(touch " + marker + ") `touch " + marker + "` \"q\" \\n";
  const std::string binary = [] {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + std::string("\0'\n", 3);
  }();
  struct Case {
    const char* name;
    std::string method;
    std::string body;
  };
  const Case cases[] = {{"Text", "PUT", "text body " + hostile}, {"Binary", "POST", binary}};
  for (const Case& c : cases) {
    server.requests.clear();
    const MitmExchange e = curlExchange(
        c.method, "http://" + authority + "/a/b?x=1&y=%20z",
        Headers{{"Host", {authority}}, {"X-Hostile", {hostile}}, {"X-Two", {"1", "2"}}, {"Content-Length", {"9"}}});
    const std::string command = mitmCurl(e, curlBody(c.body));
    EXPECT_EQ(command.find("--data-raw") != std::string::npos, std::string(c.name) == "Text") << c.name;
    ASSERT_EQ(runInShell(command + " -s -o /dev/null"), 0) << c.name << "\n" << command;
    ASSERT_EQ(server.requests.size(), 1u) << c.name;
    const QByteArray& raw = server.requests[0];
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QByteArray head = raw.left(end);
    EXPECT_TRUE(head.startsWith(QByteArray::fromStdString(c.method + " /a/b?x=1&y=%20z HTTP/1.1\r\n"))) << head.data();
    EXPECT_TRUE(head.contains(QByteArray::fromStdString("\r\nHost: " + authority + "\r\n"))) << head.data();
    EXPECT_TRUE(head.contains(QByteArray::fromStdString("\r\nX-Hostile: " + hostile + "\r\n"))) << head.data();
    EXPECT_TRUE(head.contains("\r\nX-Two: 1\r\nX-Two: 2\r\n")) << head.data();
    EXPECT_TRUE(head.contains(QByteArray::fromStdString("Content-Length: " + std::to_string(c.body.size()))))
        << head.data();
    EXPECT_EQ(raw.mid(end + 4), QByteArray::fromStdString(c.body)) << c.name;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker))) << c.name;
  }
}

}  // namespace
}  // namespace korvel::common
