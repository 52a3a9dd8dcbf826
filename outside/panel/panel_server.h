#pragma once

// The stand-in panel server: the panel's REST routes over Qt HttpServer on 127.0.0.1 only,
// with accounts in memory, a fault script per route, and a record of every request it got.
// For tests in the same process, and the KorvelPanel program.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "outside/panel/accounts.h"
#include "outside/panel/answer.h"
#include "outside/panel/content.h"
#include "outside/panel/encrypted_subscription.h"
#include "outside/panel/faults.h"
#include "outside/panel/mirrors.h"
#include "outside/panel/money.h"
#include "outside/panel/routes.h"
#include "outside/panel/shop.h"

class QTcpSocket;

namespace korvel::outside::panel {

// One request as it came, secrets and all: it stays in memory, for tests.
struct RecordedRequest {
  QByteArray method;
  // The path and the query.
  QByteArray target;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The peer is on this machine.
  bool fromLoopback = false;

  // "GET /api/v1/user/info": the method and the path without the query.
  QString route() const;
  // A header's value by case-insensitive name.
  std::optional<QByteArray> header(const QByteArray& name) const;
};

struct PanelOptions {
  EnvelopeShape shape = EnvelopeShape::status;
  GuestSettings guest;
  MirrorSettings mirrors;
  // Off in the program, which has no one to show the record to: it would only keep passwords.
  bool recordRequests = true;
};

class PanelServer : public QAbstractHttpServer {
 public:
  explicit PanelServer(PanelOptions options = {});

  // Listens on 127.0.0.1 only; 0 takes a free port. False when the port cannot be had.
  bool start(quint16 port = 0);
  quint16 port() const { return _port; }
  QUrl url(const QString& path = {}) const;

  // Appends to the route's script ("POST /api/v1/passport/auth/login"); each request of the
  // route takes the first fault left. The subscription's route is named with its token masked
  // ("GET /api/v1/client/subscribe/encrypted/***"): that script serves every token after the
  // token's own. `POST /_control/faults` appends a script over HTTP.
  void addFaults(const QString& route, const std::vector<Fault>& faults);
  std::size_t pendingFaults(const QString& route) const;

  const std::vector<RecordedRequest>& requests() const { return _requests; }
  // The lines of the panel's own log, as written to the process log, while requests are recorded.
  const std::vector<QString>& logLines() const { return _log; }
  Accounts& accounts() { return _accounts; }
  Shop& shop() { return _shop; }
  // What the guest routes answer, the version feed among them; changes apply to the next request.
  GuestSettings& guestSettings() { return _options.guest; }
  Money& money() { return _money; }
  EncryptedSubscriptions& encryptedSubscriptions() { return _encrypted; }
  Notices& notices() { return _notices; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  Answer _routeAnswer(const RecordedRequest& request);
  // `POST /_control/faults`: the body's fault script appended, for a peer on this machine.
  bool controlFaults(const RecordedRequest& record, QTcpSocket* socket);
  void writeLog(const QString& line);

  PanelOptions _options;
  Envelope _envelope;
  Accounts _accounts;
  Shop _shop;
  Money _money;
  EncryptedSubscriptions _encrypted;
  Notices _notices;
  PanelState _state;
  quint16 _port = 0;
  std::map<QString, std::deque<Fault>> _faults;
  std::vector<RecordedRequest> _requests;
  std::vector<QString> _log;
};

// Writes the answer on the socket, the connection closed after it.
void writeAnswer(QTcpSocket* socket, const Answer& answer);

}  // namespace korvel::outside::panel
