#include "outside/panel/panel_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <exception>

#include "outside/panel/content.h"
#include "outside/panel/icons.h"
#include "outside/panel/language.h"
#include "outside/panel/update_mirrors.h"
#include "platform/base/log.h"
#include "platform/base/redact.h"

namespace korvel::outside::panel {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
  }
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 206: return "Partial Content";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

void write(QTcpSocket* socket, const Answer& answer) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
  head += "Content-Type: " + answer.contentType + "\r\n";
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
  socket->write(head + (answer.cut ? answer.body.left(answer.body.size() / 2) : answer.body));
  socket->disconnectFromHost();
}

void log(const QString& line) { platformLog(LogSeverity::info, line.toStdString()); }

// The account and guest routes, then the shop's, the money routes, the published content's and the mirrors'.
const std::vector<Route>& allRoutes() {
  static const std::vector<Route> routes = [] {
    std::vector<Route> rows = panelRoutes();
    rows.insert(rows.end(), shopRoutes().begin(), shopRoutes().end());
    rows.insert(rows.end(), moneyRoutes().begin(), moneyRoutes().end());
    rows.insert(rows.end(), contentRoutes().begin(), contentRoutes().end());
    rows.insert(rows.end(), mirrorRoutes().begin(), mirrorRoutes().end());
    rows.insert(rows.end(), iconRoutes().begin(), iconRoutes().end());
    rows.insert(rows.end(), updateMirrorRoutes().begin(), updateMirrorRoutes().end());
    return rows;
  }();
  return routes;
}

}  // namespace

void writeAnswer(QTcpSocket* socket, const Answer& answer) { write(socket, answer); }

QString RecordedRequest::route() const {
  const qsizetype query = target.indexOf('?');
  return QString::fromLatin1(method) + QLatin1Char(' ') + QString::fromUtf8(query < 0 ? target : target.left(query));
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

PanelServer::PanelServer(PanelOptions options)
    : _options(std::move(options)),
      _envelope(_options.shape),
      _state{_accounts, _shop, _money, _envelope, _options.guest, {}, [this](const QString& line) { writeLog(line); },
             _options.mirrors, _notices} {}

void PanelServer::writeLog(const QString& line) {
  if (_options.recordRequests) _log.push_back(line);
  log(line);
}

bool PanelServer::start(quint16 port) {
  _port = listen(QHostAddress::LocalHost, port);
  _state.baseUrl = url();
  return _port != 0;
}

QUrl PanelServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(path));
}

void PanelServer::addFaults(const QString& route, const std::vector<Fault>& faults) {
  std::deque<Fault>& queue = _faults[route];
  queue.insert(queue.end(), faults.begin(), faults.end());
}

std::size_t PanelServer::pendingFaults(const QString& route) const {
  const auto found = _faults.find(route);
  return found == _faults.end() ? 0 : found->second.size();
}

