#pragma once

// The faults the stand-in panel can answer with instead of a route's own answer: what a broken
// endpoint, a CDN, a proxy in the way or a refusing panel would send. A route's faults are
// consumed in order, one per request; when none is left the route answers for itself.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <map>
#include <vector>

#include "outside/panel/answer.h"

namespace korvel::outside::panel {

struct Fault {
  enum class Kind {
    htmlPage,         // 200 with an HTML page
    redirect,         // 301 or 302 with Location
    status,           // 405 or a 5xx with the body such a server sends
    cdnBlock,         // 403 with the CDN's JSON page of error 1034
    unauthenticated,  // 401 or 403, "Unauthenticated"
    rejected,         // 400 with a message
    invalid,          // 422 with `errors`
    rateLimited,      // 429 with a count of minutes in its message
    plainText,        // 200 with text that is not JSON
    notFound,         // 404 as text, or as JSON
    json,             // any status with any JSON body: the odd shapes of answers
    delay,            // the route's own answer, late
    never,            // no answer at all
    dropped,          // the route does its part, then the connection is closed without an answer
    cut,              // the route's own answer, its length all of it, closed after half its body
  };

  Kind kind = Kind::htmlPage;
  int status = 200;
  // The Location of a redirect, the message of a refusal, the text of plainText, the body of json.
  QString text;
  QJsonObject errors;
  int minutes = 0;
  bool asJson = false;
  std::chrono::milliseconds delay{0};

  static Fault htmlPage();
  static Fault redirect(int status, QString location);
  static Fault serverStatus(int status);
  static Fault cdnBlock();
  static Fault unauthenticated(int status);
  static Fault rejected(QString message);
  static Fault invalid(QJsonObject errors);
  // Without a message, the route's own: the password one on login, the registration one on
  // register, "Too Many Attempts." elsewhere. ":minute" in the message stands for the count.
  static Fault rateLimited(int minutes, QString message = {});
  static Fault plainText(QString text = QStringLiteral("OK"));
  static Fault notFound(bool asJson);
  static Fault json(int status, QByteArray body);
  static Fault delayed(std::chrono::milliseconds delay);
  static Fault never();
  // A write takes effect, and its answer is lost with the connection.
  static Fault dropped();
  // A download broken off: the answer's head and the first half of its body.
  static Fault cutHalfWay();
};

// What the fault sends for a request of `route` ("POST /api/v1/passport/auth/login"). Not for
// delay, dropped and cut, which run the route itself.
Answer faultAnswer(const Fault& fault, const QString& route, const Envelope& envelope);

// Fault scripts as a file gives them: a JSON object from route to a list of entries such as
// {"fault": "status", "status": 502}; see the README. Throws std::runtime_error naming the route
// and entry of the first mistake.
std::map<QString, std::vector<Fault>> parseFaultScript(const QByteArray& json);

}  // namespace korvel::outside::panel
