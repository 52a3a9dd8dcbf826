#pragma once

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QList>
#include <functional>

class QTimer;

namespace korvel::outside {

class SessionState;

// The kinds of event of the busy stream, named on the wire as their types.
enum class BusyKind : int { request, requestTraffic, dns, log };

// The "busy" test mode: a steady stream of made-up events, a quarter each of new connections
// ("request"), their traffic ("requestTraffic"), DNS queries ("dns") and log lines ("log"), at
// `perSecond` events a second in all, for benchmarks, screenshots and soak tests of the views.
// Nothing behind them is real: the addresses are documentation ones and no byte is carried.
// The connections and their traffic are also kept in `session`, so that the connection and
// traffic methods report them; a connection ends when `openConnections` newer ones are open,
// or when it is closed there. Only the kLiveConnections newest carry traffic. `kinds` narrows
// the stream to those kinds, in turn, at the same rate.
class BusyStream : public QObject {
  Q_OBJECT

 public:
  using Send = std::function<void(const QString& type, const QJsonValue& data)>;

  BusyStream(int perSecond, int openConnections, QList<BusyKind> kinds, SessionState& session, Send send,
             QObject* parent = nullptr);

  // The rate in KORVEL_CORE_BUSY_RATE (events a second, 1 to kMaxRate), kDefaultRate when it
  // is not set; std::invalid_argument for anything else.
  static int rateFromEnvironment();
  // How many connections stay open, in KORVEL_CORE_BUSY_OPEN (kLiveConnections to kMaxOpen),
  // kLiveConnections when it is not set; std::invalid_argument for anything else.
  static int openFromEnvironment();
  // The kinds in KORVEL_CORE_BUSY_KINDS, their types separated by commas ("request,log"), all
  // four when it is not set; std::invalid_argument for a name of no kind.
  static QList<BusyKind> kindsFromEnvironment();
  static constexpr int kDefaultRate = 200;
  static constexpr int kMaxRate = 100'000;
  static constexpr qsizetype kLiveConnections = 20;
  static constexpr int kMaxOpen = 100'000;

 private:
  void tick();
  void sendOne();

  int _perSecond;
  int _openConnections;
  QList<BusyKind> _kinds;
  SessionState& _session;
  Send _send;
  QTimer* _timer;
  QElapsedTimer _clock;
  qint64 _sent = 0;            // every event, for the mix
  qint64 _sentSinceStart = 0;  // since the clock started, for the rate
  qint64 _connections = 0;
  QList<qint64> _live;  // numbers of the newest connections, whose traffic grows
  QList<qint64> _open;  // numbers of the open connections, oldest first
};

}  // namespace korvel::outside
