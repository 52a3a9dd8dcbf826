#include "outside/panel/answer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvel::outside::panel {

Answer jsonAnswer(int status, const QJsonValue& body) {
  Answer answer;
  answer.status = status;
  if (body.isObject()) {
    answer.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
  } else if (body.isArray()) {
    answer.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
  } else {
    // A bare value: QJsonDocument writes only objects and arrays, so take it out of a list.
    const QByteArray list = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact);
    answer.body = list.mid(1, list.size() - 2);
  }
  return answer;
}

Answer Envelope::ok(const QJsonValue& data) const {
  QJsonObject body;
  switch (_shape) {
    case EnvelopeShape::status:
      body = {{"status", "success"}, {"message", "操作成功"}, {"data", data}};
      break;
    case EnvelopeShape::success:
      body = {{"success", true}, {"message", "操作成功"}, {"data", data}};
      break;
    case EnvelopeShape::page: {
      // One page holding everything.
      const int count = data.isArray() ? static_cast<int>(data.toArray().size()) : 1;
      body = {{"data", data}, {"total", count}, {"current_page", 1}, {"per_page", count}, {"last_page", 1}};
      break;
    }
  }
  return jsonAnswer(200, body);
}

QJsonObject Envelope::_failure(const QString& message) const {
  switch (_shape) {
    case EnvelopeShape::status:
      return {{"status", "fail"}, {"message", message}};
    case EnvelopeShape::success:
      return {{"success", false}, {"message", message}};
    case EnvelopeShape::page:
      break;
  }
  return {{"message", message}};
}

Answer Envelope::refused(int status, const QString& message) const { return jsonAnswer(status, _failure(message)); }

Answer Envelope::invalid(const QJsonObject& errors) const {
  QString first;
  if (!errors.isEmpty()) first = errors.begin()->toArray().first().toString();
  QJsonObject body = _failure(first);
  body.insert("errors", errors);
  return jsonAnswer(422, body);
}

}  // namespace korvel::outside::panel
