#include "korvel_app/common/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <thread>

#include "korvel_app/common/tests/unwritable_dir.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;

unsigned mode(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST(AppPath, RootsLieUnderTheGivenBaseAndTheTemporaryOneIsCreated) {
  korvel::testing::TempDir base;
  AppPath paths(AppPath::lookupsUnder(base.path()));
  EXPECT_EQ(paths.dataDirPath().valueOr({}), base.filePath(QStringLiteral("data")));
  EXPECT_EQ(paths.cacheDirPath().valueOr({}), base.filePath(QStringLiteral("cache")));
  EXPECT_EQ(paths.downloadDirPath(), base.filePath(QStringLiteral("downloads")));

  // A fresh installation has no cache folder yet.
  const QString temp = base.filePath(QStringLiteral("cache/temporary"));
  ASSERT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(paths.tempDirPath().valueOr({}), temp);
  EXPECT_TRUE(QFileInfo(temp).isDir());
  EXPECT_EQ(mode(temp), 0700u);
}

TEST(AppPath, EachRootIsLookedUpOnceAndAFailureStays) {
  korvel::testing::TempDir base;
  int dataLookups = 0, cacheLookups = 0, downloadLookups = 0;
  AppPath paths(AppPath::Lookups{
      .applicationSupport = [&]() -> std::optional<QString> { ++dataLookups; return std::nullopt; },
      .cache = [&]() -> std::optional<QString> { ++cacheLookups; return base.filePath(QStringLiteral("file")); },
      .downloads = [&]() -> std::optional<QString> { ++downloadLookups; return std::nullopt; },
  });
  // The cache root is a file, so its temporary folder cannot be made.
  QFile file(base.filePath(QStringLiteral("file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));

  for (int round = 0; round < 3; ++round) {
    ASSERT_FALSE(paths.dataDirPath().ok());
    EXPECT_EQ(paths.dataDirPath().error().code, AppPathError::unavailable);
    EXPECT_EQ(paths.downloadDirPath(), std::nullopt);
    ASSERT_FALSE(paths.tempDirPath().ok());
    EXPECT_EQ(paths.tempDirPath().error().code, AppPathError::unavailable);
  }
  EXPECT_EQ(dataLookups, 1);
  EXPECT_EQ(cacheLookups, 1);
  EXPECT_EQ(downloadLookups, 1);
}

TEST(AppPath, ConcurrentRequestsShareOneLookup) {
  std::atomic<int> lookups = 0;
  AppPath paths(AppPath::Lookups{.applicationSupport = [&]() -> std::optional<QString> {
    ++lookups;
    std::this_thread::sleep_for(50ms);
    return QStringLiteral("/data");
  }});
  QString seen[2];
  std::thread first([&] { seen[0] = paths.dataDirPath().valueOr({}); });
  std::thread second([&] { seen[1] = paths.dataDirPath().valueOr({}); });
  first.join();
  second.join();
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(seen[0], QStringLiteral("/data"));
  EXPECT_EQ(seen[1], QStringLiteral("/data"));
}

const QRegularExpression kSocketName(QStringLiteral("^KorvelSocket_(0|[1-9][0-9]{0,3})\\.sock$"));

// The data folder is made, or left, user-only; one that is no folder or cannot be written is
// refused with its name.
TEST(DataDirectory, IsUserOnlyAndMustBeWritable) {
  korvel::testing::TempDir base;
  const QString fresh = base.filePath(QStringLiteral("support/Vornix"));
  {
    // Whatever the umask, also one that leaves every bit.
    const mode_t previous = ::umask(0);
    prepareDataDirectory(fresh);
    ::umask(previous);
  }
  EXPECT_EQ(mode(fresh), 0700u);
  EXPECT_EQ(mode(base.filePath(QStringLiteral("support"))), 0700u);

  const QString older = base.filePath(QStringLiteral("older"));
  ASSERT_TRUE(QDir().mkdir(older));
  ASSERT_TRUE(QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther));
  prepareDataDirectory(older);
  EXPECT_EQ(mode(older), 0700u);

  const QString file = base.filePath(QStringLiteral("file"));
  QFile blocker(file);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (const QString& refused : {file, file + QStringLiteral("/inside")}) {
    try {
      prepareDataDirectory(refused);
      ADD_FAILURE() << refused.toStdString() << " was taken";
    } catch (const DataDirectoryError& error) {
      EXPECT_EQ(error.directory(), refused);
      EXPECT_NE(std::string(error.what()).find(refused.toStdString()), std::string::npos);
    }
  }

  testing::UnwritableDir unwritable(older);
  if (!unwritable.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
  EXPECT_THROW(prepareDataDirectory(older), DataDirectoryError);
}

TEST(UnixSocketPath, LiesInADirectoryOnlyThisUserCanEnter) {
  korvel::testing::TempDir base;
  const QString privateDir = base.filePath(QStringLiteral("runtime"));
  const QString openDir = base.filePath(QStringLiteral("open"));
  const QString link = base.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QDir().mkdir(privateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  ASSERT_TRUE(QDir().mkdir(openDir));
  ASSERT_EQ(::chmod(QFile::encodeName(openDir).constData(), 0755), 0);
  ASSERT_TRUE(QFile::link(privateDir, link));
  const QString temporary = base.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir().mkdir(temporary));
  const QString own = QDir(temporary).filePath(QStringLiteral("korvel-%1").arg(::geteuid()));

  struct Case {
    const char* name;
    QString runtimeDir;
    QString expectedDir;
  };
  const Case cases[] = {
      {"private runtime directory", privateDir, privateDir},
      {"runtime directory open to others", openDir, own},
      {"runtime directory through a link", link, own},
      {"relative runtime directory", QStringLiteral("runtime"), own},
      {"no runtime directory", QString(), own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = makeUnixSocketPath(c.runtimeDir, temporary);
    ASSERT_TRUE(path.ok()) << path.error().toString();
    const QFileInfo info(*path);
    EXPECT_EQ(info.absolutePath(), c.expectedDir);
    EXPECT_TRUE(kSocketName.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
    EXPECT_EQ(mode(c.expectedDir), 0700u);
  }
}

TEST(UnixSocketPath, RefusesAnOwnDirectoryThatIsNotPrivate) {
  struct Case {
    const char* name;
    std::function<void(const QString& own, const QString& base)> prepare;
  };
  const Case cases[] = {
      {"open to others",
       [](const QString& own, const QString&) {
         ASSERT_TRUE(QDir().mkdir(own));
         ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
       }},
      {"a link to a private directory",
       [](const QString& own, const QString& base) {
         const QString target = QDir(base).filePath(QStringLiteral("elsewhere"));
         ASSERT_TRUE(QDir().mkdir(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
         ASSERT_TRUE(QFile::link(target, own));
       }},
      {"a file",
       [](const QString& own, const QString&) {
         QFile file(own);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    korvel::testing::TempDir base;
    const QString own = base.filePath(QStringLiteral("korvel-%1").arg(::geteuid()));
    c.prepare(own, base.path());
    const auto path = makeUnixSocketPath(QString(), base.path());
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error().code, AppPathError::unsafeSocket);
  }

  korvel::testing::TempDir base;
  const QString deep = base.filePath(QString(120, QLatin1Char('d')));
  ASSERT_TRUE(QDir().mkdir(deep));
  const auto tooLong = makeUnixSocketPath(QString(), deep);
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error().code, AppPathError::unsafeSocket);
}

TEST(UnixSocketPath, IsChosenOncePerProcess) {
  const auto& first = unixSocketPath();
  ASSERT_TRUE(first.ok()) << first.error().toString();
  EXPECT_EQ(&unixSocketPath(), &first);
  EXPECT_TRUE(kSocketName.match(QFileInfo(*first).fileName()).hasMatch());
  EXPECT_EQ(mode(QFileInfo(*first).absolutePath()) & 077, 0u);
}

}  // namespace
}  // namespace korvel::common
