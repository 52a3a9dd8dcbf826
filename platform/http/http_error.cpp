#include "platform/http/http_error.h"

#include <QNetworkReply>
#include <QUrl>
#include <mutex>

#include "platform/base/describe_error.h"
#include "platform/http/redacted_url.h"

namespace korvel::http {

const ErrorDomain& errorDomain(HttpClientErrorType) {
  static constexpr std::string_view kNames[] = {"connection_timeout", "send_timeout", "receive_timeout",
                                                "response_transform_timeout", "bad_certificate", "cancel",
                                                "bad_response", "connection_error", "unknown"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(HttpClientErrorType::unknown) + 1);
  static constexpr ErrorDomain kDomain{"http", kNames};
  return kDomain;
}

HttpClientException::HttpClientException(HttpClientFailure failure)
    : std::runtime_error(failure.message), _failure(std::move(failure)) {
  // Every failure that exists can then be described in its own form.
  installHttpErrorDescriber();
}

std::string HttpClientException::description() const {
  const std::string code = ErrorCode(_failure.type).toString();
  std::string text = "HttpClientException(" + code.substr(code.find('.') + 1);
  if (_failure.status) text += ", HTTP " + std::to_string(*_failure.status);
  text += ")";
  if (!_failure.message.empty()) text += ": " + _failure.message;
  return text;
}

namespace {

// Qt's error texts name the URL in full; only its redacted form may be shown.
std::string messageOf(const QNetworkReply& reply) {
  QString text = reply.errorString();
  const QUrl url = reply.url();
  const QString redacted = QString::fromStdString(redactedUrl(url));
  for (const QString& form : {url.toString(), QString::fromUtf8(url.toEncoded()), url.toDisplayString()}) {
    if (!form.isEmpty()) text.replace(form, redacted);
  }
  return text.toStdString();
}

}  // namespace

HttpClientException HttpClientException::fromReply(const QNetworkReply& reply, bool cancelledByCaller) {
  const std::string message = messageOf(reply);
  const std::string url = redactedUrl(reply.url());
  std::optional<int> status;
  if (const QVariant value = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute); value.isValid()) {
    status = value.toInt();
  }
  const auto make = [&](Type type, std::optional<int> code = std::nullopt, std::exception_ptr inner = nullptr) {
    return HttpClientException(
        {.type = type, .message = message, .status = code, .inner = std::move(inner), .url = url});
  };
  // A response came: its status is the failure, whatever Qt made of it.
  if (status && *status >= 400 && reply.error() != QNetworkReply::OperationCanceledError) {
    return make(Type::badResponse, status);
  }
  const auto connectionError = [&](std::exception_ptr inner) {
    return make(Type::connectionError, std::nullopt, std::move(inner));
  };
  switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return make(Type::connectionTimeout);
    case QNetworkReply::OperationCanceledError:
      // Qt ends a reply whose transfer time-out passed this way too.
      return make(cancelledByCaller ? Type::cancel : Type::receiveTimeout);
    case QNetworkReply::HostNotFoundError:
      return connectionError(std::make_exception_ptr(
          SocketError("Failed host lookup: '" + reply.url().host().toStdString() + "' (" + message + ")")));
    case QNetworkReply::SslHandshakeFailedError:
      return connectionError(std::make_exception_ptr(TlsError(message)));
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
      return connectionError(std::make_exception_ptr(SocketError(message)));
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
      return connectionError(std::make_exception_ptr(HttpProtocolError(message)));
    case QNetworkReply::ProxyAuthenticationRequiredError:
      return make(Type::badResponse, status.value_or(407));
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
      return make(Type::badResponse, status);
    case QNetworkReply::NoError:
      if (status && *status >= 400) return make(Type::badResponse, status);
      break;
  }
  return make(Type::unknown);
}

void installHttpErrorDescriber() {
  static std::once_flag once;
  std::call_once(once, [] {
    setHttpErrorDescriber([](const std::exception_ptr& error) -> std::optional<std::string> {
      try {
        std::rethrow_exception(error);
      } catch (const HttpClientException& e) {
        return e.description();
      } catch (...) {
        return std::nullopt;
      }
    });
  });
}

}  // namespace korvel::http
