#include "korvel_app/common/leftovers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <string>

#include "korvel_app/common/atomic_file.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

void makeFile(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

bool present(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// A unix socket bound at `path`; listening or left dead. Closed with the object.
class BoundSocket {
 public:
  BoundSocket(const QString& path, bool listening) : _fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
    _bound = ::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
             (!listening || ::listen(_fd, 1) == 0);
  }
  ~BoundSocket() { ::close(_fd); }
  bool bound() const { return _bound; }

 private:
  int _fd;
  bool _bound = false;
};

// One data folder after a kill, with the application's own leftovers and names that only look
// like them: the leftovers go, everything else stays.
TEST(Leftovers, TheSweepRemovesOnlyOurOwnNamesInOurOwnFoldersAndFollowsNoLink) {
  korvel::testing::TempDir base;
  const QString data = base.filePath(QStringLiteral("data"));
  const QString temp = base.filePath(QStringLiteral("temp"));
  const QString sockets = base.filePath(QStringLiteral("run"));
  const QString outside = base.filePath(QStringLiteral("outside"));
  const QString temporary = QString::fromStdString(temporaryFileName());
  const QString workDir = backupWorkDirName();
  ASSERT_TRUE(isBackupWorkDirName(workDir));

  const QStringList leftovers = {
      data + QStringLiteral("/config.yaml.4242.tmp"),
      data + QStringLiteral("/profiles/3.yaml.4242.tmp"),
      data + QStringLiteral("/profiles/") + temporary,
      data + QStringLiteral("/scripts/7.js.99.tmp"),
      data + QStringLiteral("/mitm/modules/2.sgmodule.31.tmp"),
      data + QStringLiteral("/preferences.json.xxnm4s"),
      temp + QStringLiteral("/") + temporary,
      temp + QStringLiteral("/") + workDir + QStringLiteral("/database.sqlite"),
  };
  const QStringList kept = {
      data + QStringLiteral("/profiles/3.yaml"),
      data + QStringLiteral("/profiles/3.yaml.tmp"),
      data + QStringLiteral("/profiles/3.yaml.12a.tmp"),
      data + QStringLiteral("/profiles/providers/3/proxies/a.yaml.11.tmp"),  // below our folders
      data + QStringLiteral("/database.sqlite"),
      data + QStringLiteral("/preferences.json"),
      data + QStringLiteral("/preferences.json.damaged"),
      data + QStringLiteral("/preferences.json.bak"),
      data + QStringLiteral("/profiles/preferences.json.xxnm4s"),
      temp + QStringLiteral("/backup"),
      temp + QStringLiteral("/exported.zip"),
      outside + QStringLiteral("/5.yaml.77.tmp"),
      outside + QStringLiteral("/") + workDir + QStringLiteral("x/database.sqlite"),
  };
  for (const QString& path : leftovers + kept) makeFile(path);
  // A link under a leftover's name, to a file and to a folder outside: the link stays, and so
  // does what it points at.
  const QString linkedFile = data + QStringLiteral("/profiles/9.yaml.5.tmp");
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/5.yaml.77.tmp"), linkedFile));
  const QString linkedFolder = temp + QStringLiteral("/") + backupWorkDirName();
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/") + workDir + QStringLiteral("x"), linkedFolder));
  // A whole write folder that is a link is not listed.
  ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/mitm/resources")));

  ASSERT_TRUE(QDir().mkpath(sockets));
  const QString dead = sockets + QStringLiteral("/KorvelSocket_17.sock");
  const QString live = sockets + QStringLiteral("/KorvelSocket_18.sock");
  const QString foreign = sockets + QStringLiteral("/other.sock");
  BoundSocket deadSocket(dead, false);
  BoundSocket liveSocket(live, true);
  BoundSocket foreignSocket(foreign, false);
  ASSERT_TRUE(deadSocket.bound() && liveSocket.bound() && foreignSocket.bound());

  const SweptLeftovers swept = sweepLeftovers(appLeftoverFolders(data, temp, sockets));

  EXPECT_EQ(swept, (SweptLeftovers{.files = 7, .folders = 1, .sockets = 1}));
  for (const QString& path : leftovers) EXPECT_FALSE(present(path)) << path.toStdString();
  EXPECT_FALSE(present(temp + QStringLiteral("/") + workDir));
  for (const QString& path : kept) EXPECT_TRUE(present(path)) << path.toStdString();
  for (const QString& path : {linkedFile, linkedFolder}) EXPECT_TRUE(QFileInfo(path).isSymLink()) << path.toStdString();
  EXPECT_FALSE(present(dead));
  EXPECT_TRUE(present(live));
  EXPECT_TRUE(present(foreign));

  // Nothing is left for a second sweep.
  EXPECT_EQ(sweepLeftovers(appLeftoverFolders(data, temp, sockets)), SweptLeftovers{});
}

TEST(Leftovers, MissingFoldersAreSkipped) {
  korvel::testing::TempDir base;
  EXPECT_EQ(sweepLeftovers(appLeftoverFolders(base.filePath(QStringLiteral("none")), QString(), QString())),
            SweptLeftovers{});
}

}  // namespace
}  // namespace korvel::common
