#include "outside/tarn/ipc_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tarn {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

// Makes an event descriptor readable (a no-op when it already is, as far as a poll can tell).
void notify(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(fd, &one, sizeof(one));
}

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + errnoText(error));
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void checkPrivateDirectory(const std::string& directory) {
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0) fail("cannot use the socket directory " + directory, errno);
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("the socket directory " + directory + " is not a directory");
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    throw std::runtime_error("the socket directory " + directory + " is not private to this user");
  }
}

class FdGuard {
 public:
  explicit FdGuard(int fd) : _fd(fd) {}
  ~FdGuard() {
    if (_fd >= 0) ::close(_fd);
  }
  int release() { return std::exchange(_fd, -1); }
  int get() const { return _fd; }

 private:
  int _fd;
};

}  // namespace

IpcServer* IpcServer::bind(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    throw std::runtime_error("the socket path is empty or longer than " + std::to_string(sizeof(address.sun_path) - 1) +
                             " bytes");
  }
  if (path.find('\0') != std::string::npos) throw std::runtime_error("the socket path holds a NUL byte");
  checkPrivateDirectory(parentOf(path));

  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    // A socket left behind by an earlier run; anything else is not ours to delete.
    if (!S_ISSOCK(existing.st_mode)) throw std::runtime_error("something that is not a socket is in the way at " + path);
    if (::unlink(path.c_str()) != 0) fail("cannot remove the stale socket " + path, errno);
  } else if (errno != ENOENT) {
    fail("cannot inspect " + path, errno);
  }

  FdGuard listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listenFd.get() < 0) fail("cannot create a socket", errno);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(listenFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    fail("cannot bind " + path, errno);
  }
  struct stat bound {};
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &bound) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    fail("cannot restrict " + path, error);
  }
  if (::listen(listenFd.get(), 8) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    fail("cannot listen on " + path, error);
  }
  FdGuard wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wakeFd.get() < 0) {
    const int error = errno;
    ::unlink(path.c_str());
    fail("cannot create an event descriptor", error);
  }
  auto* server = new IpcServer(path, listenFd.release(), wakeFd.release(), bound.st_dev, bound.st_ino);
  server->_thread = std::thread([server] { server->run(); });
  return server;
}

IpcServer::IpcServer(std::string path, int listenFd, int wakeFd, dev_t device, ino_t inode)
    : _path(std::move(path)), _listenFd(listenFd), _wakeFd(wakeFd), _device(device), _inode(inode) {}

IpcServer::~IpcServer() {
  stop();
  ::close(_wakeFd);
}

void IpcServer::retain() { _references.fetch_add(1, std::memory_order_relaxed); }

