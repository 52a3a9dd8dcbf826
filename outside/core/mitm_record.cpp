#include "outside/core/mitm_record.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <cmath>
#include <stdexcept>

namespace korvel::outside {

namespace {

constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

std::invalid_argument badRecord(const QString& why) {
  return std::invalid_argument("mitm recording: " + why.toStdString());
}

// A JSON number that is a whole number.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (std::trunc(number) != number || std::abs(number) > 9.0e15) return std::nullopt;
  return static_cast<qint64>(number);
}

MitmRecord::Answer invalid(const QString& message) { return {QJsonValue::Null, QStringLiteral("invalid_arguments"), message}; }

}  // namespace

MitmRecord MitmRecord::fromEnvironment() {
  const QString path = qEnvironmentVariable("KORVEL_CORE_MITM_RECORD");
  if (path.isEmpty()) throw badRecord("KORVEL_CORE_MITM_RECORD names no file");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw badRecord("cannot read " + path + ": " + file.errorString());
  if (file.size() > kMaxRecordBytes) throw badRecord(path + " is larger than 64 MiB");
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw badRecord(path + " is not a JSON object: " + error.errorString());
  return fromJson(document.object());
}

MitmRecord MitmRecord::fromJson(const QJsonObject& document) {
  MitmRecord record;
  const QJsonObject connections = document.value(QLatin1String("connections")).toObject();
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    const QJsonObject recorded = it.value().toObject();
    Connection connection;
    for (const char* key : {"capturing", "since", "closed"})
      if (recorded.contains(QLatin1String(key))) connection.header.insert(QLatin1String(key), recorded.value(QLatin1String(key)));
    for (const QJsonValue& value : recorded.value(QLatin1String("exchanges")).toArray()) {
      QJsonObject object = value.toObject();
      const std::optional<qint64> id = wholeNumber(object.value(QLatin1String("id")));
      if (!id) throw badRecord("an exchange of " + it.key() + " has no whole-number id");
      if (record._exchanges.contains(*id)) throw badRecord("exchange " + QString::number(*id) + " is recorded twice");
      Exchange exchange;
      exchange.requestBody = object.take(QLatin1String("request-body"));
      exchange.responseBody = object.take(QLatin1String("response-body"));
      exchange.pendingAnswers = object.take(QLatin1String("pending-answers")).toInt(0);
      object.remove(QLatin1String("pending"));
      object.insert(QLatin1String("connection"), it.key());
      exchange.record = object;
      record._exchanges.emplace(*id, std::move(exchange));
      connection.exchanges.push_back(*id);
    }
    record._connections.emplace(it.key(), std::move(connection));
  }
  return record;
}

std::optional<MitmRecord::Answer> MitmRecord::handle(const QString& method, const QJsonObject& arguments) {
  if (method == QLatin1String("mitm.exchanges")) return exchanges(arguments);
  if (method == QLatin1String("mitm.exchange")) return exchange(arguments);
  if (method == QLatin1String("mitm.body")) return body(arguments);
  return std::nullopt;
}

QJsonObject MitmRecord::withPending(const Exchange& exchange) const {
  QJsonObject object = exchange.record;
  object.insert(QLatin1String("pending"), exchange.pendingAnswers > 0);
  return object;
}

MitmRecord::Answer MitmRecord::exchanges(const QJsonObject& arguments) {
  const QJsonValue id = arguments.value(QLatin1String("id"));
  if (!id.isString()) return invalid(QStringLiteral("id must be a connection id"));
  const auto found = _connections.find(id.toString());
  // A connection that was never recorded has ended without exchanges.
  if (found == _connections.end())
    return {QJsonObject{{"capturing", false}, {"exchanges", QJsonArray{}}, {"closed", true}}, {}, {}};
  QJsonObject list = found->second.header;
  QJsonArray lines;
  for (const qint64 exchangeId : found->second.exchanges) {
    Exchange& exchange = _exchanges.at(exchangeId);
    const QJsonObject full = withPending(exchange);
    QJsonObject line;
    for (const char* key : {"id", "start", "pending", "duration", "method", "url", "status", "request-size",
                            "response-size", "error"})
      if (full.contains(QLatin1String(key))) line.insert(QLatin1String(key), full.value(QLatin1String(key)));
    lines.append(line);
    if (exchange.pendingAnswers > 0) --exchange.pendingAnswers;
  }
  list.insert(QLatin1String("exchanges"), lines);
  return {list, {}, {}};
}

MitmRecord::Answer MitmRecord::exchange(const QJsonObject& arguments) const {
  const std::optional<qint64> id = wholeNumber(arguments.value(QLatin1String("id")));
  if (!id) return invalid(QStringLiteral("id must be an exchange id"));
  const auto found = _exchanges.find(*id);
  if (found == _exchanges.end()) return {QJsonValue::Null, {}, {}};
  return {withPending(found->second), {}, {}};
}

MitmRecord::Answer MitmRecord::body(const QJsonObject& arguments) const {
  const std::optional<qint64> id = wholeNumber(arguments.value(QLatin1String("id")));
  const QJsonValue response = arguments.value(QLatin1String("response"));
  if (!id || !response.isBool()) return invalid(QStringLiteral("id must be an exchange id and response a boolean"));
  const auto found = _exchanges.find(*id);
  if (found == _exchanges.end()) return {QJsonValue::Null, {}, {}};
  const QJsonValue& body = response.toBool() ? found->second.responseBody : found->second.requestBody;
  return {body.isObject() ? body : QJsonValue(QJsonValue::Null), {}, {}};
}

}  // namespace korvel::outside
