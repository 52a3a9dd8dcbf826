#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testsupport/event_loop.h"

namespace korvel::tarn::testing {

// The far end of a socket server: a plain unix-socket client with the server's framing. The
// reads keep the event loop turning while they wait.
class PeerSocket {
 public:
  explicit PeerSocket(const std::string& path) {
    _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof(address.sun_path) - 1));
    if (_fd < 0 || ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      const std::string reason = std::strerror(errno);
      if (_fd >= 0) ::close(_fd);
      throw std::runtime_error("cannot connect to " + path + ": " + reason);
    }
  }
  ~PeerSocket() { close(); }
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;

  static std::vector<std::uint8_t> frame(std::string_view payload) {
    std::vector<std::uint8_t> out(4 + payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::memcpy(out.data() + 4, payload.data(), payload.size());
    return out;
  }

  void sendRaw(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
      }
      done += static_cast<std::size_t>(n);
    }
  }
  void sendFrame(std::string_view payload) { sendRaw(frame(payload)); }

  // The next frame's payload, or nothing when none came within `timeout` or the server
  // closed the connection.
  std::optional<std::string> readFrame(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::optional<std::string> result;
    korvel::testing::processEventsUntil(
        [&] {
          pump();
          if (_input.size() < 4) return _closed;
          std::uint32_t length = 0;
          for (int i = 0; i < 4; ++i) length |= std::uint32_t(_input[i]) << (8 * i);
          if (_input.size() < 4 + length) return _closed;
          result = std::string(_input.begin() + 4, _input.begin() + 4 + length);
          _input.erase(_input.begin(), _input.begin() + 4 + length);
          return true;
        },
        timeout);
    return result;
  }

  // True when the server closed the connection within `timeout`.
  bool waitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return korvel::testing::processEventsUntil(
        [&] {
          pump();
          return _closed;
        },
        timeout);
  }

  // The same without turning the event loop, so that nothing is read on its side meanwhile.
  bool waitForCloseOffTheLoop(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!_closed && std::chrono::steady_clock::now() < deadline) pump();
    return _closed;
  }

  void close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }

 private:
  void pump() {
    if (_fd < 0 || _closed) return;
    pollfd poller{_fd, POLLIN, 0};
    while (::poll(&poller, 1, 5) > 0) {
      std::uint8_t chunk[65536];
      const ssize_t n = ::recv(_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        _closed = true;
        return;
      }
      _input.insert(_input.end(), chunk, chunk + n);
    }
  }

  int _fd = -1;
  bool _closed = false;
  std::vector<std::uint8_t> _input;
};

}  // namespace korvel::tarn::testing