void IpcServer::release() {
  if (_references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  stop();
  unhold();
}

void IpcServer::unhold() {
  if (_holds.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

IpcListener* IpcServer::listen() {
  FdGuard notifyFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (notifyFd.get() < 0) fail("cannot create an event descriptor", errno);
  FdGuard epollFd(::epoll_create1(EPOLL_CLOEXEC));
  if (epollFd.get() < 0) fail("cannot create an epoll descriptor", errno);
  epoll_event watched{};
  watched.events = EPOLLIN;
  watched.data.fd = notifyFd.get();
  if (::epoll_ctl(epollFd.get(), EPOLL_CTL_ADD, notifyFd.get(), &watched) != 0) {
    fail("cannot watch an event descriptor", errno);
  }
  _holds.fetch_add(1, std::memory_order_relaxed);
  auto* listener = new IpcListener(this, notifyFd.release(), epollFd.release());
  std::lock_guard lock(_mutex);
  if (_peer) watchPeerLocked(*listener, _peer->fd, true);
  if (_kept.count > 0) {
    listener->_queued = std::move(_kept.bytes);
    listener->_count = std::exchange(_kept.count, 0);
    _kept.bytes.clear();
  }
  listener->_ended = _ended;
  if (listener->_count > 0 || listener->_ended) listener->notifyLocked();
  _listeners.push_back(listener);
  // The I/O thread stops reading the peer once someone else does.
  wake();
  return listener;
}

void IpcServer::forget(IpcListener& listener) {
  std::lock_guard lock(_mutex);
  std::erase(_listeners, &listener);
  wake();
}

std::vector<std::uint8_t> IpcServer::take(IpcListener& listener) {
  std::lock_guard lock(_mutex);
  // What this take reads itself needs no wake-up of its reader.
  const bool notified = std::exchange(listener._notified, true);
  if (_peer && !_stopping) readPeerLocked(IpcListener::kTakeBytes);
  Writer answer(tarn_api::ResultCode::value, 6 + listener._queued.size());
  answer.putU32(std::exchange(listener._count, 0));
  answer.putRaw(listener._queued.data(), listener._queued.size());
  answer.putBool(listener._ended);
  // Capacity a burst left large is not kept for the life of the listener.
  if (listener._queued.capacity() > kKeptInputBytes) {
    std::vector<std::uint8_t>().swap(listener._queued);
  } else {
    listener._queued.clear();
  }
  if (notified) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto read = ::read(listener._notifyFd, &count, sizeof(count));
  }
  listener._notified = false;
  return answer.take();
}

void IpcServer::watchPeerLocked(IpcListener& listener, int fd, bool watch) {
  epoll_event watched{};
  watched.events = EPOLLIN;
  watched.data.fd = fd;
  if (::epoll_ctl(listener._epollFd, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &watched) != 0) {
    log(LogLevel::error, std::string("cannot ") + (watch ? "watch" : "stop watching") + " the peer's socket: " +
                             errnoText(errno));
  }
}

void IpcServer::send(std::span<const std::uint8_t> data) {
  if (data.size() > kMaxFrameBytes) {
    throw std::runtime_error("a message of " + std::to_string(data.size()) + " bytes is over the frame limit of " +
                             std::to_string(kMaxFrameBytes) + " bytes");
  }
  std::uint8_t header[4];
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::lock_guard lock(_mutex);
  if (_stopping || !_peer) throw std::runtime_error("no peer is connected");
  // The peer's fd stays open while _peer holds it under the lock (a drop closes it after).
  std::size_t written = 0;
  if (_peer->output.empty()) {
    // Written here, not handed to the I/O thread: an answer then costs no thread switch.
    iovec parts[2] = {{header, sizeof(header)}, {const_cast<std::uint8_t*>(data.data()), data.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t n;
    do {
      n = ::sendmsg(_peer->fd, &message, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // A failure is left to the I/O thread, which meets it again and drops the peer with it.
    if (n > 0) written = static_cast<std::size_t>(n);
    if (written == sizeof(header) + data.size()) return;
  }
  std::vector<std::uint8_t> frame(sizeof(header) + data.size());
  std::memcpy(frame.data(), header, sizeof(header));
  if (!data.empty()) std::memcpy(frame.data() + sizeof(header), data.data(), data.size());
  _peer->output.push_back(std::move(frame));
  if (_peer->output.size() == 1) _peer->outputOffset = written;
  wake();
}

void IpcServer::expectPeer(pid_t pid) {
  std::lock_guard lock(_mutex);
  _expectedPid = pid;
  _expectedChanged = true;
  wake();
}

void IpcServer::stop() {
  std::call_once(_stopOnce, [this] {
    _stopping = true;
    wake();
    if (_thread.joinable()) {
      if (_thread.get_id() == std::this_thread::get_id()) {
        _thread.detach();
      } else {
        _thread.join();
      }
    }
  });
}

void IpcServer::wake() { notify(_wakeFd); }

void IpcServer::emitLocked(EventKind kind, std::optional<std::uint32_t> connectionId, const std::uint8_t* data,
                           std::size_t size, const std::optional<std::string>& message) {
  // Kind, connection id, the bytes and the message, as IpcEvent is encoded; written once and
  // copied to the other listeners, if there are any.
  const auto append = [&](std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + 10 + (connectionId ? 4 : 0) + size + (message ? 4 + message->size() : 0));
    std::uint8_t* p = out.data() + at;
    const auto put = [&p](const void* bytes, std::size_t n) {
      if (n > 0) std::memcpy(p, bytes, n);
      p += n;
    };
    const auto kindIndex = static_cast<std::int32_t>(kind);
    const auto length = static_cast<std::uint32_t>(size);
    const std::uint8_t present = 1, absent = 0;
    put(&kindIndex, 4);
    put(connectionId ? &present : &absent, 1);
    if (connectionId) put(&*connectionId, 4);
    put(&length, 4);
    put(data, size);
    put(message ? &present : &absent, 1);
    if (message) {
      const auto textLength = static_cast<std::uint32_t>(message->size());
      put(&textLength, 4);
      put(message->data(), message->size());
    }
    return at;
  };
  if (_listeners.empty()) {
    append(_kept.bytes);
    ++_kept.count;
    return;
  }
  IpcListener& first = *_listeners.front();
  const std::size_t at = append(first._queued);
  for (IpcListener* listener : _listeners) {
    if (listener != &first) {
      listener->_queued.insert(listener->_queued.end(), first._queued.begin() + static_cast<std::ptrdiff_t>(at),
                               first._queued.end());
    }
    ++listener->_count;
    listener->notifyLocked();
  }
}

void IpcServer::run() {
  std::optional<std::string> failure;
  while (!_stopping) {
    pollfd fds[3] = {{_wakeFd, POLLIN, 0}, {_listenFd, POLLIN, 0}, {-1, 0, 0}};
    {
      std::lock_guard lock(_mutex);
      // With every waiting place taken, further connections stay queued until a process is named.
      if (!_expectedPid && _waiting.size() >= kMaxWaitingPeers) fds[1].events = 0;
      // The listeners read the peer; this thread only while there are none, and writes what
      // send() could not.
      if (_peer && (_listeners.empty() || !_peer->output.empty())) {
        fds[2].fd = _peer->fd;
        fds[2].events = static_cast<short>((_listeners.empty() ? POLLIN : 0) | (_peer->output.empty() ? 0 : POLLOUT));
      }
    }
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      failure = "poll failed: " + errnoText(errno);
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] auto read = ::read(_wakeFd, &count, sizeof(count));
    }
    if (_stopping) break;

    std::optional<pid_t> settle;
    {
      std::lock_guard lock(_mutex);
      const bool checkExpected = std::exchange(_expectedChanged, false);
      if (checkExpected && _peer && _expectedPid && _peer->pid != *_expectedPid) {
        log(LogLevel::warning, "dropped the connection of pid " + std::to_string(_peer->pid) +
                                   ": it is not the expected peer " + std::to_string(*_expectedPid));
        dropPeerLocked("the peer is not the expected process", true);
      }
      if (checkExpected) settle = _expectedPid;
      // The same connection as polled (a listener may have dropped it meanwhile, and only this
      // thread admits a new one).
      if (_peer && fds[2].fd == _peer->fd) {
        bool alive = true;
        if (_listeners.empty() && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) alive = readPeerLocked(SIZE_MAX);
        if (alive && !_peer->output.empty()) writePeerLocked();
      } else if (_peer && !_peer->output.empty()) {
        // Output queued by send() since the poll set was built.
        writePeerLocked();
      }
    }
    if (settle) settleWaiting(*settle);
    if (fds[1].revents & POLLIN) {
      acceptPeer();
    } else if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      failure = "the listening socket failed";
      break;
    }
  }
  if (failure) {
    log(LogLevel::error, "socket server at " + _path + " failed: " + *failure);
    std::lock_guard lock(_mutex);
    emitLocked(EventKind::failed, std::nullopt, nullptr, 0, failure);
  }
  cleanUp();
}

void IpcServer::acceptPeer() {
  while (true) {
    std::optional<pid_t> expected;
    {
      std::lock_guard lock(_mutex);
      expected = _expectedPid;
    }
    if (!expected && _waiting.size() >= kMaxWaitingPeers) return;
    const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED || errno == EPROTO) return;
      log(LogLevel::error, "cannot accept a connection on " + _path + ": " + errnoText(errno));
      return;
    }
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    std::string refusal;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
      refusal = "its credentials cannot be read (" + errnoText(errno) + ")";
    } else {
      refusal = refusalOf(credentials.pid, credentials.uid, expected);
    }
    if (!refusal.empty()) {
      refuse(fd, credentials.pid, credentials.uid, refusal);
      continue;
    }
    if (expected) {
      admit(fd, credentials.pid);
    } else {
      // Nobody is named yet: whether this is the core is known once its process is.
      _waiting.push_back({fd, credentials.pid, credentials.uid});
    }
  }
}

