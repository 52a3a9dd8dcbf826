#pragma once

// One answer of the stand-in panel, and the panel's envelope around the answers of its routes.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <utility>
#include <vector>

namespace korvel::outside::panel {

struct Answer {
  int status = 200;
  QByteArray contentType = "application/json";
  // Headers beyond the content type and length, such as Location.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Written only after this long.
  std::chrono::milliseconds delay{0};
  // Never written: the connection stays open until the client gives up.
  bool never = false;
  // Never written: the connection is closed at once, as when it breaks after the request arrived.
  bool dropped = false;
  // Its head and the first half of its body, the length naming all of it, then the connection
  // is closed: a download broken off.
  bool cut = false;
};

Answer jsonAnswer(int status, const QJsonValue& body);

// The three forms the panel's answers come in: a `status` text, a `success` flag, or a page
// (data with its counts, and no marker at all).
enum class EnvelopeShape { status, success, page };

class Envelope {
 public:
  explicit Envelope(EnvelopeShape shape = EnvelopeShape::status) : _shape(shape) {}
  EnvelopeShape shape() const { return _shape; }

  // A success carrying `data`.
  Answer ok(const QJsonValue& data) const;
  // A refusal with a message, such as 400 "Incorrect email or password".
  Answer refused(int status, const QString& message) const;
  // 422 with the field errors (field → messages); the message is the first of them.
  Answer invalid(const QJsonObject& errors) const;

 private:
  QJsonObject _failure(const QString& message) const;

  EnvelopeShape _shape;
};

}  // namespace korvel::outside::panel
