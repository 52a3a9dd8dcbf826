#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/testsupport/event_loop.h"

namespace korvel::tarn::testing {

// Another process of this user that connects to a socket server, as something racing the core
// to its socket would: it makes `connections` connections at once and, when asked for its
// verdict, reports how many of them the server closed. The child runs only calls that are
// safe after fork() in a threaded process; whatever the test does, it is killed at the end.
class ImpostorPeer {
 public:
  explicit ImpostorPeer(const std::string& path, int connections = 1) : _connections(connections) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
    int ready[2];
    int go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    if (::pipe2(go, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    _pid = ::fork();
    if (_pid < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (_pid == 0) {
      // The parent's ends: the child sees the end of `go` only when no writer is left.
      ::close(ready[0]);
      ::close(go[1]);
      runChild(address, connections, ready[1], go[0]);
    }
    ::close(ready[1]);
    ::close(go[0]);
    _ready = ready[0];
    _go = go[1];
  }
  ~ImpostorPeer() {
    closeFd(_ready);
    closeFd(_go);
    if (!_exitCode) {
      ::kill(_pid, SIGKILL);
      int status = 0;
      while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ImpostorPeer(const ImpostorPeer&) = delete;
  ImpostorPeer& operator=(const ImpostorPeer&) = delete;

  pid_t pid() const { return _pid; }

  // True once every connection is made (the server may not have taken them in yet). Blocks
  // without turning the event loop, so that it may run inside a coroutine: connecting needs
  // nothing of this thread.
  bool waitConnected(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    pollfd poller{_ready, POLLIN, 0};
    int n;
    do {
      n = ::poll(&poller, 1, static_cast<int>(limit.count()));
    } while (n < 0 && errno == EINTR);
    char byte = 0;
    return n > 0 && ::read(_ready, &byte, 1) == 1;
  }

  // How many of its connections the server closed; nothing when the child could not connect
  // or some connection was still open at the limit.
  std::optional<int> refused(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    closeFd(_go);
    int status = 0;
    const bool ended = korvel::testing::processEventsUntil(
        [&] {
          if (!_exitCode && ::waitpid(_pid, &status, WNOHANG) == _pid) _exitCode = status;
          return _exitCode.has_value();
        },
        limit);
    if (!ended || !WIFEXITED(*_exitCode) || WEXITSTATUS(*_exitCode) > _connections) return std::nullopt;
    return WEXITSTATUS(*_exitCode);
  }

 private:
  static constexpr int kMaxConnections = 64;

  [[noreturn]] static void runChild(const sockaddr_un& address, int connections, int ready, int go) {
    int fds[kMaxConnections];
    if (connections > kMaxConnections) ::_exit(255);
    for (int i = 0; i < connections; ++i) {
      fds[i] = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fds[i] < 0 || ::connect(fds[i], reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::_exit(254);
      }
    }
    const char byte = 'c';
    if (::write(ready, &byte, 1) != 1) ::_exit(253);
    char ignored;
    while (::read(go, &ignored, 1) < 0 && errno == EINTR) {
    }
    // The verdict: a read that ends (the server closed it) is a refused connection; one the
    // server kept blocks until the parent's limit passes.
    int closed = 0;
    for (int i = 0; i < connections; ++i) {
      char b;
      ssize_t n;
      do {
        n = ::read(fds[i], &b, 1);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) ++closed;
    }
    ::_exit(closed);
  }
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int _connections;
  pid_t _pid = -1;
  int _ready = -1;
  int _go = -1;
  std::optional<int> _exitCode;
};

}  // namespace korvel::tarn::testing