std::string IpcServer::refusalOf(pid_t pid, uid_t uid, std::optional<pid_t> expected) const {
  if (expected && pid != *expected) return "it is not the expected process " + std::to_string(*expected);
  // Root only as the named process: a setuid core. Before one is named it may yet be that.
  if (uid != ::geteuid() && uid != 0) return "it runs as another user";
  return {};
}

void IpcServer::admit(int fd, pid_t pid) {
  std::lock_guard lock(_mutex);
  if (_peer) {
    // Only the named process gets here: its new connection replaces its dead one, after what
    // the old one sent.
    if (readPeerLocked(SIZE_MAX)) dropPeerLocked(std::nullopt, false);
  }
  Peer peer;
  peer.fd = fd;
  peer.pid = pid;
  peer.connectionId = _nextConnectionId++;
  _peer = std::move(peer);
  for (IpcListener* listener : _listeners) watchPeerLocked(*listener, fd, true);
  emitLocked(EventKind::connected, _peer->connectionId, nullptr, 0, std::nullopt);
}

void IpcServer::settleWaiting(pid_t expected) {
  for (const Waiting& waiting : std::exchange(_waiting, {})) {
    const std::string refusal = refusalOf(waiting.pid, waiting.uid, expected);
    if (refusal.empty()) {
      admit(waiting.fd, waiting.pid);
      continue;
    }
    refuse(waiting.fd, waiting.pid, waiting.uid, refusal);
  }
}

void IpcServer::refuse(int fd, pid_t pid, uid_t uid, const std::string& reason) {
  log(LogLevel::warning,
      "refused a connection from pid " + std::to_string(pid) + " (uid " + std::to_string(uid) + "): " + reason);
  ::close(fd);
}

