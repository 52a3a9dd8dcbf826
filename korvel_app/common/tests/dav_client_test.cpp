#include "korvel_app/common/dav_client.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

#include "korvel_app/common/network_error.h"
#include "korvel_app/common/tests/dav_test_server.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/common/webdav.h"
#include "platform/async/completer.h"
#include "platform/http/http_error.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

namespace korvel::common {
namespace {

using detail::DigestChallenge;
using korvel::testing::DavFakeServer;
using korvel::testing::runUntilComplete;
using Reply = DavFakeServer::Reply;

std::string davTestMd5(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// The parameters of a Digest answer, unquoted.
std::map<std::string, std::string> digestParameters(const QByteArray& header) {
  static const QRegularExpression parameter(QStringLiteral(R"re((\w+)=(?:"([^"]*)"|([^\s,]+)))re"));
  std::map<std::string, std::string> out;
  for (auto it = parameter.globalMatch(QString::fromUtf8(header)); it.hasNext();) {
    const auto match = it.next();
    out[match.captured(1).toStdString()] =
        (match.capturedStart(2) >= 0 ? match.captured(2) : match.captured(3)).toStdString();
  }
  return out;
}

models::DAVProps davProps(const QString& uri, std::string user = "me", std::string password = "secret") {
  models::DAVProps props;
  props.uri = uri.toStdString();
  props.user = std::move(user);
  props.password = std::move(password);
  return props;
}

// The DAVException a task ends with, or nothing when it ends otherwise.
template <class T>
std::optional<DAVException> davFailureOf(QCoro::Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const DAVException& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

Reply digestChallenge(const QByteArray& parameters) {
  return {.status = 401, .reason = "Unauthorized", .headers = {{"WWW-Authenticate", "Digest " + parameters}}};
}

// ---- the pieces ----

TEST(DavResolve, JoinsTheBasePathAndTheLogicalPathSegmentBySegment) {
  struct Case {
    const char* base;
    const char* path;
    bool collection;
    const char* expected;
  };
  for (const Case& c : {
           Case{"http://h:8080/dav/", "/Vornix/backup.zip", false, "http://h:8080/dav/Vornix/backup.zip"},
           Case{"http://h/dav", "/Vornix", true, "http://h/dav/Vornix/"},
           Case{"http://h/dav/?token=1#top", "/", true, "http://h/dav/"},
           Case{"https://u:pw@h:443//x//y/", "/Vornix//f", false, "https://h:443/x/y/Vornix/f"},
           Case{"http://h/my%20files/", "/Vornix/a b#\xC3\xBC?.zip", false,
                "http://h/my%20files/Vornix/a%20b%23%C3%BC%3F.zip"},
           Case{"http://h", "/", true, "http://h/"},
       }) {
    const DAVTransport transport("", "", QUrl(QString::fromUtf8(c.base)));
    EXPECT_EQ(transport.resolve(c.path, c.collection).toEncoded().toStdString(), c.expected) << c.base << " " << c.path;
  }
}

TEST(DavOrigin, PortsAndOrigins) {
  EXPECT_EQ(detail::effectivePort(QUrl("http://h/")), 80);
  EXPECT_EQ(detail::effectivePort(QUrl("https://h/")), 443);
  EXPECT_EQ(detail::effectivePort(QUrl("ftp://h/")), 80);
  EXPECT_EQ(detail::effectivePort(QUrl("https://h:8443/")), 8443);
  EXPECT_TRUE(detail::isSameOrigin(QUrl("http://h/a"), QUrl("http://H:80/b?c")));
  EXPECT_TRUE(detail::isSameOrigin(QUrl("https://h:443/"), QUrl("https://h/")));
  EXPECT_FALSE(detail::isSameOrigin(QUrl("http://h/"), QUrl("https://h/")));
  EXPECT_FALSE(detail::isSameOrigin(QUrl("http://h/"), QUrl("http://h:81/")));
  EXPECT_FALSE(detail::isSameOrigin(QUrl("http://127.0.0.1/"), QUrl("http://localhost/")));
}

TEST(DavContentRange, OnlyTheWholeFileCounts) {
  struct Case {
    std::optional<std::string> header;
    qsizetype bytes;
    bool complete;
  };
  for (const Case& c : {
           Case{"bytes 0-99/100", 100, true},
           Case{"bytes 0-99/100", 99, false},
           Case{"  BYTES\t0-99/100 ", 100, true},
           Case{"bytes 1-99/100", 100, false},
           Case{"bytes 0-98/100", 100, false},
           Case{"bytes 0-99/*", 100, false},
           Case{"bytes 0-99/100; x", 100, false},
           Case{"bytes 0-99999999999999999999999/100000000000000000000000", 100, false},
           Case{std::nullopt, 0, false},
       }) {
    EXPECT_EQ(detail::isCompleteContentRange(c.header, c.bytes), c.complete) << c.header.value_or("(none)") << " " << c.bytes;
  }
}

TEST(DavDigest, ParsesUsableChallengesOnly) {
  struct Case {
    const char* header;
    std::optional<DigestChallenge> expected;
  };
  for (const Case& c : {
           Case{R"(Digest realm="r", nonce="n", qop="auth,auth-int", opaque="o", algorithm=MD5)",
                DigestChallenge{"r", "n", "auth", "o", "MD5"}},
           Case{"Digest nonce=abc", DigestChallenge{"", "abc", std::nullopt, std::nullopt, std::nullopt}},
           Case{R"(DIGEST NONCE = "x" , Realm="", qop=" Auth-Int , AUTH ", algorithm=md5)",
                DigestChallenge{"", "x", "auth", std::nullopt, "md5"}},
           Case{R"(Digest realm="r", qop="auth-int", nonce="n")", DigestChallenge{"r", "n", std::nullopt, std::nullopt, std::nullopt}},
           Case{R"(Digest realm="a", nonce="1", realm="b")", DigestChallenge{"b", "1", std::nullopt, std::nullopt, std::nullopt}},
           Case{R"(Digest realm="r", nonce="n", algorithm=MD5-sess)", std::nullopt},
           Case{R"(Digest realm="r", nonce="n", algorithm="SHA-256")", std::nullopt},
           Case{R"(Digest realm="r")", std::nullopt},
           Case{R"(Basic realm="x")", std::nullopt},
       }) {
    EXPECT_EQ(DigestChallenge::parse(c.header), c.expected) << c.header;
  }
}

TEST(DavDigest, SplitsAHeaderThatJoinsSeveralChallenges) {
  using V = std::vector<std::string>;
  EXPECT_EQ(detail::splitChallenges(R"(Basic realm="x", Digest realm="y, z", nonce="n")"),
            (V{R"(Basic realm="x")", R"(Digest realm="y, z", nonce="n")"}));
  EXPECT_EQ(detail::splitChallenges("Negotiate, Digest nonce=n, qop=auth"), (V{"Negotiate", "Digest nonce=n, qop=auth"}));
  EXPECT_EQ(detail::splitChallenges(R"(Digest nonce="n")"), (V{R"(Digest nonce="n")"}));
}

TEST(DavDigest, AnswersAsTheStandardsExampleDoes) {
  const DigestChallenge challenge{"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "auth",
                                  "5ccc069c403ebaf9f0171e9517f40e41", std::nullopt};
  EXPECT_EQ(challenge.authorization("GET", QUrl("http://host/dir/index.html"), 1, "Mufasa", "Circle Of Life", "0a4f113b"),
            R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
            R"(uri="/dir/index.html", response="6629fae49393a05397450978507c4ef1", )"
            R"(opaque="5ccc069c403ebaf9f0171e9517f40e41", qop=auth, nc=00000001, cnonce="0a4f113b")");

  // Without qop: the short hash; the query belongs to the URI; the algorithm as the server wrote it.
  const DigestChallenge plain{"r", "n", std::nullopt, std::nullopt, "md5"};
  const std::string ha1 = davTestMd5("u:r:p");
  const std::string ha2 = davTestMd5("PUT:/a%20b?x=1");
  EXPECT_EQ(plain.authorization("PUT", QUrl("http://h/a%20b?x=1#f"), 300, "u", "p"),
            "Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/a%20b?x=1\", response=\"" +
                davTestMd5(ha1 + ":n:" + ha2) + "\", algorithm=md5");

  const auto params = digestParameters(QByteArray::fromStdString(challenge.authorization("GET", QUrl("http://h/"), 255, "u", "p")));
  EXPECT_EQ(params.at("nc"), "000000ff");
  const std::string cnonce = detail::newCnonce();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(QString::fromStdString(cnonce)).hasMatch()) << cnonce;
  EXPECT_NE(cnonce, detail::newCnonce());
}

TEST(DavException, TextNamesMethodPathAndDetail) {
  EXPECT_STREQ(DAVException("GET", "/Vornix/backup.zip", 404, "  Not Found ").what(),
               "WebDAV GET /Vornix/backup.zip failed: 404 Not Found");
  EXPECT_STREQ(DAVException("PUT", "/Vornix/b.zip", 507, "").what(), "WebDAV PUT /Vornix/b.zip failed: 507");
  EXPECT_STREQ(DAVException("MKCOL", "/Vornix").what(), "WebDAV MKCOL /Vornix failed: no response");
}

// ---- requests over the stand-in server ----

class DavClientTest : public ::testing::Test {
 protected:
  QString base() const { return server.url(QStringLiteral("/dav/")); }

  DavFakeServer server;
  QTemporaryDir dir;
};

TEST_F(DavClientTest, BasicGoesWithEveryRequestAndNothingWithoutCredentials) {
  DAVClient client(davProps(base(), "me", "p\xC3\xA4ss"));
  server.script({{.status = 204, .reason = "No Content"}, {}});
  EXPECT_TRUE(runUntilComplete(client.ping()));
  EXPECT_TRUE(runUntilComplete(client.ping()));
  ASSERT_EQ(server.requests().size(), 2u);
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.method, "OPTIONS");
    EXPECT_EQ(request.path, "/dav/");
    EXPECT_EQ(request.header("authorization"), "Basic " + QByteArray("me:p\xC3\xA4ss").toBase64());
  }

  DAVClient anonymous(davProps(base(), "", ""));
  server.script({{}});
  EXPECT_TRUE(runUntilComplete(anonymous.ping()));
  EXPECT_FALSE(server.requests().back().header("authorization"));
}

TEST_F(DavClientTest, DigestRetryThenDigestStraightAway) {
  DAVClient client(davProps(base()));
  server.script({digestChallenge(R"(realm="dav", nonce="n1", qop="auth,auth-int", opaque="op", algorithm=MD5)"), {}, {}});
  EXPECT_TRUE(runUntilComplete(client.ping()));
  EXPECT_TRUE(runUntilComplete(client.ping()));
  ASSERT_EQ(server.requests().size(), 3u);
  EXPECT_TRUE(server.requests()[0].header("authorization")->startsWith("Basic "));
  for (const auto& [index, nc] : {std::pair{1, "00000001"}, {2, "00000002"}}) {
    const QByteArray header = server.requests()[index].header("authorization").value_or("");
    ASSERT_TRUE(header.startsWith("Digest ")) << header.toStdString();
    auto params = digestParameters(header);
    EXPECT_EQ(params["qop"], "auth");
    EXPECT_EQ(params["nc"], nc);
    EXPECT_EQ(params["cnonce"].size(), 16u);
    EXPECT_EQ(params["uri"], "/dav/");
    EXPECT_EQ(params["opaque"], "op");
    EXPECT_EQ(params["algorithm"], "MD5");
    const std::string ha1 = davTestMd5("me:dav:secret");
    const std::string ha2 = davTestMd5("OPTIONS:/dav/");
    EXPECT_EQ(params["response"], davTestMd5(ha1 + ":n1:" + nc + ":" + params["cnonce"] + ":auth:" + ha2));
  }
}

TEST_F(DavClientTest, AuthIntOnlyIsAnsweredWithoutQop) {
  DAVClient client(davProps(base()));
  server.script({digestChallenge(R"(realm="dav", nonce="n2", qop="auth-int")"), {}});
  EXPECT_TRUE(runUntilComplete(client.ping()));
  ASSERT_EQ(server.requests().size(), 2u);
  auto params = digestParameters(*server.requests()[1].header("authorization"));
  EXPECT_FALSE(params.contains("qop"));
  EXPECT_FALSE(params.contains("nc"));
  EXPECT_FALSE(params.contains("cnonce"));
  EXPECT_EQ(params["response"],
            davTestMd5(davTestMd5("me:dav:secret") + ":n2:" + davTestMd5("OPTIONS:/dav/")));
}

TEST_F(DavClientTest, AnUnusableChallengeOrASecondRefusalFailsWith401) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    std::size_t requests;
  };
  for (Case& c : std::vector<Case>{
           {"MD5-sess", {digestChallenge(R"(realm="r", nonce="n", algorithm=MD5-sess)")}, 1},
           {"Basic only", {{.status = 401, .reason = "Unauthorized", .headers = {{"WWW-Authenticate", "Basic realm=\"r\""}}}}, 1},
           {"refused again", {digestChallenge(R"(realm="r", nonce="n")"), digestChallenge(R"(realm="r", nonce="m")")}, 2},
       }) {
    DAVClient client(davProps(base()));
    const std::size_t before = server.requests().size();
    server.script(std::move(c.replies));
    const auto failure = davFailureOf(client.download(dir.filePath("x.zip")));
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->statusCode(), 401) << c.name;
    EXPECT_STREQ(failure->what(), "WebDAV GET /Vornix/backup.zip failed: 401 Unauthorized") << c.name;
    EXPECT_EQ(server.requests().size() - before, c.requests) << c.name;
  }
}

