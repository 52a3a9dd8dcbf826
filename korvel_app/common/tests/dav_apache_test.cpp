// The WebDAV client against a real server: Apache's httpd with mod_dav, one folder behind
// Digest and one behind Basic, started from a configuration of the test's own.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <unistd.h>

#include "korvel_app/common/dav_client.h"
#include "korvel_app/common/network_error.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;

constexpr auto kApacheBinary = "/usr/sbin/apache2";
constexpr auto kApacheModules = "/usr/lib/apache2/modules/";
constexpr auto kApacheRealm = "Vault";

bool writeApacheFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

quint16 freeApachePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

class DavApacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFile::exists(kApacheBinary)) GTEST_SKIP() << kApacheBinary << " is not installed (Debian's apache2-bin)";
    ASSERT_TRUE(dir.isValid());
    root = dir.filePath("root");
    for (const QString& path : {dir.path(), root, root + "/digest", root + "/basic"}) {
      ASSERT_TRUE(QDir().mkpath(path));
      // The server's workers may run as another user: they write the folders.
      QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    }
    const QByteArray ha1 =
        QCryptographicHash::hash(QByteArray("me:") + kApacheRealm + ":secret", QCryptographicHash::Md5).toHex();
    ASSERT_TRUE(writeApacheFile(dir.filePath("digest.users"), QByteArray("me:") + kApacheRealm + ":" + ha1 + "\n"));
    ASSERT_TRUE(writeApacheFile(dir.filePath("basic.users"),
                                "me:{SHA}" + QCryptographicHash::hash("secret", QCryptographicHash::Sha1).toBase64() + "\n"));
    port = freeApachePort();
    QByteArray conf = "ServerRoot \"" + dir.path().toUtf8() + "\"\nListen 127.0.0.1:" + QByteArray::number(port) +
                      "\nServerName 127.0.0.1\n";
    for (const char* module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                               "auth_digest", "dav", "dav_fs"}) {
      conf += QByteArray("LoadModule ") + module + "_module " + kApacheModules + "mod_" + module + ".so\n";
    }
    if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
    conf += "PidFile " + dir.filePath("httpd.pid").toUtf8() + "\nErrorLog " + dir.filePath("error.log").toUtf8() +
            "\nDavLockDB " + dir.filePath("DavLock").toUtf8() + "\nDocumentRoot " + root.toUtf8() + "\n";
    for (const char* kind : {"digest", "basic"}) {
      const QByteArray type = QByteArray(kind) == "digest" ? "Digest" : "Basic";
      conf += "<Directory " + root.toUtf8() + "/" + kind + ">\n  Dav On\n  AuthType " + type + "\n  AuthName \"" +
              kApacheRealm + "\"\n  AuthUserFile " + dir.filePath(QString(kind) + ".users").toUtf8() +
              "\n  Require valid-user\n</Directory>\n";
    }
    ASSERT_TRUE(writeApacheFile(dir.filePath("httpd.conf"), conf));

    server.start(kApacheBinary, {"-f", dir.filePath("httpd.conf"), "-DFOREGROUND"});
    ASSERT_TRUE(server.waitForStarted()) << server.errorString().toStdString();
    const bool answering = korvel::testing::processEventsUntil(
        [this] {
          if (server.state() != QProcess::Running) return true;
          QTcpSocket socket;
          socket.connectToHost(QHostAddress::LocalHost, port);
          return socket.waitForConnected(200);
        },
        korvel::testing::kSafetyTimeout);
    ASSERT_TRUE(answering && server.state() == QProcess::Running) << errorLog();
  }

  void TearDown() override {
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    if (!server.waitForFinished(10'000)) server.kill();
    server.waitForFinished();
  }

  std::string errorLog() const {
    QFile file(dir.filePath("error.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(no error log)");
  }

  models::DAVProps props(const QString& kind, std::string password) const {
    models::DAVProps out;
    out.uri = QStringLiteral(" http://127.0.0.1:%1/%2/ ").arg(port).arg(kind).toStdString();
    out.user = "me";
    out.password = std::move(password);
    return out;
  }

  QTemporaryDir dir;
  QString root;
  quint16 port = 0;
  QProcess server;
};

TEST_F(DavApacheTest, UploadsAndDownloadsUnderDigestAndBasic) {
  QByteArray archive;
  for (int i = 0; i < 300'000; ++i) archive += static_cast<char>((i * 7919LL) % 256);
  const QString local = dir.filePath("local.zip");
  ASSERT_TRUE(writeApacheFile(local, archive));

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

    const QString restored = dir.filePath(kind + "-restored.zip");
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
      runUntilComplete(client.upload(dir.filePath("missing-is-never-read.zip")));
      ADD_FAILURE() << "the upload went through";
    } catch (const DAVException& e) {
      EXPECT_EQ(e.statusCode(), 401);
      EXPECT_EQ(e.method(), "MKCOL");
    }
  }
}

}  // namespace
}  // namespace korvel::common
