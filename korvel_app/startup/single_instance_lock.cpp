#include "korvel_app/startup/single_instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "korvel_app/common/path.h"
#include "platform/async/completer.h"

namespace korvel::startup {

struct SingleInstanceLock::State {
  PathProvider lockPath;
  int heldFd = -1;
  std::optional<async::Completer<bool>> pending;

  ~State() {
    if (heldFd >= 0) ::close(heldFd);
  }
};

namespace {

// Refusals of a lock that another process holds: "would block" (EAGAIN, which is also
// EWOULDBLOCK; 35 on macOS, 11 on Linux) and "access denied".
bool heldElsewhere(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// The open descriptor holding the lock, or none when another process holds it.
std::optional<int> lockFile(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "Cannot open the lock file " + path.toStdString());
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return fd;
  const int error = errno;
  ::close(fd);
  if (heldElsewhere(error)) return std::nullopt;
  throw std::system_error(error, std::generic_category(), "Cannot lock " + path.toStdString());
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(PathProvider lockPath) : _state(std::make_shared<State>()) {
  _state->lockPath = std::move(lockPath);
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::isHeld() const { return _state->heldFd >= 0; }

QCoro::Task<bool> SingleInstanceLock::acquire() {
  std::shared_ptr<State> state = _state;
  if (state->heldFd >= 0) co_return true;
  if (state->pending) {
    auto waiting = state->pending->future();
    const bool held = co_await std::move(waiting);
    co_return held;
  }
  auto trying = _attempt(state);
  const bool held = co_await std::move(trying);
  co_return held;
}

QCoro::Task<bool> SingleInstanceLock::_attempt(std::shared_ptr<State> state) {
  async::Completer<bool> pending;
  state->pending = pending;
  try {
    auto asking = state->lockPath();
    const QString path = co_await std::move(asking);
    std::optional<int> fd = lockFile(path);
    if (fd) state->heldFd = *fd;
    state->pending.reset();
    pending.complete(fd.has_value());
    co_return fd.has_value();
  } catch (...) {
    state->pending.reset();
    pending.completeError(std::current_exception());
    throw;
  }
}

SingleInstanceLock& singleInstanceLock() {
  static SingleInstanceLock lock([]() -> QCoro::Task<QString> {
    const Result<QString>& dataDir = common::appPath().dataDirPath();
    if (!dataDir) throw std::runtime_error("No data directory for the lock file: " + dataDir.error().toString());
    if (!QDir().mkpath(*dataDir)) throw std::runtime_error("Cannot create the data directory " + dataDir->toStdString());
    co_return QDir(*dataDir).filePath(QString::fromLatin1(kLockFileName));
  });
  return lock;
}

void terminateProcess() {
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace korvel::startup
