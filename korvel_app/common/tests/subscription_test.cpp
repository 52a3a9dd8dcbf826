#include "korvel_app/common/subscription.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zlib.h>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "korvel_app/models/profile.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;
using korvel::testing::HostileKind;
using korvel::testing::hostileAnswer;
using korvel::testing::RawHttpServer;
using korvel::testing::ScriptedHttpServer;

QByteArray deflated(const QByteArray& plain, bool gzip) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 16 + MAX_WBITS : MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(plain.size()))), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

TEST(DecodeSubscriptionBytes, InflatesGzipAndZlibAndKeepsAnythingElse) {
  const QByteArray text = "proxies:\n  - {name: hk, type: ss}\n";
  const QByteArray gzip = deflated(text, true);
  const QByteArray zlib = deflated(text, false);
  ASSERT_EQ(static_cast<unsigned char>(zlib[1]), 156);
  struct Case {
    const char* what;
    QByteArray bytes;
    QByteArray expected;
  };
  const Case cases[] = {
      {"gzip", gzip, text},
      {"zlib 120 156", zlib, text},
      {"120 then 0 is no zlib header", QByteArray("\x78\x00rest", 6), QByteArray("\x78\x00rest", 6)},
      {"plain text", text, text},
      {"one byte", QByteArray("\x1f"), QByteArray("\x1f")},
      {"gzip magic then garbage", QByteArray("\x1f\x8bnot gzip at all"), QByteArray("\x1f\x8bnot gzip at all")},
      {"gzip cut short", gzip.left(gzip.size() / 2), gzip.left(gzip.size() / 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeSubscriptionBytes(c.bytes, 1 << 20), c.expected) << c.what;

  // A small body that inflates past the limit is refused, not decoded into memory.
  const QByteArray bomb = deflated(QByteArray(64 * 1024, '\0'), true);
  EXPECT_THROW((void)decodeSubscriptionBytes(bomb, 32 * 1024), std::runtime_error);
}

class ProfileFileTest : public ::testing::Test {
 protected:
  ProfileFileOptions options() const { return {.dataDir = dataDir.path().toStdString(), .writes = {}}; }
  std::string profilePath() const { return models::profileFilePath(dataDir.path().toStdString(), profile.id); }
  QByteArray fileBytes() const {
    QFile file(QString::fromStdString(profilePath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }
  QStringList profilesFolder() const { return QDir(dataDir.filePath("profiles")).entryList(QDir::Files); }
  void writeOld() {
    QDir().mkpath(dataDir.filePath("profiles"));
    QFile file(QString::fromStdString(profilePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kOld);
  }

  // Accepts a document that says "good"; records what it was asked.
  ProfileFileValidator validator() {
    return [this](std::string path, std::string key) -> QCoro::Task<std::optional<std::string>> {
      checked.push_back(key);
      QFile file(QString::fromStdString(path));
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(QFileInfo(QString::fromStdString(path)).absolutePath(), dataDir.filePath("profiles"));
      if (file.readAll().contains("good")) co_return std::nullopt;
      co_return std::string("proxies: not a list");
    };
  }

  static constexpr const char* kOld = "mode: rule # the old document\n";
  korvel::testing::TempDir dataDir;
  models::Profile profile = models::Profile::create(std::nullopt, "http://127.0.0.1/sub");
  std::vector<std::string> checked;
};

TEST_F(ProfileFileTest, ACheckedDocumentReplacesTheOldOneAndARejectedOneChangesNothing) {
  writeOld();
  profile.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1K");
  EXPECT_THROW(runUntilComplete(saveFile(profile, "bad", validator(), options())), MessageException);
  EXPECT_EQ(fileBytes(), kOld);
  EXPECT_EQ(profilesFolder(), QStringList{QString::number(profile.id) + ".yaml"});
  EXPECT_EQ(checked, std::vector<std::string>{"AGE-SECRET-KEY-1K"});

  const auto before = DateTime::now();
  const models::Profile saved = runUntilComplete(saveFile(profile, "good: 1\n", validator(), options()));
  EXPECT_EQ(fileBytes(), "good: 1\n");
  EXPECT_EQ(profilesFolder(), QStringList{QString::number(profile.id) + ".yaml"});
  ASSERT_TRUE(saved.lastUpdateDate);
  EXPECT_GE(saved.lastUpdateDate->microsecondsSinceEpoch(), before.microsecondsSinceEpoch());
  EXPECT_EQ(saved.with(&models::Profile::lastUpdateDate, std::nullopt), profile);
}

TEST_F(ProfileFileTest, ADownloadReadsTheHeadersAndTheDecodedBody) {
  ScriptedHttpServer server;
  const QByteArray document = "good: true\nproxies: []\n";
  server.serve("/sub", {.headers = {{"Content-Disposition", "attachment; filename=\"plain.yaml\"; "
                                                            "filename*=UTF-8''%E6%9C%BA%E5%9C%BA.yaml"},
                                    {"subscription-userinfo", "upload=1; download=2; total=3; expire=0"},
                                    {"Subscription-Userinfo", "upload=9; download=9; total=9; expire=9"}},
                        .body = deflated(document, true)});
  server.serve("/plain", {.headers = {{"content-disposition", "attachment; filename=\"a, b.yaml\""}}, .body = "good\n"});
  Request request;

  profile.url = server.url("/sub");
  const models::Profile fetched = runUntilComplete(fetchRemote(profile, validator(), options(), request));
  EXPECT_EQ(fetched.label, "\xE6\x9C\xBA\xE5\x9C\xBA.yaml");
  // A repeated header is read with its first value.
  EXPECT_EQ(fetched.subscriptionInfo, (models::SubscriptionInfo{.upload = 1, .download = 2, .total = 3}));
  EXPECT_EQ(fileBytes(), document);

  profile.url = server.url("/plain");
  EXPECT_EQ(runUntilComplete(fetchRemote(profile, validator(), options(), request)).label, "a, b.yaml");
  EXPECT_EQ(runUntilComplete(fetchRemote(profile, validator(), options(), request)).subscriptionInfo,
            models::SubscriptionInfo{});
  profile.label = "Mine";
  EXPECT_EQ(runUntilComplete(fetchRemote(profile, validator(), options(), request)).label, "Mine");
}

// Without a name of its own a profile takes the file name the server gives, else the URL's
// host: never the path's last segment, which is often the link's token.
TEST_F(ProfileFileTest, ADownloadIsNamedByTheHeaderThenTheHost) {
  ScriptedHttpServer server;
  Request request;
  struct Case {
    const char* what;
    QString path;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::string label;
  };
  const Case cases[] = {
      {"the header's name first", "/files/sub.yaml", {{"Content-Disposition", "attachment; filename=\"Office.yaml\""}},
       "Office.yaml"},
      {"not the URL's file name", "/files/clash.yaml", {}, "127.0.0.1"},
      {"not a token as the last segment", "/api/v1/client/subscribe/3f9c2a7d41b6e8050c1d", {}, "127.0.0.1"},
      {"nor one before a slash or a query", "/s/3f9c2a7d41b6e8050c1d/?flag=clash", {}, "127.0.0.1"},
      {"the host when the path names nothing", "/", {}, "127.0.0.1"},
  };
  const testing::LogCapture log;
  for (const Case& c : cases) {
    server.serve(c.path, {.headers = c.headers, .body = "good: true\n"});
    profile.url = server.url(c.path);
    EXPECT_EQ(runUntilComplete(fetchRemote(profile, validator(), options(), request)).label, c.label) << c.what;
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("3f9c2a7d41b6e8050c1d"), std::string::npos) << line.text;
}

// A refused body that is a web page or plain text says so; anything else keeps the checker's
// reason. Nothing is stored either way.
TEST_F(ProfileFileTest, ARefusedWebPageOrTextSaysWhatTheLinkGave) {
  writeOld();
  ScriptedHttpServer server;
  Request request;
  struct Case {
    const char* what;
    QByteArray body;
    std::optional<NotAProfileException::Kind> kind;
  };
  const Case cases[] = {
      {"a page", "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>x</body></html>\n",
       NotAProfileException::Kind::webPage},
      {"a page without a doctype, after a mark and blanks", "\xEF\xBB\xBF\n  <html lang=\"en\"><body>x</body></html>",
       NotAProfileException::Kind::webPage},
      {"a page behind a comment", "<!-- served -->\n<HTML><BODY>x</BODY></HTML>", NotAProfileException::Kind::webPage},
      {"a line of text", "Your subscription has expired, please renew it\n", NotAProfileException::Kind::text},
      {"a number", "404\n", NotAProfileException::Kind::text},
      {"broken YAML", "proxies: [1,\n", std::nullopt},
      {"a list", "- a\n- b\n", std::nullopt},
      {"markup of no page", "<rss><channel/></rss>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.serve("/link", {.body = c.body});
    profile.url = server.url("/link");
    try {
      runUntilComplete(fetchRemote(profile, validator(), options(), request));
      ADD_FAILURE() << "stored";
    } catch (const NotAProfileException& e) {
      ASSERT_TRUE(c.kind);
      EXPECT_EQ(e.kind(), *c.kind);
      EXPECT_STREQ(e.what(), *c.kind == NotAProfileException::Kind::webPage ? "The link returned a web page, not a profile"
                                                                            : "The link returned text, not a profile");
    } catch (const MessageException& e) {
      EXPECT_FALSE(c.kind);
      EXPECT_STREQ(e.what(), "proxies: not a list");
    }
    EXPECT_EQ(fileBytes(), kOld);
  }
}

TEST_F(ProfileFileTest, AConnectionDroppedInTheBodyLeavesTheOldDocument) {
  writeOld();
  ScriptedHttpServer server;
  server.serve("/sub", {.body = QByteArray("good: true\n") + QByteArray(64 * 1024, '#'), .cutAfter = 100});
  Request request;
  profile.url = server.url("/sub");
  EXPECT_ANY_THROW(runUntilComplete(fetchRemote(profile, validator(), options(), request)));
  EXPECT_EQ(fileBytes(), kOld);
  EXPECT_EQ(profilesFolder(), QStringList{QString::number(profile.id) + ".yaml"});
  EXPECT_TRUE(checked.empty());
}

// A download that broke fails with what happened, and an empty document (which the core takes
// for a profile of defaults) with what the link gave: the old document stays and nothing is
// left beside it, though the check would have let anything pass.
TEST_F(ProfileFileTest, ABrokenDownloadOrAnEmptyDocumentLeavesTheOldOne) {
  writeOld();
  Request request;
  const ProfileFileValidator accepting = [this](std::string, std::string key) -> QCoro::Task<std::optional<std::string>> {
    checked.push_back(key);
    co_return std::nullopt;
  };
  struct Case {
    const char* what;
    std::variant<HostileKind, QByteArray> answer;
    std::string text;
  };
  const std::string empty = "The link returned an empty document";
  const Case cases[] = {
      {"a short body", HostileKind::shortBody, "The connection closed after 10 of 1000 bytes of the body"},
      {"a corrupt gzip body", HostileKind::corruptGzip, "The gzip body is corrupt ("},
      {"a connection reset mid-body", HostileKind::closedMidBody, "The connection closed after "},
      {"an empty body", HostileKind::emptyBody, empty},
      {"blanks", QByteArray(" \r\n\t\n"), empty},
      {"comments, markers and a null", QByteArray("\xEF\xBB\xBF# nothing left\n---\n  ~\n...\n"), empty},
      {"a gzip body of nothing", korvel::testing::gzipped({}), empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<RawHttpServer> hostile;
    ScriptedHttpServer plain;
    if (const auto* kind = std::get_if<HostileKind>(&c.answer)) {
      hostile.emplace(hostileAnswer(*kind));
      profile.url = hostile->url(QStringLiteral("/sub")).toString().toStdString();
    } else {
      plain.serve("/sub", {.body = std::get<QByteArray>(c.answer)});
      profile.url = plain.url("/sub");
    }
    try {
      runUntilComplete(fetchRemote(profile, accepting, options(), request));
      ADD_FAILURE() << "stored";
    } catch (const NotAProfileException& e) {
      EXPECT_EQ(e.kind(), NotAProfileException::Kind::empty);
      EXPECT_EQ(e.what(), c.text);
    } catch (const std::exception& e) {
      EXPECT_TRUE(std::string_view(e.what()).starts_with(c.text)) << e.what();
    }
    EXPECT_EQ(fileBytes(), kOld);
    EXPECT_EQ(profilesFolder(), QStringList{QString::number(profile.id) + ".yaml"});
  }
  EXPECT_TRUE(checked.empty());
  // A document of one line is no empty one.
  ScriptedHttpServer server;
  server.serve("/sub", {.body = "# a profile of one key\nmode: rule\n"});
  profile.url = server.url("/sub");
  runUntilComplete(fetchRemote(profile, accepting, options(), request));
  EXPECT_EQ(fileBytes(), "# a profile of one key\nmode: rule\n");
}

}  // namespace
}  // namespace korvel::common
