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
#include <string>

#include "korvel_app/common/mitm_export.h"
#include "korvel_app/common/tests/mitm_test_data.h"
#include "korvel_app/models/core.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using models::MitmBody;
using models::MitmExchange;
using testing::toBase64;
using Headers = Map<std::string, List<std::string>>;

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
