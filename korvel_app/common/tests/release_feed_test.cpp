#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <string>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "platform/http/http_error.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;
using korvel::testing::ScriptedHttpServer;

constexpr const char* kAsset = "Vornix-2.0.0-macos.dmg";

// The feed of a loopback server: the API under /api/repos/o/r, the web pages under /o/r.
class ReleaseFeedTest : public ::testing::Test {
 protected:
  ReleaseFeedTest()
      : saved(setReleaseFeed({.apiRepository = server.url("/api/repos/o/r"), .webRepository = server.url("/o/r")})) {}
  ~ReleaseFeedTest() override { setReleaseFeed(saved); }

  void serveLatest(QByteArray json) {
    server.serve("/api/repos/o/r/releases/latest", {.headers = {{"Content-Type", "application/json"}}, .body = json});
  }
  void redirectTo(QByteArray location) {
    server.serve("/o/r/releases/latest", {.status = 302, .headers = {{"Location", location}}});
  }
  bool requested(const QString& path) const {
    const auto& all = server.requested();
    return std::find(all.begin(), all.end(), path) != all.end();
  }

  // `bytes` as the asset, and SHA256SUMS as the real sha256sum writes it for it and another file.
  void publish(const QByteArray& bytes, const QByteArray& served) {
    QFile asset(work.filePath(kAsset));
    ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
    asset.write(bytes);
    asset.close();
    QFile other(work.filePath(QStringLiteral("Vornix-2.0.0-other.zip")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("other");
    other.close();
    QProcess sums;
    sums.setWorkingDirectory(work.path());
    // Binary mode for one, text mode for the other: both forms are read.
    sums.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                      QStringLiteral("sha256sum -b Vornix-2.0.0-other.zip && sha256sum ./%1").arg(kAsset)});
    ASSERT_TRUE(sums.waitForFinished(10000));
    ASSERT_EQ(sums.exitCode(), 0);
    const QByteArray list = sums.readAllStandardOutput();
    ASSERT_TRUE(list.contains(kAsset));
    server.serve("/o/r/releases/download/v2.0.0/SHA256SUMS", {.body = list});
    server.serve(QStringLiteral("/o/r/releases/download/v2.0.0/%1").arg(kAsset), {.body = served});
  }
  QString download(std::vector<std::pair<std::int64_t, std::int64_t>>* progress = nullptr) {
    auto progressOf = [progress](std::int64_t received, std::int64_t total) {
      if (progress) progress->emplace_back(received, total);
    };
    return runUntilComplete(
        request.downloadVerifiedRelease(http::CancelToken(), target.path(), kAsset, progressOf, "v2.0.0"));
  }

  ScriptedHttpServer server;
  ReleaseFeed saved;
  Request request;
  korvel::testing::TempDir work;
  korvel::testing::TempDir target;
};

TEST_F(ReleaseFeedTest, TheApiDocumentGivesTagAndNotes) {
  serveLatest(R"({"tag_name": "v2.1.0", "body": "- faster", "draft": false})");
  EXPECT_EQ(runUntilComplete(request.latestRelease()), (Release{.tagName = "v2.1.0", .body = "- faster"}));
  EXPECT_FALSE(requested("/o/r/releases/latest"));
}

TEST_F(ReleaseFeedTest, AFailingApiFallsBackToTheTagInThePageRedirect) {
  // The API answers 404 (nothing served): the page's redirect names the release.
  redirectTo("https://example.invalid/o/r/releases/tag/v2.0.0");
  EXPECT_EQ(runUntilComplete(request.latestRelease()), (Release{.tagName = "v2.0.0"}));
  EXPECT_TRUE(requested("/api/repos/o/r/releases/latest"));

  redirectTo("https://example.invalid/o/r/releases");
  try {
    runUntilComplete(request.latestRelease());
    FAIL() << "a redirect without a tag";
  } catch (const ReleaseRedirectError& error) {
    EXPECT_STREQ(error.what(), "No release tag in the redirect");
    EXPECT_EQ(error.source(), "https://example.invalid/o/r/releases");
  }
  // A page with no redirect at all has no location either.
  server.serve("/o/r/releases/latest", {.body = "<html></html>"});
  EXPECT_THROW(runUntilComplete(request.latestRelease()), ReleaseRedirectError);
  // A failing page is its own HTTP failure, not a missing tag.
  server.serve("/o/r/releases/latest", {.status = 500});
  EXPECT_THROW(runUntilComplete(request.latestRelease()), http::HttpClientException);
}

TEST_F(ReleaseFeedTest, AReleaseIsOfferedOnlyWhenItIsNewer) {
  struct Case {
    const char* tag;
    const char* running;
    bool newer;
  };
  for (const Case& c : std::vector<Case>{{"v1.2.3", "1.2.3", false},
                                         {"v1.2.3+5", "1.2.3+4", true},
                                         {"v1.3", "1.2.9", true},
                                         {"v1.2", "1.2.0", false},
                                         {"v1.2.0", "1.2.0-beta", true},
                                         {"v1.2.0-beta", "1.2.0", false},
                                         {"v1.10", "1.9", true}}) {
    const Result<bool> newer = isNewerRelease(c.tag, c.running);
    ASSERT_TRUE(newer) << c.tag;
    EXPECT_EQ(*newer, c.newer) << c.tag << " against " << c.running;
  }
  EXPECT_FALSE(isNewerRelease("vnext", "1.2.3"));

  serveLatest(R"({"tag_name": "v1.3.0"})");
  EXPECT_EQ(runUntilComplete(request.checkForUpdate("1.2.9")), (Release{.tagName = "v1.3.0"}));
  EXPECT_EQ(runUntilComplete(request.checkForUpdate("1.3.0")), std::nullopt);
}

TEST_F(ReleaseFeedTest, ADownloadCountsOnlyWithTheChecksumSha256sumWrote) {
  QByteArray bytes(300 * 1024, '\0');
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) % 251);
  publish(bytes, bytes);
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const QString path = download(&progress);
  EXPECT_EQ(path, target.filePath(kAsset));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), bytes);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(std::int64_t(bytes.size()), std::int64_t(bytes.size())));

  // One changed byte: refused, and nothing is left where the update would be.
  QByteArray changed = bytes;
  changed[1000] = char(changed[1000] ^ 1);
  publish(bytes, changed);
  EXPECT_THROW(download(), ReleaseNotVerifiedException);
  EXPECT_TRUE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ReleaseFeedTest, AnAssetTheListDoesNotNameIsNeverDownloaded) {
  server.serve("/o/r/releases/download/v2.0.0/SHA256SUMS",
               {.body = QByteArray(64, 'a') + "  Vornix-2.0.0-other.zip\n" + QByteArray(63, 'b') + "  " + kAsset + "\n"});
  EXPECT_THROW(download(), ReleaseNotVerifiedException);
  // An empty list is no list.
  server.serve("/o/r/releases/download/v2.0.0/SHA256SUMS", {.body = ""});
  EXPECT_THROW(download(), ReleaseNotVerifiedException);
  EXPECT_FALSE(requested(QStringLiteral("/o/r/releases/download/v2.0.0/%1").arg(kAsset)));
}

}  // namespace
}  // namespace korvel::common
