#pragma once

// Failures of the HTTP client. Their texts never carry a URL's query or user information.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/base/result.h"

class QNetworkReply;

namespace korvel::http {

// Failures below the HTTP client, as it hands them on inside its own failure.
class TlsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A socket failure; a failed name lookup starts with "Failed host lookup".
class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The server broke the HTTP protocol.
class HttpProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body grew past the request's limit (HttpRequestOptions::maxBodyBytes).
class BodyLimitError : public std::runtime_error {
 public:
  explicit BodyLimitError(std::int64_t limit)
      : std::runtime_error("The response is larger than its limit of " + std::to_string(limit) + " bytes"),
        _limit(limit) {}
  std::int64_t limit() const { return _limit; }

 private:
  std::int64_t _limit;
};

// Why a request failed, "http.<value>" as text.
enum class HttpClientErrorType {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  responseTransformTimeout,
  badCertificate,
  cancel,
  badResponse,
  connectionError,
  unknown
};
const ErrorDomain& errorDomain(HttpClientErrorType);

// What an HttpClientException carries, by name.
struct HttpClientFailure {
  HttpClientErrorType type = HttpClientErrorType::unknown;
  std::string message;
  // That of the response, when one came.
  std::optional<int> status;
  // The failure underneath.
  std::exception_ptr inner;
  // The requested URL in its redacted form (see redactedUrl).
  std::string url;
  // The limit that ran out, for the time-out types.
  std::optional<std::chrono::milliseconds> timeout;
};

// The failure of one request of the application's HTTP client. what() is the message.
class HttpClientException : public std::runtime_error {
 public:
  using Type = HttpClientErrorType;

  explicit HttpClientException(HttpClientFailure failure);

  // The failure of a finished reply. Qt aborts a reply whose transfer time-out passed with
  // the same error as a cancellation, so the caller tells whether it cancelled the request.
  static HttpClientException fromReply(const QNetworkReply& reply, bool cancelledByCaller = false);

  Type type() const { return _failure.type; }
  ErrorCode code() const { return _failure.type; }
  const std::optional<int>& status() const { return _failure.status; }
  const std::exception_ptr& inner() const { return _failure.inner; }
  const std::string& url() const { return _failure.url; }
  const std::optional<std::chrono::milliseconds>& timeout() const { return _failure.timeout; }

  // "HttpClientException(<type>[, HTTP <status>])" and ": " + the message when there is one.
  std::string description() const;

 private:
  HttpClientFailure _failure;
};

// Makes describeError use HttpClientException::description. Idempotent; every
// HttpClientException calls it when it is made.
void installHttpErrorDescriber();

}  // namespace korvel::http