TEST_F(DavClientTest, RedirectsKeepMethodAndBodyAndCredentialsStayWithTheirOrigin) {
  QFile file(dir.filePath("backup.zip"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("archive");
  file.close();
  DAVClient client(davProps(base()));
  const QByteArray elsewhere = server.url(QStringLiteral("/other/put"), QStringLiteral("localhost")).toUtf8();
  server.script({{.status = 201, .reason = "Created"},
                 {.status = 307, .reason = "Temporary Redirect", .headers = {{"Location", "/dav/moved"}}},
                 {.status = 308, .reason = "Permanent Redirect", .headers = {{"Location", elsewhere}}},
                 {.status = 201, .reason = "Created"}});
  runUntilComplete(client.upload(file.fileName()));
  const auto& requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "MKCOL");
  EXPECT_EQ(requests[0].path, "/dav/Vornix/");
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(requests[i].method, "PUT") << i;
    EXPECT_EQ(requests[i].body, "archive") << i;
    EXPECT_EQ(requests[i].header("content-type"), "application/octet-stream") << i;
    EXPECT_EQ(requests[i].header("content-length"), "7") << i;
  }
  EXPECT_EQ(requests[1].path, "/dav/Vornix/backup.zip");
  EXPECT_EQ(requests[2].path, "/dav/moved");
  EXPECT_TRUE(requests[2].header("authorization"));
  EXPECT_EQ(requests[3].path, "/other/put");
  EXPECT_TRUE(requests[3].header("host")->startsWith("localhost"));
  EXPECT_FALSE(requests[3].header("authorization"));
}

