#pragma once

// The stand-in core's running session: its live connections and the traffic counted over
// them, and the methods that read or end them ("connection.*", "traffic.*"), together with
// the small control methods that change nothing here ("dns.clearCache", "network.changed",
// "listener.start", "listener.stop") and "core.crash". This core carries no traffic of its
// own: only the busy test mode opens connections.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <utility>

#include "outside/core/config_methods.h"

namespace korvel::outside {

class SessionState {
 public:
  SessionState();

  // A new connection, given as the "request" event announced it; its counters start at the
  // ones it carries.
  void open(const QJsonObject& connection);
  // The counters of a live connection as its "requestTraffic" reports them (they only grow);
  // what they grew by is counted as traffic.
  void count(const QString& id, qint64 upload, qint64 download);
  bool isOpen(const QString& id) const;
  // Whether there was such a connection.
  bool close(const QString& id);
  void closeAll();

  // {"connections": [...]} with each connection's counters as last reported.
  QJsonObject snapshot() const;
  qsizetype connectionCount() const { return _connections.size(); }
  // Bytes of the last second, and since the start or the last reset, as {"up", "down"};
  // `onlyProxy` leaves out what went DIRECT.
  QJsonObject currentTraffic(bool onlyProxy);
  QJsonObject totalTraffic(bool onlyProxy) const;
  void resetTraffic();

 private:
  struct Connection {
    QJsonObject info;
    bool direct = false;
  };
  struct Sample {
    qint64 at;  // ms on _clock
    qint64 up;
    qint64 down;
    bool direct;
  };
  struct Totals {
    qint64 up = 0;
    qint64 down = 0;
  };

  Connection* find(const QString& id);
  void dropOldSamples();

  QList<Connection> _connections;  // in the order they opened
  QElapsedTimer _clock;
  std::deque<Sample> _recent;  // the last second's traffic
  Totals _all;
  Totals _proxied;
};

struct SessionContext {
  SessionState* state;
  std::function<void(const QString& level, const QString& text)> log;
  // Writes out what was answered so far; "core.crash" answers before it goes.
  std::function<void()> flush;
};

// The answer to `method` (any of the above but "core.crash"), or nothing when it is not one
// of them.
std::optional<MethodAnswer> answerSessionMethod(const QString& method, const QJsonObject& args,
                                                const SessionContext& context);

// Ends the process at once with SIGABRT, as a crash, without leaving a core file.
[[noreturn]] void crashOnRequest();

// Answers `method` through `reply` and says whether the method was one of these.
template <class Reply>
bool handleSessionMethods(const QString& method, const QJsonObject& args, const SessionContext& context,
                          const Reply& reply) {
  if (method == QLatin1String("core.crash")) {
    context.log(QStringLiteral("error"), QStringLiteral("crashing as asked"));
    reply({});
    context.flush();
    crashOnRequest();
  }
  std::optional<MethodAnswer> answer = answerSessionMethod(method, args, context);
  if (!answer) return false;
  reply({std::move(answer->result), std::move(answer->errorCode), std::move(answer->errorMessage)});
  return true;
}

}  // namespace korvel::outside
