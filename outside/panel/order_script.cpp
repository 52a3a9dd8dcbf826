#include "outside/panel/order_script.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "outside/panel/shop.h"

namespace korvel::outside::panel {

Answer withPagingKey(Answer answer, const QString& key) {
  if (key.isEmpty() || answer.status != 200) return answer;
  QJsonObject body = QJsonDocument::fromJson(answer.body).object();
  body.insert(key, 1);
  answer.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return answer;
}

Answer lostAnswer() {
  Answer answer;
  answer.status = 504;
  answer.contentType = "text/html";
  answer.body = "<html><head><title>504 Gateway Time-out</title></head><body>504 Gateway Time-out</body></html>";
  return answer;
}

void Shop::setPlanPrice(int planId, const QString& key, const QJsonValue& cents) {
  for (qsizetype i = 0; i < _plans.size(); ++i) {
    QJsonObject plan = _plans.at(i).toObject();
    if (plan.value("id").toInt() != planId) continue;
    plan.insert(key, cents);
    _plans.replace(i, plan);
  }
}

}  // namespace korvel::outside::panel