TEST_F(DavClientTest, FiveRedirectsAreFollowedAndTheSixthFails) {
  const Reply redirect{.status = 302, .reason = "Found", .headers = {{"Location", "/dav/again"}}};
  DAVClient client(davProps(base()));
  server.script(std::vector<Reply>(6, redirect));
  const auto failure = davFailureOf(client.download(dir.filePath("x.zip")));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->statusCode(), 302);
  EXPECT_EQ(server.requests().size(), 6u);

  // The one Digest retry may come after all five.
  DAVClient digest(davProps(base()));
  std::vector<Reply> replies(5, redirect);
  replies.push_back(digestChallenge(R"(realm="r", nonce="n")"));
  replies.push_back({.body = "zip"});
  server.script(std::move(replies));
  runUntilComplete(digest.download(dir.filePath("x.zip")));
  EXPECT_EQ(server.requests().size(), 6u + 7u);
  EXPECT_TRUE(server.requests().back().header("authorization")->startsWith("Digest "));
}

TEST_F(DavClientTest, OnlyWebAddressesAreAskedOrFollowed) {
  QFile local(dir.filePath("local.txt"));
  ASSERT_TRUE(local.open(QIODevice::WriteOnly));
  local.write("private");
  local.close();
  DAVClient files(davProps(QUrl::fromLocalFile(dir.path()).toString()));
  const auto refused = davFailureOf(files.download(dir.filePath("copy.zip")));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->statusCode());
  EXPECT_FALSE(runUntilComplete(files.ping()));

  DAVClient client(davProps(base()));
  server.script({{.status = 302, .reason = "Found",
                  .headers = {{"Location", QUrl::fromLocalFile(local.fileName()).toEncoded()}}}});
  const auto redirected = davFailureOf(client.download(dir.filePath("copy.zip")));
  ASSERT_TRUE(redirected);
  EXPECT_EQ(redirected->statusCode(), 302);
  EXPECT_FALSE(QFile::exists(dir.filePath("copy.zip")));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(DavClientTest, AnExistingFolderIsFineAndOtherStatusesFail) {
  QFile file(dir.filePath("local.zip"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  models::DAVProps props = davProps(base());
  props.fileName = "my backup.zip";
  DAVClient client(props);
  EXPECT_EQ(client.remoteFilePath(), "/Vornix/my backup.zip");
  server.script({{.status = 405, .reason = "Method Not Allowed"}, {.status = 204, .reason = "No Content"}});
  runUntilComplete(client.upload(file.fileName()));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].path, "/dav/Vornix/my%20backup.zip");
  EXPECT_EQ(server.requests()[1].header("content-length"), "0");

  server.script({{.status = 409, .reason = "Conflict"}});
  const auto failure = davFailureOf(client.upload(file.fileName()));
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure->what(), "WebDAV MKCOL /Vornix failed: 409 Conflict");
}

