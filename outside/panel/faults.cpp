#include "outside/panel/faults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvel::outside::panel {

namespace {

void require(bool holds, const char* what) {
  if (!holds) throw std::invalid_argument(what);
}

Fault make(Fault::Kind kind, int status) {
  Fault fault;
  fault.kind = kind;
  fault.status = status;
  return fault;
}

Answer textAnswer(int status, QByteArray contentType, QByteArray body) {
  Answer answer;
  answer.status = status;
  answer.contentType = std::move(contentType);
  answer.body = std::move(body);
  return answer;
}

QByteArray gatewayPage(int status) {
  const QByteArray title = QByteArray::number(status) + (status == 502   ? " Bad Gateway"
                                                         : status == 503 ? " Service Temporarily Unavailable"
                                                         : status == 504 ? " Gateway Time-out"
                                                                         : " Server Error");
  return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
         "</h1></center>\r\n</body>\r\n</html>\r\n";
}

QString rateLimitMessage(const Fault& fault, const QString& route) {
  QString message = fault.text;
  if (message.isEmpty()) {
    if (route == QLatin1String("POST /api/v1/passport/auth/login")) {
      message = QStringLiteral("There are too many password errors, please try again after :minute minutes.");
    } else if (route == QLatin1String("POST /api/v1/passport/auth/register")) {
      message = QStringLiteral("Register frequently, please try again after :minute minute");
    } else {
      message = QStringLiteral("Too Many Attempts.");
    }
  }
  return message.replace(QLatin1String(":minute"), QString::number(fault.minutes));
}

}  // namespace

Fault Fault::htmlPage() { return make(Kind::htmlPage, 200); }

Fault Fault::redirect(int status, QString location) {
  require(status >= 300 && status <= 399, "a redirect has a 3xx status");
  // It becomes a header line.
  require(!location.contains(QLatin1Char('\r')) && !location.contains(QLatin1Char('\n')),
          "a redirect's location is one line");
  Fault fault = make(Kind::redirect, status);
  fault.text = std::move(location);
  return fault;
}

Fault Fault::serverStatus(int status) {
  require(status == 405 || (status >= 500 && status <= 599), "a server status is 405 or 5xx");
  return make(Kind::status, status);
}

Fault Fault::cdnBlock() { return make(Kind::cdnBlock, 403); }

Fault Fault::unauthenticated(int status) {
  require(status == 401 || status == 403, "an unauthenticated answer is 401 or 403");
  return make(Kind::unauthenticated, status);
}

Fault Fault::rejected(QString message) {
  Fault fault = make(Kind::rejected, 400);
  fault.text = std::move(message);
  return fault;
}

Fault Fault::invalid(QJsonObject errors) {
  require(!errors.isEmpty(), "a validation answer names at least one field");
  Fault fault = make(Kind::invalid, 422);
  fault.errors = std::move(errors);
  return fault;
}

Fault Fault::rateLimited(int minutes, QString message) {
  require(minutes >= 0, "the minutes of a rate limit are not negative");
  Fault fault = make(Kind::rateLimited, 429);
  fault.minutes = minutes;
  fault.text = std::move(message);
  return fault;
}

Fault Fault::plainText(QString text) {
  Fault fault = make(Kind::plainText, 200);
  fault.text = std::move(text);
  return fault;
}

Fault Fault::notFound(bool asJson) {
  Fault fault = make(Kind::notFound, 404);
  fault.asJson = asJson;
  return fault;
}

Fault Fault::json(int status, QByteArray body) {
  require(status >= 100 && status <= 599, "a status is 100 to 599");
  Fault fault = make(Kind::json, status);
  fault.text = QString::fromUtf8(body);
  return fault;
}

Fault Fault::delayed(std::chrono::milliseconds delay) {
  require(delay.count() >= 0, "a delay is not negative");
  Fault fault = make(Kind::delay, 200);
  fault.delay = delay;
  return fault;
}

Fault Fault::never() { return make(Kind::never, 0); }

Fault Fault::dropped() { return make(Kind::dropped, 0); }

Fault Fault::cutHalfWay() { return make(Kind::cut, 200); }

