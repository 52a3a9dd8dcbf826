#pragma once

// What the tests send to the stand-in panel: one request, its whole answer back, whatever the status.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "platform/http/http_client.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::outside::panel::testing {

struct Reply {
  int status = 0;
  http::Headers headers;
  QByteArray body;

  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
  QString message() const { return json().value("message").toString(); }
  QJsonObject data() const { return json().value("data").toObject(); }
  std::optional<std::string> header(std::string_view name) const {
    return http::HttpResponse{.status = status, .headers = headers}.header(name);
  }
};

inline Reply send(const QByteArray& method, const QUrl& url, const QJsonObject& body = {}, http::Headers headers = {},
                  std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt) {
  http::HttpClient client;
  http::HttpRequestOptions options;
  options.headers = std::move(headers);
  options.headers.emplace_back("Accept", "application/json");
  options.headers.emplace_back("Content-Type", "application/json");
  options.followRedirects = false;
  options.validateStatus = [](int) { return true; };
  options.receiveTimeout = receiveTimeout;
  const QByteArray payload = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
  const http::HttpResponse response =
      korvel::testing::runUntilComplete(client.send(method, url, payload, std::move(options)));
  return {response.status, response.headers, response.body};
}

inline http::Headers bearer(const QString& token) { return {{"Authorization", "Bearer " + token.toStdString()}}; }

}  // namespace korvel::outside::panel::testing