TEST_F(DavClientTest, ADownloadIsWrittenOnlyWhenComplete) {
  const QString target = dir.filePath("restore.zip");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  const auto readTarget = [&target] {
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  DAVClient client(davProps(base()));
  const Reply partial{.status = 206, .reason = "Partial Content", .headers = {{"Content-Range", "bytes 0-99/100"}}};

  Reply short_ = partial;
  short_.body = QByteArray(99, 's');
  server.script({short_});
  const auto failure = davFailureOf(client.download(target));
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure->what(), "WebDAV GET /Vornix/backup.zip failed: 206 Partial Content");
  EXPECT_EQ(readTarget(), "old");

  Reply whole = partial;
  whole.body = QByteArray(100, 'w');
  server.script({whole});
  runUntilComplete(client.download(target));
  EXPECT_EQ(readTarget(), QByteArray(100, 'w'));
  EXPECT_FALSE(server.requests().back().header("range"));

  server.script({{.body = QByteArray("\x00\xff\x01", 3)}});
  runUntilComplete(client.download(target));
  EXPECT_EQ(readTarget(), QByteArray("\x00\xff\x01", 3));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"restore.zip"});
}

TEST_F(DavClientTest, PingTurnsEveryFailureIntoFalseAndOneWarningWithoutSecrets) {
  testing::LogCapture log;
  DAVClient refused(davProps(server.url("/dav/"), "me", "hunter2"));
  server.script({{.status = 403, .reason = "Forbidden"}});
  EXPECT_FALSE(runUntilComplete(refused.ping()));

  DAVClient unreachable(davProps(QStringLiteral("http://127.0.0.1:%1/dav").arg(korvel::testing::closedLoopbackPort()),
                                 "me", "hunter2"));
  EXPECT_FALSE(runUntilComplete(unreachable.ping()));
  // The HTTP client's own failure passes through the other operations.
  EXPECT_THROW(runUntilComplete(unreachable.download(dir.filePath("x.zip"))), http::HttpClientException);

  const auto lines = log.lines();
  std::vector<std::string> warnings;
  for (const auto& line : lines) {
    EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(QByteArray("me:hunter2").toBase64().toStdString()), std::string::npos) << line.text;
    if (line.level == LogLevel::warning) warnings.push_back(line.text);
  }
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("dav ping error WebDAV OPTIONS / failed: 403 Forbidden"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("dav ping error "), std::string::npos) << warnings[1];
}

