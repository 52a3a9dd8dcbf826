#pragma once

// A plain socket server on loopback, on its own thread, so that the event loop a bench measures
// is the client's alone: it answers each connection with one response from memory, chosen by
// the request line, then closes it.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace korvel::bench {

class LoopbackServer {
 public:
  // The body of the response to a request line ("GET /path HTTP/1.1"); it must outlive the
  // server, which sends it as it is.
  using Responder = std::function<const std::string&(const std::string& requestLine)>;

  explicit LoopbackServer(Responder respond) : _respond(std::move(respond)) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(_fd, 8);
    socklen_t length = sizeof address;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    _stopping = true;
    ::shutdown(_fd, SHUT_RDWR);
    ::close(_fd);
    _thread.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  quint16 port() const { return _port; }

 private:
  void serve() {
    while (!_stopping) {
      const int client = ::accept(_fd, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string& body = _respond(request.substr(0, request.find("\r\n")));
      sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
      sendAll(client, body);
      ::close(client);
    }
  }
  static void sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  Responder _respond;
  int _fd = -1;
  quint16 _port = 0;
  std::thread _thread;
  std::atomic<bool> _stopping = false;
};

}  // namespace korvel::bench
