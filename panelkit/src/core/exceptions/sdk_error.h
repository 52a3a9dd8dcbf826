#pragma once

// The classified form of a library failure for one named operation: what went wrong, with the
// details a screen needs. mapToSdkError turns an exception into one; the classification never
// fails, so every exception gets exactly one SdkError.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "panelkit/src/core/exceptions/exceptions.h"

namespace korvel::panelkit {

enum class NetworkErrorKind { timeout, cancelled, unknownHost, connectionFailed, unknown };

// `register` is a keyword here; its text form is still "RateLimitKind.register".
enum class RateLimitKind { login, register_, forgotPassword, generic };

enum class BusinessErrorKind {
  banned,
  emailVerifyCodeRateLimit,
  wrongPlanPeriod,
  emailAlreadyExists,
  inviteCodeRequired,
  emailVerifyCodeEmpty,
  invalidEmailCode,
  invalidInviteCode,
  insufficientBalance,
  withdrawMethodNotSupported,
  withdrawClosed,
  withdrawAmountBelowMinimum,
  pendingOrderConflict,
  couponFailed,
  paymentMethodUnavailable,
  orderNotFoundOrPaid,
  cancelOnlyPendingOrders,
  planNotFound,
  freeOrderPaidFailed,
  inviteCodeGenLimitReached,
  validationFailed,
  generic,
};

// "NetworkErrorKind.timeout", "RateLimitKind.register", "BusinessErrorKind.banned", …
std::string toString(NetworkErrorKind kind);
std::string toString(RateLimitKind kind);
std::string toString(BusinessErrorKind kind);

struct UnauthorizedError {
  std::string message;
  bool operator==(const UnauthorizedError&) const = default;
};

struct ServerError {
  std::string message;
  int statusCode = 0;  // 0 when the exception carried none
  bool operator==(const ServerError&) const = default;
};

struct NetworkError {
  std::string message;
  NetworkErrorKind kind = NetworkErrorKind::unknown;
  bool operator==(const NetworkError&) const = default;
};

// Nothing here produces it; it keeps the facade's mapping total.
struct SecurityError {
  std::string message;
  bool operator==(const SecurityError&) const = default;
};

struct RateLimitError {
  std::string message;
  std::optional<int> retryAfterMinutes;
  RateLimitKind kind = RateLimitKind::generic;
  bool operator==(const RateLimitError&) const = default;
};

struct BusinessError {
  std::string message;
  BusinessErrorKind kind = BusinessErrorKind::generic;
  std::optional<FieldErrors> details;  // the ApiException's errors
  bool operator==(const BusinessError&) const = default;
};

struct UnexpectedError {
  std::string message;
  std::string operation;
  bool operator==(const UnexpectedError&) const = default;

  // Any other failure, with its short text as the message.
  static UnexpectedError from(const std::exception_ptr& error, std::string operation);
  static UnexpectedError from(const std::exception& error, std::string operation);
};

using SdkError = std::variant<UnauthorizedError, ServerError, NetworkError, SecurityError, RateLimitError,
                              BusinessError, UnexpectedError>;

const std::string& sdkErrorMessage(const SdkError& error);

// The SdkError of a library exception raised by `operation` (its name decides the rate-limit
// kind and gates the e-mail code rule). The message is always the exception's.
SdkError mapToSdkError(const XBoardException& exception, std::string_view operation);

}  // namespace korvel::panelkit
