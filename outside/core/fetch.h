#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace korvel::outside {

// Why a request made by the core failed, in the form the application classifies: code
// "request_error" with details {"reason": "timeout" | "dns" | "connection" | "tls" |
// "too_large" | "content"}, or "request_bad_response" with details {"statusCode": n} and a
// message whose first word is the status. Messages name the host, never the whole URL, which
// may carry a subscription token.
struct RequestFailure {
  QString code;
  QString message;
  QJsonObject details;

  static RequestFailure error(const QString& reason, const QString& message);
};

struct FetchResult {
  int status = 0;
  QByteArray body;
  QByteArray subscriptionUserInfo;  // the "subscription-userinfo" header, when sent
  qint64 milliseconds = 0;          // from the start to the end (at least 1)
  std::optional<RequestFailure> failure;
};

struct FetchOptions {
  qint64 maxBytes = 0;
  std::chrono::milliseconds timeout{0};
  // Ends at the response headers, taking any status as an answer, and follows no redirect.
  bool headersOnly = false;
};

// One HTTP(S) GET made directly, without any proxy: a hostile server can neither send more
// than `maxBytes` nor take longer than `timeout` in all. `done` runs once, unless the request
// is cancelled through the returned function first.
std::function<void()> fetch(const QUrl& url, const FetchOptions& options, std::function<void(FetchResult)> done);

// An http or https URL with a host.
bool isFetchableUrl(const QUrl& url);

// "host" or "host:port", for messages.
QString hostOf(const QUrl& url);

}  // namespace korvel::outside
