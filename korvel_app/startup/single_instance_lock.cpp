#include "korvel_app/startup/single_instance_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QTimer>
#include <QLocalSocket>
#include <qcoro/qcorolocalsocket.h>
#include <QFile>

#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "platform/async/completer.h"
#include "platform/async/delay.h"

namespace korvel::startup {

struct SingleInstanceLock::State {
  PathProvider lockPath;
  // The lock file of the last attempt.
  QString path;
  int heldFd = -1;
  std::optional<async::Completer<bool>> pending;
  std::unique_ptr<QLocalServer> handOverServer;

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
    state->path = path;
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

namespace {

constexpr auto kHandOverLimit = std::chrono::milliseconds(1000);
constexpr auto kHandOverRetry = std::chrono::milliseconds(20);
const QByteArray kHandOverRequest = QByteArrayLiteral("activate\n");
// Followed by the link and a line break.
constexpr std::string_view kHandOverLinkPrefix = "link ";
constexpr qsizetype kMaxHandOverLine = qsizetype(kHandOverLinkPrefix.size()) + kMaxHandOverLink + 1;
// A peer that has not asked within the limit is dropped, and no more than this many wait at
// once: the socket is the user's own, yet a stuck or silent client must not pile up.
constexpr int kMaxWaitingPeers = 8;

QString handOverPath(const QString& lockPath) { return lockPath + QString::fromLatin1(kHandOverSuffix); }

// The socket is user-only already; the peer's credentials say so for certain.
bool peerIsThisUser(const QLocalSocket& peer) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  const auto fd = static_cast<int>(peer.socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         size == sizeof credentials && credentials.uid == ::geteuid();
}

}  // namespace

void SingleInstanceLock::listenForHandOver(std::function<void()> onRequest, std::function<void(QString link)> onLink) {
  State& state = *_state;
  if (state.heldFd < 0 || state.handOverServer) return;
  const QString path = handOverPath(state.path);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a holder that crashed; only the holder of the lock removes it.
  QLocalServer::removeServer(path);
  if (!server->listen(path)) {
    common::commonPrint().log("single instance hand-over unavailable: " + server->errorString().toStdString(),
                              common::LogLevel::warning);
    return;
  }
  QLocalServer* listening = server.get();
  QObject::connect(listening, &QLocalServer::newConnection, listening, [listening, onRequest, onLink] {
    while (QLocalSocket* peer = listening->nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      if (listening->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > kMaxWaitingPeers) {
        peer->abort();
        peer->deleteLater();
        continue;
      }
      if (!peerIsThisUser(*peer)) {
        common::commonPrint().log("single instance hand-over refused a peer of another user",
                                  common::LogLevel::warning);
        peer->abort();
        peer->deleteLater();
        continue;
      }
      QTimer::singleShot(kHandOverLimit, peer, [peer] {
        peer->abort();
        peer->deleteLater();
      });
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, onRequest, onLink] {
        if (!peer->canReadLine()) {
          if (peer->bytesAvailable() >= kMaxHandOverLine) peer->abort();
          return;
        }
        const QByteArray line = peer->readLine(kMaxHandOverLine + 1);
        peer->disconnectFromServer();
        if (line == kHandOverRequest) {
          if (onRequest) onRequest();
        } else if (line.startsWith(QByteArray::fromRawData(kHandOverLinkPrefix.data(),
                                                            qsizetype(kHandOverLinkPrefix.size()))) &&
                   line.endsWith('\n')) {
          const QByteArray link = line.mid(qsizetype(kHandOverLinkPrefix.size())).chopped(1);
          if (onLink) onLink(QString::fromUtf8(link));
        }
      });
    }
  });
  state.handOverServer = std::move(server);
}

void SingleInstanceLock::stopListening() {
  if (!_state->handOverServer) return;
  _state->handOverServer->close();
  _state->handOverServer.reset();
}

QCoro::Task<bool> SingleInstanceLock::handOver(std::optional<QString> link) {
  const QString path = _state->path;
  if (path.isEmpty()) co_return false;
  QByteArray request = kHandOverRequest;
  if (link) {
    const QByteArray bytes = link->toUtf8();
    // One line: a line break would end it early and give the rest another meaning.
    if (bytes.size() > kMaxHandOverLink || bytes.contains('\n') || bytes.contains('\r')) co_return false;
    request = QByteArray::fromRawData(kHandOverLinkPrefix.data(), qsizetype(kHandOverLinkPrefix.size())) + bytes + '\n';
  }
  QElapsedTimer waited;
  waited.start();
  QLocalSocket socket;
  // The holder listens only once its window is drawn: a start in between finds no socket, or
  // one left by a holder that crashed, and tries again until the holder takes it over.
  for (;;) {
    socket.connectToServer(handOverPath(path));
    if (socket.state() != QLocalSocket::UnconnectedState) break;
    if (waited.elapsed() >= kHandOverLimit.count()) co_return false;
    auto pausing = async::delay(kHandOverRetry);
    co_await std::move(pausing);
  }
  auto connecting = qCoro(socket).waitForConnected(static_cast<int>(kHandOverLimit.count()));
  const bool connected = co_await std::move(connecting);
  if (!connected) co_return false;
  socket.write(request);
  auto writing = qCoro(socket).waitForBytesWritten(kHandOverLimit);
  const std::optional<qint64> written = co_await std::move(writing);
  if (!written) co_return false;
  // Delivered once the holder has read it and closed its side.
  auto closing = qCoro(socket).waitForDisconnected(kHandOverLimit);
  const bool closed = co_await std::move(closing);
  co_return closed;
}

SingleInstanceLock& singleInstanceLock() {
  static SingleInstanceLock lock([]() -> QCoro::Task<QString> {
    const Result<QString>& dataDir = common::appPath().dataDirPath();
    if (!dataDir) throw std::runtime_error("No data directory for the lock file: " + dataDir.error().toString());
    // The first thing kept there: a folder that cannot be written stops the start here, named.
    common::prepareDataDirectory(*dataDir);
    co_return QDir(*dataDir).filePath(QString::fromLatin1(kLockFileName));
  });
  return lock;
}

void terminateProcess() {
  singleInstanceLock().stopListening();
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace korvel::startup
