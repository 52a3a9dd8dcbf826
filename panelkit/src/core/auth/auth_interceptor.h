#pragma once

// Puts the session token on every panel request that is not public, refuses a request that
// belongs to a session since replaced, and ends the session when the panel says the token is
// no longer valid. Token and revision are read in one queued step of the token manager.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"
#include "platform/records/any_value.h"

namespace korvel::panelkit {

class TokenManager;

// A request on its way through the chain.
struct OutgoingRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  RequestExtras extras;
};

// A request the chain stopped before it was sent, as the transport's "cancel".
class RequestStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AuthInterceptor {
 public:
  explicit AuthInterceptor(TokenManager& tokens) : _tokens(tokens) {}

  // The path of `path` (a query or a full URL allowed) is one of the public paths, or one
  // followed by "?" or "/".
  static bool isPublicPath(std::string_view path);

  // The request as it goes out; throws RequestStopped when it belongs to a replaced session or
  // the session cannot be read.
  QCoro::Task<OutgoingRequest> onRequest(OutgoingRequest request);

  // After a failed answer: ends the session the request belonged to when the panel says its
  // login is missing or expired. Never throws.
  QCoro::Task<void> onError(OutgoingRequest request, std::optional<int> status, Json body, std::string message);

 private:
  TokenManager& _tokens;
};

}  // namespace korvel::panelkit
