#pragma once

// Small servers on loopback for the HTTP tests: a forward proxy that answers itself, a server
// that answers late or never, and a TLS server with a self-signed certificate.

#include <QByteArray>
#include <QList>
#include <QSslServer>
#include <QTcpServer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::testing {

// Reads one request head per connection and answers it with `body` ("via proxy"). With
// credentials set, a request without the matching Proxy-Authorization gets 407 first.
class FakeProxy {
 public:
  FakeProxy();
  quint16 port() const { return _server.serverPort(); }
  void requireCredentials(QByteArray user, QByteArray password);
  // The request lines it answered, such as "GET http://localhost:1234/x HTTP/1.1".
  const std::vector<std::string>& requests() const { return _requests; }
  int refused() const { return _refused; }

 private:
  QTcpServer _server;
  std::optional<QByteArray> _expectedAuthorization;
  std::vector<std::string> _requests;
  int _refused = 0;
};

// Accepts connections and answers each request only after `delay` (never without one).
class LateServer {
 public:
  explicit LateServer(std::optional<std::chrono::milliseconds> delay = std::nullopt);
  quint16 port() const { return _server.serverPort(); }
  int answered() const { return _answered; }

 private:
  QTcpServer _server;
  std::optional<std::chrono::milliseconds> _delay;
  int _answered = 0;
};

// HTTPS with a self-signed certificate for 127.0.0.1; answers "secret" to any request.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer();
  quint16 port() const { return _server.serverPort(); }

 private:
  QSslServer _server;
};

}  // namespace korvel::testing
