#pragma once

// Traffic inspection as a recording: this core intercepts nothing, so in the test mode
// "mitm-record" it answers "mitm.exchanges", "mitm.exchange" and "mitm.body" from the JSON
// file named by KORVEL_CORE_MITM_RECORD:
//   {"connections": {"<connection id>": {"capturing": true, "since": "<ISO time>",
//     "closed": true, "exchanges": [<exchange as "mitm.exchange" answers it, plus
//     "request-body"/"response-body" as "mitm.body" answers them and "pending-answers": n,
//     the number of list answers that still show it pending>]}}}
// Without the mode the three methods are not answered.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace korvel::outside {

class MitmRecord {
 public:
  struct Answer {
    QJsonValue result;
    std::optional<QString> errorCode;
    QString errorMessage;
  };

  // The recording of KORVEL_CORE_MITM_RECORD; std::invalid_argument when it is missing or
  // not a recording.
  static MitmRecord fromEnvironment();
  static MitmRecord fromJson(const QJsonObject& document);

  // The answer to one of the three methods; nothing for other methods.
  std::optional<Answer> handle(const QString& method, const QJsonObject& arguments);

 private:
  struct Exchange {
    QJsonObject record;  // as "mitm.exchange" answers it, "pending" aside
    QJsonValue requestBody;
    QJsonValue responseBody;
    int pendingAnswers = 0;
  };
  struct Connection {
    QJsonObject header;  // capturing, since, closed
    std::vector<qint64> exchanges;
  };

  Answer exchanges(const QJsonObject& arguments);
  Answer exchange(const QJsonObject& arguments) const;
  Answer body(const QJsonObject& arguments) const;
  QJsonObject withPending(const Exchange& exchange) const;

  std::map<QString, Connection> _connections;
  std::map<qint64, Exchange> _exchanges;
};

}  // namespace korvel::outside
