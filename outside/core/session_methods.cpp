#include "outside/core/session_methods.h"

#include <sys/prctl.h>

#include <QJsonArray>
#include <algorithm>
#include <cstdlib>

namespace korvel::outside {

namespace {

constexpr qint64 kCurrentWindowMs = 1000;

QJsonObject trafficOf(qint64 up, qint64 down) { return QJsonObject{{"up", up}, {"down", down}}; }

bool onlyProxyOf(const QJsonObject& args) { return args.value(QLatin1String("only-proxy")).toBool(); }

}  // namespace

SessionState::SessionState() { _clock.start(); }

SessionState::Connection* SessionState::find(const QString& id) {
  const auto it = std::find_if(_connections.begin(), _connections.end(),
                               [&id](const Connection& c) { return c.info.value(QLatin1String("id")).toString() == id; });
  return it == _connections.end() ? nullptr : &*it;
}

void SessionState::open(const QJsonObject& connection) {
  const QJsonArray chains = connection.value(QLatin1String("chains")).toArray();
  _connections.append(Connection{connection, !chains.isEmpty() && chains.first().toString() == QLatin1String("DIRECT")});
}

void SessionState::count(const QString& id, qint64 upload, qint64 download) {
  Connection* connection = find(id);
  if (!connection) return;
  const qint64 up = std::max<qint64>(0, upload - connection->info.value(QLatin1String("upload")).toInteger());
  const qint64 down = std::max<qint64>(0, download - connection->info.value(QLatin1String("download")).toInteger());
  connection->info.insert(QLatin1String("upload"), upload);
  connection->info.insert(QLatin1String("download"), download);
  if (up == 0 && down == 0) return;
  _all.up += up;
  _all.down += down;
  if (!connection->direct) {
    _proxied.up += up;
    _proxied.down += down;
  }
  _recent.push_back({_clock.elapsed(), up, down, connection->direct});
  dropOldSamples();
}

bool SessionState::isOpen(const QString& id) const {
  return std::any_of(_connections.begin(), _connections.end(),
                     [&id](const Connection& c) { return c.info.value(QLatin1String("id")).toString() == id; });
}

bool SessionState::close(const QString& id) {
  return _connections.removeIf([&id](const Connection& c) { return c.info.value(QLatin1String("id")).toString() == id; }) > 0;
}

void SessionState::closeAll() { _connections.clear(); }

QJsonObject SessionState::snapshot() const {
  QJsonArray connections;
  for (const Connection& connection : _connections) connections.append(connection.info);
  return QJsonObject{{"connections", connections}};
}

void SessionState::dropOldSamples() {
  const qint64 since = _clock.elapsed() - kCurrentWindowMs;
  while (!_recent.empty() && _recent.front().at <= since) _recent.pop_front();
}

QJsonObject SessionState::currentTraffic(bool onlyProxy) {
  dropOldSamples();
  qint64 up = 0;
  qint64 down = 0;
  for (const Sample& sample : _recent) {
    if (onlyProxy && sample.direct) continue;
    up += sample.up;
    down += sample.down;
  }
  return trafficOf(up, down);
}

QJsonObject SessionState::totalTraffic(bool onlyProxy) const {
  const Totals& totals = onlyProxy ? _proxied : _all;
  return trafficOf(totals.up, totals.down);
}

void SessionState::resetTraffic() {
  _all = {};
  _proxied = {};
  _recent.clear();
}

std::optional<MethodAnswer> answerSessionMethod(const QString& method, const QJsonObject& args,
                                                const SessionContext& context) {
  SessionState& state = *context.state;
  if (method == QLatin1String("traffic.current")) return MethodAnswer{state.currentTraffic(onlyProxyOf(args)), {}, {}};
  if (method == QLatin1String("traffic.total")) return MethodAnswer{state.totalTraffic(onlyProxyOf(args)), {}, {}};
  if (method == QLatin1String("traffic.reset")) {
    state.resetTraffic();
    context.log(QStringLiteral("info"), QStringLiteral("traffic counters reset"));
    return MethodAnswer{};
  }
  if (method == QLatin1String("connection.list")) return MethodAnswer{state.snapshot(), {}, {}};
  if (method == QLatin1String("connection.count")) return MethodAnswer{state.connectionCount(), {}, {}};
  if (method == QLatin1String("connection.close")) {
    const QJsonValue id = args.value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty()) {
      return MethodAnswer{{}, QStringLiteral("invalid_arguments"), QStringLiteral("id must be a connection id")};
    }
    // A connection that already ended is closed too: closing is no failure then.
    if (state.close(id.toString())) context.log(QStringLiteral("info"), "connection " + id.toString() + " closed");
    return MethodAnswer{};
  }
  if (method == QLatin1String("connection.closeAll")) {
    const qsizetype count = state.connectionCount();
    state.closeAll();
    context.log(QStringLiteral("info"), QStringLiteral("%1 connections closed").arg(count));
    return MethodAnswer{};
  }
  if (method == QLatin1String("connection.reset")) {
    // The live connections are kept; this core holds no pooled ones to drop.
    context.log(QStringLiteral("info"), QStringLiteral("connections reset"));
    return MethodAnswer{};
  }
  if (method == QLatin1String("dns.clearCache")) {
    // Nothing is cached: this core resolves no names itself.
    context.log(QStringLiteral("info"), QStringLiteral("DNS cache cleared"));
    return MethodAnswer{};
  }
  if (method == QLatin1String("network.changed")) {
    context.log(QStringLiteral("info"), QStringLiteral("network changed"));
    return MethodAnswer{};
  }
  if (method == QLatin1String("listener.start") || method == QLatin1String("listener.stop")) {
    // No port is opened: this core carries no traffic.
    const bool starting = method == QLatin1String("listener.start");
    context.log(QStringLiteral("info"), starting ? QStringLiteral("listeners started") : QStringLiteral("listeners stopped"));
    return MethodAnswer{};
  }
  return std::nullopt;
}

void crashOnRequest() {
  // A crash, not an exit; but no core file is left behind for a crash that was asked for.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  std::abort();
}

}  // namespace korvel::outside
