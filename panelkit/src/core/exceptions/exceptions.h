#pragma once

// The failures of the panel client. Every one carries the panel's message and, when the
// failure came with one, a status code (the HTTP status of the answer).

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvel::panelkit {

// The base of the panel client's failures; only its kinds are thrown. what():
// "XBoardException: <message>", or "XBoardException(<status>): <message>" with a status, for
// every kind alike.
class XBoardException : public std::runtime_error {
 public:
  const std::string& message() const { return _message; }
  const std::optional<int>& statusCode() const { return _statusCode; }

 protected:
  explicit XBoardException(std::string message, std::optional<int> statusCode = std::nullopt);

 private:
  std::string _message;
  std::optional<int> _statusCode;
};

// An argument of an API method failed its check; nothing was sent.
class ParameterException : public XBoardException {
 public:
  explicit ParameterException(std::string message, std::optional<int> statusCode = std::nullopt)
      : XBoardException(std::move(message), statusCode) {}
};

// The library was used before it was initialised, or initialised wrongly.
class ConfigException : public XBoardException {
 public:
  explicit ConfigException(std::string message, std::optional<int> statusCode = std::nullopt)
      : XBoardException(std::move(message), statusCode) {}
};

// Field name to the panel's messages about it, as a 422 answer lists them.
using FieldErrors = std::map<std::string, std::vector<std::string>>;

// The panel refused (a 4xx other than a failed login), the answer was unusable, or some error
// that is not the library's own.
class ApiException : public XBoardException {
 public:
  explicit ApiException(std::string message, std::optional<int> statusCode = std::nullopt,
                        std::optional<FieldErrors> errors = std::nullopt)
      : XBoardException(std::move(message), statusCode), _errors(std::move(errors)) {}

  const std::optional<FieldErrors>& errors() const { return _errors; }

 private:
  std::optional<FieldErrors> _errors;
};

// The login is missing or expired (401, or a 403 that says so).
class AuthException : public XBoardException {
 public:
  explicit AuthException(std::string message, std::optional<int> statusCode = std::nullopt)
      : XBoardException(std::move(message), statusCode) {}
};

// No answer came (time-out, connection failure, cancellation), or a status outside 400 to 499
// that does not show a broken endpoint.
class NetworkException : public XBoardException {
 public:
  explicit NetworkException(std::string message, std::optional<int> statusCode = std::nullopt)
      : XBoardException(std::move(message), statusCode) {}
};

// The answer came from a broken endpoint (error page, redirect, 5xx, CDN block), or a write
// answer did not confirm that the write happened.
class EndpointException : public NetworkException {
 public:
  explicit EndpointException(std::string message, std::optional<int> statusCode = std::nullopt)
      : NetworkException(std::move(message), statusCode) {}

  // The failure of an answer from a broken endpoint with that status, in the panel's words.
  static EndpointException unavailable(int statusCode);
};

// The request was stopped before any byte of it was sent.
class RequestNotDispatchedException : public NetworkException {
 public:
  explicit RequestNotDispatchedException(std::string message, std::optional<int> statusCode = std::nullopt)
      : NetworkException(std::move(message), statusCode) {}
};

}  // namespace korvel::panelkit
