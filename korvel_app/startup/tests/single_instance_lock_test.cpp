#include "korvel_app/startup/single_instance_lock.h"

#include <gtest/gtest.h>

#include <system_error>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::startup {
namespace {

using korvel::testing::runUntilComplete;

int openDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

class SingleInstanceLockTest : public ::testing::Test {
 protected:
  SingleInstanceLock::PathProvider provider(QString path) {
    return [this, path]() -> QCoro::Task<QString> {
      ++asked;
      co_return path;
    };
  }
  QString lockPath() const { return dir.filePath(QString::fromLatin1(kLockFileName)); }

  korvel::testing::TempDir dir;
  int asked = 0;
};

TEST_F(SingleInstanceLockTest, ASecondHolderIsRefusedUntilTheFirstEndsAndTheFileStays) {
  auto first = std::make_unique<SingleInstanceLock>(provider(lockPath()));
  EXPECT_TRUE(runUntilComplete(first->acquire()));
  EXPECT_TRUE(QFile::exists(lockPath()));

  const int before = openDescriptors();
  SingleInstanceLock second(provider(lockPath()));
  EXPECT_FALSE(runUntilComplete(second.acquire()));
  EXPECT_FALSE(second.isHeld());
  EXPECT_EQ(openDescriptors(), before) << "a refused attempt keeps no file open";
  EXPECT_TRUE(first->isHeld());

  first.reset();  // as the process ending releases it
  EXPECT_TRUE(QFile::exists(lockPath()));
  EXPECT_TRUE(runUntilComplete(second.acquire())) << "a later call tries again";
}

TEST_F(SingleInstanceLockTest, ARefusedStartHandsOverToTheHolder) {
  SingleInstanceLock first(provider(lockPath()));
  ASSERT_TRUE(runUntilComplete(first.acquire()));
  SingleInstanceLock second(provider(lockPath()));
  ASSERT_FALSE(runUntilComplete(second.acquire()));
  EXPECT_FALSE(runUntilComplete(second.handOver())) << "nobody listens yet";

  int requests = 0;
  first.listenForHandOver([&] { ++requests; });
  EXPECT_TRUE(runUntilComplete(second.handOver()));
  EXPECT_EQ(requests, 1);

  // Anything but the request is dropped.
  QLocalSocket stranger;
  stranger.connectToServer(lockPath() + QString::fromLatin1(kHandOverSuffix));
  ASSERT_TRUE(stranger.waitForConnected(1000));
  stranger.write("format c:\n");
  stranger.waitForBytesWritten(1000);
  QTest::qWait(20);
  EXPECT_EQ(requests, 1);
}

// A later start given a link hands the link over instead of the plain request; a link that
// would not stay one line, or one past the limit, is never sent.
TEST_F(SingleInstanceLockTest, ARefusedStartHandsItsLinkToTheHolder) {
  SingleInstanceLock first(provider(lockPath()));
  ASSERT_TRUE(runUntilComplete(first.acquire()));
  int requests = 0;
  std::vector<QString> links;
  first.listenForHandOver([&] { ++requests; }, [&](QString link) { links.push_back(std::move(link)); });
  SingleInstanceLock second(provider(lockPath()));
  ASSERT_FALSE(runUntilComplete(second.acquire()));

  const QString link = QStringLiteral("korvel://install-config?url=https%3A%2F%2Fsub.example%2F%E6%97%A5");
  EXPECT_TRUE(runUntilComplete(second.handOver(link)));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !links.empty(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(links, std::vector<QString>{link});
  EXPECT_EQ(requests, 0);

  EXPECT_FALSE(runUntilComplete(second.handOver(QStringLiteral("korvel://a\nactivate"))));
  EXPECT_FALSE(runUntilComplete(second.handOver(QString(kMaxHandOverLink + 1, u'a'))));
  EXPECT_TRUE(runUntilComplete(second.handOver(QString(kMaxHandOverLink, u'a')))) << "the limit itself passes";
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return links.size() == 2; }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(requests, 0);

  // A peer that sends more than a line may hold without ending it is dropped unheard.
  QLocalSocket flood;
  flood.connectToServer(lockPath() + QString::fromLatin1(kHandOverSuffix));
  ASSERT_TRUE(flood.waitForConnected(1000));
  flood.write(QByteArray("link ") + QByteArray(2 * kMaxHandOverLink, 'a'));
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_EQ(links.size(), 2U);
}

TEST_F(SingleInstanceLockTest, SilentPeersAreDroppedAndStoppingRemovesTheSocket) {
  SingleInstanceLock first(provider(lockPath()));
  ASSERT_TRUE(runUntilComplete(first.acquire()));
  first.listenForHandOver([] {});
  const QString socketPath = lockPath() + QString::fromLatin1(kHandOverSuffix);
  std::vector<std::unique_ptr<QLocalSocket>> silent;
  for (int i = 0; i < 12; ++i) {
    silent.push_back(std::make_unique<QLocalSocket>());
    silent.back()->connectToServer(socketPath);
    ASSERT_TRUE(silent.back()->waitForConnected(1000));
  }
  for (auto& peer : silent)
    EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; },
                                                    korvel::testing::kSafetyTimeout))
        << "a peer that never asks is dropped";

  ASSERT_TRUE(QFile::exists(socketPath));
  first.stopListening();
  EXPECT_FALSE(QFile::exists(socketPath)) << "an exit leaves no socket file behind";
}