// ---- the connection controller ----

class DavControllerTest : public DavClientTest {
 protected:
  std::vector<std::optional<bool>> seen;
};

TEST_F(DavControllerTest, OnlyAChangeBesidesTheFileNameChecksAgain) {
  std::string stored = "secret";
  // A copy: QCoro moves from an lvalue that is co_returned.
  DAVConnectionController controller([&stored]() -> QCoro::Task<std::string> { co_return std::string(stored); });
  const Subscription listening = controller.listen([this](std::optional<bool> value) { seen.push_back(value); });
  EXPECT_FALSE(controller.client());

  models::DAVProps props = davProps(base(), "me", "");
  server.script({{}});
  runUntilComplete(controller.update(props));
  EXPECT_EQ(controller.value(), true);
  // Nothing before: no value is "a check is running" as well.
  EXPECT_EQ(seen, (std::vector<std::optional<bool>>{true}));
  // The password came from the reader, not from the settings.
  EXPECT_EQ(server.requests().back().header("authorization"), "Basic " + QByteArray("me:secret").toBase64());

  props.fileName = "other.zip";
  runUntilComplete(controller.update(props));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(controller.value(), true);
  EXPECT_EQ(seen.size(), 1u);
  ASSERT_TRUE(controller.client());
  EXPECT_EQ(controller.client()->remoteFilePath(), "/Vornix/other.zip");

  // A new password alone is a new sign-in.
  stored = "changed";
  server.script({{.status = 401, .reason = "Unauthorized"}});
  runUntilComplete(controller.update(props));
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(controller.value(), false);

  runUntilComplete(controller.update(std::nullopt));
  EXPECT_FALSE(controller.client());
  EXPECT_EQ(controller.value(), false);
  EXPECT_EQ(seen, (std::vector<std::optional<bool>>{true, std::nullopt, false, std::nullopt, false}));
}

