// The WebDAV client against a real server: Apache's httpd with mod_dav, one folder behind
// Digest and one behind Basic (testsupport/apache_dav_server.h).

#include <gtest/gtest.h>

#include <QFile>

#include "korvel_app/common/dav_client.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/testsupport/apache_dav_server.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using korvel::testing::ApacheDavServer;
using korvel::testing::runUntilComplete;

class DavApacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ApacheDavServer::installed()) {
      GTEST_SKIP() << ApacheDavServer::kBinary << " is not installed (Debian's apache2-bin)";
    }
    const std::string failure = server.start();
    ASSERT_EQ(failure, "");
    root = server.root();
  }

  std::string errorLog() const { return server.errorLog(); }

  models::DAVProps props(const QString& kind, std::string password) const {
    models::DAVProps out;
    out.uri = " " + server.url(kind + "/").toStdString() + " ";
    out.user = ApacheDavServer::kDavUser;
    out.password = std::move(password);
    return out;
  }

  ApacheDavServer server;
  QString root;
};

TEST_F(DavApacheTest, UploadsAndDownloadsUnderDigestAndBasic) {
  QByteArray archive;
  for (int i = 0; i < 300'000; ++i) archive += static_cast<char>((i * 7919LL) % 256);
  const QString local = server.filePath("local.zip");
  ASSERT_TRUE(ApacheDavServer::write(local, archive));

  for (const QString& kind : {QStringLiteral("digest"), QStringLiteral("basic")}) {
    SCOPED_TRACE(kind.toStdString());
    DAVClient client(props(kind, "secret"));
    EXPECT_TRUE(runUntilComplete(client.ping())) << errorLog();
    runUntilComplete(client.upload(local));
    QFile stored(root + "/" + kind + "/Vornix/backup.zip");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << errorLog();
    EXPECT_EQ(stored.readAll(), archive);
    // Again, now that the folder exists.
    runUntilComplete(client.upload(local));

    const QString restored = server.filePath(kind + "-restored.zip");
    runUntilComplete(client.download(restored));
    QFile back(restored);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), archive);
  }
}

TEST_F(DavApacheTest, AWrongPasswordFailsWith401) {
  for (const QString& kind : {QStringLiteral("digest"), QStringLiteral("basic")}) {
    SCOPED_TRACE(kind.toStdString());
    DAVClient client(props(kind, "wrong"));
    EXPECT_FALSE(runUntilComplete(client.ping()));
    try {
      runUntilComplete(client.upload(server.filePath("missing-is-never-read.zip")));
      ADD_FAILURE() << "the upload went through";
    } catch (const DAVException& e) {
      EXPECT_EQ(e.statusCode(), 401);
      EXPECT_EQ(e.method(), "MKCOL");
    }
  }
}

}  // namespace
}  // namespace korvel::common