// The holder listens only after its first frame; a start in between waits for it, also past
// a socket file that a crashed holder left behind.
TEST_F(SingleInstanceLockTest, AStartBeforeTheHolderListensHandsOverOnceItDoes) {
  SingleInstanceLock first(provider(lockPath()));
  ASSERT_TRUE(runUntilComplete(first.acquire()));
  QFile stale(lockPath() + QString::fromLatin1(kHandOverSuffix));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  SingleInstanceLock second(provider(lockPath()));
  ASSERT_FALSE(runUntilComplete(second.acquire()));

  int requests = 0;
  QTimer::singleShot(100, [&] { first.listenForHandOver([&] { ++requests; }); });
  EXPECT_TRUE(runUntilComplete(second.handOver()));
  EXPECT_EQ(requests, 1);
}

TEST_F(SingleInstanceLockTest, ConcurrentCallsShareOneAttemptAndAHeldLockAnswersAtOnce) {
  SingleInstanceLock lock(provider(lockPath()));
  auto a = lock.acquire();
  auto b = lock.acquire();
  EXPECT_TRUE(runUntilComplete(std::move(a)));
  EXPECT_TRUE(runUntilComplete(std::move(b)));
  EXPECT_EQ(asked, 1);

  QFile::remove(lockPath());
  EXPECT_TRUE(runUntilComplete(lock.acquire()));
  EXPECT_EQ(asked, 1) << "no file access once held";
  EXPECT_FALSE(QFile::exists(lockPath()));
}

TEST_F(SingleInstanceLockTest, AnotherFileSystemFailureReachesTheCallerAndALaterCallTriesAgain) {
  const QString blocked = dir.filePath(QStringLiteral("missing/folder/Korvel.lock"));
  SingleInstanceLock lock(provider(blocked));
  EXPECT_THROW(runUntilComplete(lock.acquire()), std::system_error);
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("missing/folder"))));
  EXPECT_TRUE(runUntilComplete(lock.acquire()));
  EXPECT_EQ(asked, 2);
}

// Run by the test below as a process of its own: takes the lock at KORVEL_LOCK_CHILD_PATH and
// expects the answer KORVEL_LOCK_CHILD_EXPECT ("held" or "refused").
TEST(SingleInstanceLockChild, TakesTheLockAsAnotherProcess) {
  if (!qEnvironmentVariableIsSet("KORVEL_LOCK_CHILD_PATH")) GTEST_SKIP() << "run by OtherProcesses";
  const QString path = qEnvironmentVariable("KORVEL_LOCK_CHILD_PATH");
  SingleInstanceLock lock([path]() -> QCoro::Task<QString> { co_return path; });
  EXPECT_EQ(runUntilComplete(lock.acquire()), qEnvironmentVariable("KORVEL_LOCK_CHILD_EXPECT") == "held");
}

TEST_F(SingleInstanceLockTest, OtherProcessesAreRefusedWhileItIsHeld) {
  auto child = [this](const char* expect) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVEL_LOCK_CHILD_PATH", lockPath());
    environment.insert("KORVEL_LOCK_CHILD_EXPECT", QString::fromLatin1(expect));
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SingleInstanceLockChild.*")});
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitCode();
  };
  auto first = std::make_unique<SingleInstanceLock>(provider(lockPath()));
  ASSERT_TRUE(runUntilComplete(first->acquire()));
  EXPECT_EQ(child("refused"), 0);
  EXPECT_TRUE(first->isHeld());
  first.reset();
  EXPECT_EQ(child("held"), 0) << "the lock file stays, the lock goes with its holder";
}

}  // namespace
}  // namespace korvel::startup