Answer faultAnswer(const Fault& fault, const QString& route, const Envelope& envelope) {
  switch (fault.kind) {
    case Fault::Kind::htmlPage:
      return textAnswer(200, "text/html; charset=UTF-8",
                        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Welcome</title></head>\n"
                        "<body><p>This domain is parked.</p></body>\n</html>\n");
    case Fault::Kind::redirect: {
      Answer answer = textAnswer(fault.status, "text/html; charset=UTF-8", "<html><body>Moved</body></html>");
      answer.headers.emplace_back("Location", fault.text.toUtf8());
      return answer;
    }
    case Fault::Kind::status:
      if (fault.status == 405 || fault.status == 500) {
        return jsonAnswer(fault.status,
                          QJsonObject{{"message", fault.status == 405 ? "Method Not Allowed" : "Server Error"}});
      }
      return textAnswer(fault.status, "text/html", gatewayPage(fault.status));
    case Fault::Kind::cdnBlock:
      return jsonAnswer(403, QJsonObject{{"cloudflare_error", true},
                                         {"error_code", 1034},
                                         {"error_name", "edge_ip_restricted"},
                                         {"title", "Edge IP Restricted"},
                                         {"type", "https://developers.edge-cdn.example/support/errors/1034/"}});
    case Fault::Kind::unauthenticated:
      return envelope.refused(fault.status, QStringLiteral("Unauthenticated"));
    case Fault::Kind::rejected:
      return envelope.refused(400, fault.text);
    case Fault::Kind::invalid:
      return envelope.invalid(fault.errors);
    case Fault::Kind::rateLimited: {
      Answer answer = envelope.refused(429, rateLimitMessage(fault, route));
      answer.headers.emplace_back("Retry-After", QByteArray::number(fault.minutes * 60));
      return answer;
    }
    case Fault::Kind::plainText:
      return textAnswer(200, "text/plain; charset=UTF-8", fault.text.toUtf8());
    case Fault::Kind::notFound:
      if (fault.asJson) return envelope.refused(404, QStringLiteral("Not Found"));
      return textAnswer(404, "text/plain; charset=UTF-8", "404 page not found");
    case Fault::Kind::json:
      return textAnswer(fault.status, "application/json", fault.text.toUtf8());
    case Fault::Kind::never: {
      Answer answer;
      answer.never = true;
      return answer;
    }
    case Fault::Kind::delay:
    case Fault::Kind::dropped:
    case Fault::Kind::cut:
      break;
  }
  throw std::logic_error("a delay, a dropped or a cut connection is the route's own answer");
}

namespace {

int intField(const QJsonObject& entry, const char* key) {
  const QJsonValue value = entry.value(QLatin1String(key));
  if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger())) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be a whole number");
  }
  return static_cast<int>(value.toInteger());
}

QString textField(const QJsonObject& entry, const char* key) {
  const QJsonValue value = entry.value(QLatin1String(key));
  if (!value.isString()) throw std::invalid_argument(std::string("\"") + key + "\" must be text");
  return value.toString();
}

Fault faultFromEntry(const QJsonObject& entry) {
  const QString name = textField(entry, "fault");
  if (name == QLatin1String("html")) return Fault::htmlPage();
  if (name == QLatin1String("redirect")) {
    return Fault::redirect(intField(entry, "status"), textField(entry, "location"));
  }
  if (name == QLatin1String("status")) return Fault::serverStatus(intField(entry, "status"));
  if (name == QLatin1String("cdn-block")) return Fault::cdnBlock();
  if (name == QLatin1String("unauthenticated")) return Fault::unauthenticated(intField(entry, "status"));
  if (name == QLatin1String("rejected")) return Fault::rejected(textField(entry, "message"));
  if (name == QLatin1String("invalid")) {
    if (!entry.value("errors").isObject()) throw std::invalid_argument("\"errors\" must be an object");
    return Fault::invalid(entry.value("errors").toObject());
  }
  if (name == QLatin1String("rate-limited")) {
    return Fault::rateLimited(intField(entry, "minutes"),
                              entry.contains("message") ? textField(entry, "message") : QString());
  }
  if (name == QLatin1String("text")) {
    return entry.contains("body") ? Fault::plainText(textField(entry, "body")) : Fault::plainText();
  }
  if (name == QLatin1String("not-found")) return Fault::notFound(entry.value("json").toBool());
  if (name == QLatin1String("json")) {
    if (entry.contains("raw")) return Fault::json(intField(entry, "status"), textField(entry, "raw").toUtf8());
    if (!entry.contains("body")) throw std::invalid_argument("a json fault has a \"body\" or a \"raw\" text");
    return Fault::json(intField(entry, "status"), jsonAnswer(200, entry.value("body")).body);
  }
  if (name == QLatin1String("delay")) return Fault::delayed(std::chrono::milliseconds(intField(entry, "ms")));
  if (name == QLatin1String("never")) return Fault::never();
  if (name == QLatin1String("drop")) return Fault::dropped();
  if (name == QLatin1String("cut")) return Fault::cutHalfWay();
  throw std::invalid_argument("unknown fault \"" + name.toStdString() + "\"");
}

}  // namespace

std::map<QString, std::vector<Fault>> parseFaultScript(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) {
    throw std::runtime_error("fault script: not JSON (" + error.errorString().toStdString() + " at offset " +
                             std::to_string(error.offset) + ")");
  }
  if (!document.isObject()) throw std::runtime_error("fault script: an object from route to a list of faults");
  std::map<QString, std::vector<Fault>> script;
  const QJsonObject routes = document.object();
  for (auto route = routes.begin(); route != routes.end(); ++route) {
    const std::string where = "fault script: \"" + route.key().toStdString() + "\"";
    const QStringList parts = route.key().split(QLatin1Char(' '));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[0] != parts[0].toUpper() || !parts[1].startsWith('/')) {
      throw std::runtime_error(where + ": a route is a method and a path, such as \"GET /api/v1/user/info\"");
    }
    if (!route.value().isArray()) throw std::runtime_error(where + ": a list of faults");
    std::vector<Fault>& faults = script[route.key()];
    const QJsonArray entries = route.value().toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
      const std::string entryWhere = where + ", entry " + std::to_string(i + 1) + ": ";
      if (!entries[i].isObject()) throw std::runtime_error(entryWhere + "an object such as {\"fault\": \"html\"}");
      try {
        faults.push_back(faultFromEntry(entries[i].toObject()));
      } catch (const std::invalid_argument& e) {
        throw std::runtime_error(entryWhere + e.what());
      }
    }
  }
  return script;
}

}  // namespace korvel::outside::panel