bool PanelServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  RecordedRequest record;
  record.method = methodName(request.method());
  const QUrl url = request.url();
  record.target = url.path(QUrl::FullyEncoded).toUtf8();
  if (url.hasQuery()) record.target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
  for (const auto& [name, value] : request.headers()) record.headers.emplace_back(name, value);
  record.body = request.body();
  record.fromLoopback = socket->peerAddress().isLoopback();
  if (_options.recordRequests) _requests.push_back(record);

  const QString route = record.route();
  if (route == QLatin1String("POST /_control/faults")) return controlFaults(record, socket);
  Answer answer;
  QString faulted;
  // A subscription's route carries the account's token, which a script written beforehand
  // cannot know: the route as the log masks it stands for every token.
  auto script = _faults.find(route);
  if (script == _faults.end() || script->second.empty())
    script = _faults.find(QString::fromUtf8(maskedSubscriptionTarget(record.route().toUtf8())));
  if (script != _faults.end() && !script->second.empty()) {
    const Fault fault = script->second.front();
    script->second.pop_front();
    faulted = QStringLiteral(" (scripted)");
    if (fault.kind == Fault::Kind::delay) {
      answer = _routeAnswer(record);
      answer.delay = fault.delay;
    } else if (fault.kind == Fault::Kind::dropped) {
      // The route does its part (a write takes effect); only its answer is lost.
      answer = _routeAnswer(record);
      answer.dropped = true;
    } else if (fault.kind == Fault::Kind::cut) {
      answer = _routeAnswer(record);
      answer.cut = true;
    } else {
      answer = faultAnswer(fault, route, _envelope);
    }
  } else {
    answer = _routeAnswer(record);
  }
  // Only the method, the path and a masked query: never a body, a header or a token.
  writeLog(QStringLiteral("[panel] %1 %2 -> %3%4")
          .arg(QString::fromLatin1(record.method),
               QString::fromStdString(redactedUrl(maskedSubscriptionTarget(record.target).toStdString())),
               answer.never     ? QStringLiteral("no answer")
               : answer.dropped ? QStringLiteral("connection dropped")
               : answer.cut     ? QStringLiteral("%1 cut half-way").arg(answer.status)
                                : QString::number(answer.status),
               faulted));

  if (answer.never) return true;
  if (answer.dropped) {
    socket->disconnectFromHost();
    return true;
  }
  if (answer.delay.count() > 0) {
    // The socket as context: a client that left takes the answer with it.
    QTimer::singleShot(answer.delay, Qt::PreciseTimer, socket, [socket, answer] { write(socket, answer); });
  } else {
    write(socket, answer);
  }
  return true;
}

bool PanelServer::controlFaults(const RecordedRequest& record, QTcpSocket* socket) {
  Answer answer;
  if (!record.fromLoopback) {
    answer = jsonAnswer(403, QJsonObject{{"message", "Control is for this machine only"}});
  } else {
    try {
      const std::map<QString, std::vector<Fault>> script = parseFaultScript(record.body);
      for (const auto& [route, faults] : script) addFaults(route, faults);
      answer = jsonAnswer(200, QJsonObject{{"routes", static_cast<int>(script.size())}});
    } catch (const std::exception& e) {
      answer = jsonAnswer(422, QJsonObject{{"message", QString::fromUtf8(e.what())}});
    }
  }
  writeLog(QStringLiteral("[panel] POST /_control/faults -> %1").arg(answer.status));
  write(socket, answer);
  return true;
}

void PanelServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  write(socket, jsonAnswer(404, QJsonObject{{"message", "Not Found"}}));
}

Answer PanelServer::_routeAnswer(const RecordedRequest& record) {
  const qsizetype query = record.target.indexOf('?');
  const QString path = QString::fromUtf8(query < 0 ? record.target : record.target.left(query));
  if (auto encrypted = _encrypted.answerFor(path, _accounts, _shop)) return *encrypted;
  bool pathKnown = false;
  for (const Route& route : allRoutes()) {
    if (route.path != path) continue;
    pathKnown = true;
    if (route.method != record.method) continue;
    PanelRequest request{record.method, path, QJsonDocument::fromJson(record.body).object(),
                         QUrlQuery(QString::fromUtf8(query < 0 ? QByteArray() : record.target.mid(query + 1)))};
    request.headers = record.headers;
    request.fromLoopback = record.fromLoopback;
    if (route.needsSession) {
      const QByteArray authorization = record.header("Authorization").value_or(QByteArray());
      if (authorization.size() > 7 && authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0) {
        request.account = _accounts.byToken(QString::fromLatin1(authorization.mid(7)));
      }
      if (!request.account) return notLoggedIn(_envelope);
    }
    try {
      // Refused in the language the client asks for; every other answer is the same in all.
      return inLanguage(route.answer(request, _state), requestedLanguage(record.headers));
    } catch (const std::exception& e) {
      writeLog(QStringLiteral("[panel] %1 %2 failed: %3").arg(QString::fromLatin1(record.method), path, e.what()));
      return jsonAnswer(500, QJsonObject{{"message", "Server Error"}});
    }
  }
  if (pathKnown) {
    return jsonAnswer(405, QJsonObject{{"message", QStringLiteral("The %1 method is not supported for this route.")
                                                       .arg(QString::fromLatin1(record.method))}});
  }
  return jsonAnswer(404, QJsonObject{{"message", "Not Found"}});
}

}  // namespace korvel::outside::panel
