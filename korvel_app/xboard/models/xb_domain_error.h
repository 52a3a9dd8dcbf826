#pragma once

// Why a panel operation failed, in the application's terms: eight kinds, each with its
// message (which may be empty). Screens branch on the kind and show userMessage(); they never
// see the panel library's exceptions. An error may be returned in a result or thrown.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "panelkit/src/core/exceptions/sdk_error.h"

namespace korvel::xboard {

// In declaration order.
enum class XbErrorKind { unconfirmed, unexpected, security, server, network, business, rateLimit, unauthorized };

inline constexpr std::string_view kXbDefaultFallback = "操作失败，请稍后重试";

class XbDomainError : public std::runtime_error {
 public:
  XbErrorKind kind() const { return _kind; }
  const std::string& message() const { return _message; }

  // The Chinese text a screen shows; `fallback` serves an unexpected failure without a message.
  std::string userMessage(std::string_view fallback = kXbDefaultFallback) const;

 protected:
  XbDomainError(XbErrorKind kind, std::string message);

 private:
  XbErrorKind _kind;
  std::string _message;
};

// A failure that names the operation it ended.
template <XbErrorKind K>
class XbOperationError final : public XbDomainError {
 public:
  XbOperationError(std::string message, std::string operation)
      : XbDomainError(K, std::move(message)), _operation(std::move(operation)) {}
  const std::string& operation() const { return _operation; }

 private:
  std::string _operation;
};

// A write was or may have been sent and its outcome cannot be confirmed.
using XbUnconfirmed = XbOperationError<XbErrorKind::unconfirmed>;
// None of the other kinds: a programming or decoding error.
using XbUnexpected = XbOperationError<XbErrorKind::unexpected>;

class XbSecurity final : public XbDomainError {
 public:
  explicit XbSecurity(std::string message) : XbDomainError(XbErrorKind::security, std::move(message)) {}
};

// The server failed, or its answer does not confirm the request; status 0 when unknown.
class XbServer final : public XbDomainError {
 public:
  XbServer(std::string message, int statusCode)
      : XbDomainError(XbErrorKind::server, std::move(message)), _statusCode(statusCode) {}
  int statusCode() const { return _statusCode; }

 private:
  int _statusCode;
};

// The transport failed, or the request was withdrawn (cancelled).
class XbNetwork final : public XbDomainError {
 public:
  XbNetwork(std::string message, panelkit::NetworkErrorKind networkKind)
      : XbDomainError(XbErrorKind::network, std::move(message)), _networkKind(networkKind) {}
  panelkit::NetworkErrorKind networkKind() const { return _networkKind; }

 private:
  panelkit::NetworkErrorKind _networkKind;
};

// What a panel read or write is answered with while the application is offline: nothing was sent.
inline XbNetwork xbOfflineError() { return XbNetwork("当前离线", panelkit::NetworkErrorKind::connectionFailed); }

// The panel refused the request.
class XbBusiness final : public XbDomainError {
 public:
  XbBusiness(std::string message, panelkit::BusinessErrorKind businessKind,
             std::optional<panelkit::FieldErrors> details = std::nullopt)
      : XbDomainError(XbErrorKind::business, std::move(message)), _businessKind(businessKind),
        _details(std::move(details)) {}
  panelkit::BusinessErrorKind businessKind() const { return _businessKind; }
  const std::optional<panelkit::FieldErrors>& details() const { return _details; }

 private:
  panelkit::BusinessErrorKind _businessKind;
  std::optional<panelkit::FieldErrors> _details;
};

class XbRateLimit final : public XbDomainError {
 public:
  XbRateLimit(std::string message, std::optional<int> retryAfterMinutes)
      : XbDomainError(XbErrorKind::rateLimit, std::move(message)), _retryAfterMinutes(retryAfterMinutes) {}
  const std::optional<int>& retryAfterMinutes() const { return _retryAfterMinutes; }

 private:
  std::optional<int> _retryAfterMinutes;
};

// The login has expired or is missing.
class XbUnauthorized final : public XbDomainError {
 public:
  explicit XbUnauthorized(std::string message) : XbDomainError(XbErrorKind::unauthorized, std::move(message)) {}
};

inline constexpr std::string_view kSessionEndedMessage = "请求所属会话已结束";

// The failure of a result that belongs to a session, revision or caller no longer current;
// consumers treat it as a cancelled request and show nothing.
std::shared_ptr<const XbDomainError> sessionEndedError();
bool isSessionEnded(const XbDomainError& error);

// Throws a copy of `error` as its own class, so that a provider fails with the panel error itself.
[[noreturn]] void rethrowDomainError(const XbDomainError& error);

// The library's classified failure as a domain error, kind for kind, the message kept.
std::shared_ptr<const XbDomainError> toDomainError(const panelkit::SdkError& error);

}  // namespace korvel::xboard