bool IpcServer::readPeerLocked(std::size_t limit) {
  std::uint8_t chunk[65536];
  std::size_t total = 0;
  while (total < limit) {
    const ssize_t n = ::read(_peer->fd, chunk, sizeof(chunk));
    if (n > 0) {
      if (!takeFramesLocked(chunk, static_cast<std::size_t>(n))) return false;
      total += static_cast<std::size_t>(n);
      // A short read took all there was: the descriptor tells when more comes, without a read
      // that only says EAGAIN.
      if (static_cast<std::size_t>(n) < sizeof(chunk)) return true;
      continue;
    }
    if (n == 0) {
      if (_peer->input.empty()) {
        dropPeerLocked(std::nullopt, true);
      } else {
        dropPeerLocked("the connection ended in the middle of a frame", true);
      }
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    dropPeerLocked(errnoText(errno), true);
    return false;
  }
  return true;
}

bool IpcServer::takeFramesLocked(const std::uint8_t* data, std::size_t size) {
  auto& input = _peer->input;
  // Whole frames are emitted straight from the chunk; only a partial one is kept.
  if (!input.empty()) {
    input.insert(input.end(), data, data + size);
    data = input.data();
    size = input.size();
  }
  std::size_t offset = 0;
  while (size - offset >= 4) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::uint32_t(data[offset + i]) << (8 * i);
    if (length > kMaxFrameBytes) {
      const std::string reason = "a frame of " + std::to_string(length) + " bytes is over the limit of " +
                                 std::to_string(kMaxFrameBytes) + " bytes";
      log(LogLevel::error, "closed the connection of pid " + std::to_string(_peer->pid) + ": " + reason);
      dropPeerLocked(reason, true);
      return false;
    }
    if (size - offset - 4 < length) break;
    emitLocked(EventKind::message, _peer->connectionId, data + offset + 4, length, std::nullopt);
    offset += 4 + length;
  }
  if (input.empty()) {
    input.assign(data + offset, data + size);
  } else {
    input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(offset));
    // A large frame that was put together here is not kept for the life of the connection.
    if (input.empty() && input.capacity() > kKeptInputBytes) std::vector<std::uint8_t>().swap(input);
  }
  return true;
}

bool IpcServer::writePeerLocked() {
  while (!_peer->output.empty()) {
    auto& frame = _peer->output.front();
    const ssize_t n = ::send(_peer->fd, frame.data() + _peer->outputOffset, frame.size() - _peer->outputOffset,
                             MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      const int error = errno;
      // What the peer sent before its connection broke still counts.
      if (readPeerLocked(SIZE_MAX)) dropPeerLocked(errnoText(error), true);
      return false;
    }
    _peer->outputOffset += static_cast<std::size_t>(n);
    if (_peer->outputOffset == frame.size()) {
      _peer->output.pop_front();
      _peer->outputOffset = 0;
    }
  }
  return true;
}

void IpcServer::dropPeerLocked(std::optional<std::string> reason, bool announce) {
  std::optional<Peer> peer = std::exchange(_peer, std::nullopt);
  if (!peer) return;
  for (IpcListener* listener : _listeners) watchPeerLocked(*listener, peer->fd, false);
  ::close(peer->fd);
  // The I/O thread may be polling the descriptor just closed.
  wake();
  if (announce) emitLocked(EventKind::disconnected, peer->connectionId, nullptr, 0, reason);
}

void IpcServer::cleanUp() {
  for (const Waiting& waiting : std::exchange(_waiting, {})) ::close(waiting.fd);
  ::close(_listenFd);
  // Only the socket this server made: a later server may already have bound the same path.
  struct stat info {};
  if (::lstat(_path.c_str(), &info) == 0 && info.st_dev == _device && info.st_ino == _inode) ::unlink(_path.c_str());
  std::lock_guard lock(_mutex);
  dropPeerLocked(std::nullopt, false);
  _ended = true;
  for (IpcListener* listener : _listeners) {
    listener->_ended = true;
    listener->notifyLocked();
  }
}

// ---- IpcListener ----

IpcListener::IpcListener(IpcServer* server, int notifyFd, int epollFd)
    : _server(server), _notifyFd(notifyFd), _epollFd(epollFd) {}

IpcListener::~IpcListener() {
  ::close(_epollFd);
  ::close(_notifyFd);
}

void IpcListener::notifyLocked() {
  // Readable until the next take, however many events come meanwhile.
  if (!std::exchange(_notified, true)) notify(_notifyFd);
}

void IpcListener::retain() { _references.fetch_add(1, std::memory_order_relaxed); }

void IpcListener::release() {
  if (_references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  IpcServer* server = _server;
  server->forget(*this);
  delete this;
  server->unhold();
}

std::vector<std::uint8_t> IpcListener::take() { return _server->take(*this); }

}  // namespace tarn