TEST_F(DavControllerTest, ANewerCheckOrTheDisposalWinsOverAnOlderOne) {
  DavFakeServer slow;
  DAVConnectionController controller;
  const Subscription listening = controller.listen([this](std::optional<bool> value) { seen.push_back(value); });
  slow.hold();
  slow.script({{}});
  korvel::testing::TaskProbe older(controller.update(davProps(slow.url("/dav/"))));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !slow.requests().empty(); }, korvel::testing::kSafetyTimeout));
  server.script({{.status = 500, .reason = "Broken"}});
  runUntilComplete(controller.update(davProps(base())));
  EXPECT_EQ(controller.value(), false);
  slow.release();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return older.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(controller.value(), false);
  EXPECT_EQ(seen, (std::vector<std::optional<bool>>{false}));

  slow.hold();
  slow.script({{}});
  korvel::testing::TaskProbe disposed(controller.update(davProps(slow.url("/dav/"), "other")));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return slow.requests().size() == 2; }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(controller.value(), std::nullopt);
  // The disposal ends the check still waiting for its answer, which nothing would take, without
  // another turn of the loop (there may be none, at the application's end).
  controller.dispose();
  async::drainMicrotasks();
  EXPECT_TRUE(disposed.done()) << "the check still waits for the server";
  slow.release();
  EXPECT_EQ(controller.value(), std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::optional<bool>>{false, std::nullopt}));
}

TEST_F(DavControllerTest, AnOvertakenPasswordReadChangesNothing) {
  async::Completer<std::string> firstRead;
  int reads = 0;
  DAVConnectionController controller([&]() -> QCoro::Task<std::string> {
    if (reads++ == 0) co_return co_await firstRead.future();
    co_return "new";
  });
  korvel::testing::TaskProbe older(controller.update(davProps(server.url("/old/"))));
  server.script({{}});
  runUntilComplete(controller.update(davProps(base())));
  firstRead.complete("old");
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return older.done(); }, korvel::testing::kSafetyTimeout));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/dav/");
  EXPECT_EQ(controller.value(), true);
  ASSERT_TRUE(controller.client());
  server.script({{}});
  EXPECT_TRUE(runUntilComplete(controller.client()->ping()));
  EXPECT_EQ(server.requests().back().path, "/dav/");
}

}  // namespace
}  // namespace korvel::common
