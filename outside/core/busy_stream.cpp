#include "outside/core/busy_stream.h"

#include "outside/core/session_methods.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace korvel::outside {

namespace {

constexpr int kTickMs = 10;
// After a stall the stream catches up with at most this much; it never bursts beyond it.
constexpr qint64 kMaxBacklogMs = 100;

QString hostOf(qint64 n) { return QStringLiteral("host%1.example.com").arg(n % 500); }

// Documentation addresses (RFC 5737), never reached.
QString addressOf(qint64 n) { return QStringLiteral("203.0.113.%1").arg(n % 254 + 1); }

}  // namespace

BusyStream::BusyStream(int perSecond, int openConnections, QList<BusyKind> kinds, SessionState& session, Send send,
                       QObject* parent)
    : QObject(parent),
      _perSecond(perSecond),
      _openConnections(openConnections),
      _kinds(kinds.isEmpty() ? QList<BusyKind>{BusyKind::request, BusyKind::requestTraffic, BusyKind::dns, BusyKind::log}
                             : std::move(kinds)),
      _session(session),
      _send(std::move(send)),
      _timer(new QTimer(this)) {
  connect(_timer, &QTimer::timeout, this, &BusyStream::tick);
  _timer->start(kTickMs);
}

int BusyStream::rateFromEnvironment() {
  const QString text = qEnvironmentVariable("KORVEL_CORE_BUSY_RATE").trimmed();
  if (text.isEmpty()) return kDefaultRate;
  bool ok = false;
  const int rate = text.toInt(&ok);
  if (!ok || rate < 1 || rate > kMaxRate) {
    throw std::invalid_argument("KORVEL_CORE_BUSY_RATE must be a number of events a second from 1 to " +
                                std::to_string(kMaxRate) + ": " + text.toStdString());
  }
  return rate;
}

int BusyStream::openFromEnvironment() {
  const QString text = qEnvironmentVariable("KORVEL_CORE_BUSY_OPEN").trimmed();
  if (text.isEmpty()) return int(kLiveConnections);
  bool ok = false;
  const int open = text.toInt(&ok);
  if (!ok || open < kLiveConnections || open > kMaxOpen) {
    throw std::invalid_argument("KORVEL_CORE_BUSY_OPEN must be a number of connections from " +
                                std::to_string(kLiveConnections) + " to " + std::to_string(kMaxOpen) + ": " +
                                text.toStdString());
  }
  return open;
}

QList<BusyKind> BusyStream::kindsFromEnvironment() {
  static const std::pair<QLatin1String, BusyKind> kNames[] = {{QLatin1String("request"), BusyKind::request},
                                                              {QLatin1String("requestTraffic"), BusyKind::requestTraffic},
                                                              {QLatin1String("dns"), BusyKind::dns},
                                                              {QLatin1String("log"), BusyKind::log}};
  QList<BusyKind> kinds;
  const QString text = qEnvironmentVariable("KORVEL_CORE_BUSY_KINDS").trimmed();
  if (text.isEmpty()) return kinds;
  for (const QString& word : text.split(QLatin1Char(','))) {
    const auto named = std::find_if(std::begin(kNames), std::end(kNames),
                                    [&](const auto& entry) { return word.trimmed() == entry.first; });
    if (named == std::end(kNames)) {
      throw std::invalid_argument("KORVEL_CORE_BUSY_KINDS names request, requestTraffic, dns or log: " +
                                  text.toStdString());
    }
    kinds.append(named->second);
  }
  return kinds;
}

void BusyStream::tick() {
  // Counted from the first tick, when the loop runs, so that start-up is no backlog.
  if (!_clock.isValid()) _clock.start();
  qint64 due = _clock.elapsed() * _perSecond / 1000 - _sentSinceStart;
  if (due > _perSecond * kMaxBacklogMs / 1000) {
    // Count afresh rather than flood the application after a stall.
    _clock.restart();
    _sentSinceStart = 0;
    due = 0;
  }
  for (qint64 i = 0; i < due; ++i) sendOne();
  _sentSinceStart += due;
}

void BusyStream::sendOne() {
  const qint64 n = _sent++;
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  switch (_kinds[static_cast<qsizetype>(n % _kinds.size())]) {
    case BusyKind::request: {
      const qint64 c = ++_connections;
      const QString id = QStringLiteral("busy-%1").arg(c);
      _live.append(c);
      if (_live.size() > kLiveConnections) _live.removeFirst();
      _open.append(c);
      if (_open.size() > _openConnections) _session.close(QStringLiteral("busy-%1").arg(_open.takeFirst()));
      const bool udp = c % 5 == 0;
      const QJsonObject connection{{"id", id},
                                   {"upload", 0},
                                   {"download", 0},
                                   {"start", now},
                                   {"metadata", QJsonObject{{"network", udp ? "udp" : "tcp"},
                                                            {"type", "Mixed"},
                                                            {"sourceIP", "127.0.0.1"},
                                                            {"sourcePort", QString::number(40000 + c % 20000)},
                                                            {"destinationIP", addressOf(c)},
                                                            {"destinationPort", udp ? "443" : "80"},
                                                            {"host", hostOf(c)},
                                                            {"process", "busy"}}},
                                   {"chains", QJsonArray{c % 3 == 0 ? "DIRECT" : "Proxy"}},
                                   {"rule", c % 3 == 0 ? "Match" : "DomainSuffix"},
                                   {"rulePayload", c % 3 == 0 ? "" : "example.com"}};
      _session.open(connection);
      _send(QStringLiteral("request"), connection);
      break;
    }
    case BusyKind::requestTraffic: {
      // Counters only grow, as a real connection's do: by the connections opened since.
      // Connections closed through the session carry nothing more.
      _live.removeIf([this](qint64 c) { return !_session.isOpen(QStringLiteral("busy-%1").arg(c)); });
      QJsonArray traffic;
      for (const qint64 c : _live) {
        const QString id = QStringLiteral("busy-%1").arg(c);
        const qint64 grown = _connections - c + 1;
        _session.count(id, grown * 512, grown * 4096);
        traffic.append(QJsonObject{{"id", id}, {"upload", grown * 512}, {"download", grown * 4096}});
      }
      _send(QStringLiteral("requestTraffic"), traffic);
      break;
    }
    case BusyKind::dns:
      _send(QStringLiteral("dns"), QJsonObject{{"domain", hostOf(n)},
                                               {"type", n % 8 == 2 ? "AAAA" : "A"},
                                               {"initiator", n % 3 == 0 ? "rule" : "app"},
                                               {"upstream", "udp://192.0.2.53:53"},
                                               {"cached", n % 6 == 2},
                                               {"answers", QJsonArray{addressOf(n)}},
                                               {"rcode", "NOERROR"},
                                               {"delay", n % 50},
                                               {"time", now}});
      break;
    case BusyKind::log:
      _send(QStringLiteral("log"),
            QJsonObject{{"LogLevel", n % 40 == 3 ? "warning" : "info"},
                        {"Payload", "[TCP] 127.0.0.1 --> " + hostOf(n) + ":443 match busy stream"}});
  }
}

}  // namespace korvel::outside

// Compiled here rather than in the target's moc unit, which would parse these headers again.
#include "moc_busy_stream.cpp"
