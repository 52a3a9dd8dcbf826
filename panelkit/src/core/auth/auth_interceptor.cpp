#include "panelkit/src/core/auth/auth_interceptor.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cctype>

#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/logging/sdk_logger.h"

namespace korvel::panelkit {
namespace {

constexpr std::array<std::string_view, 7> kPublicPaths = {
    "/api/v1/passport/auth/login", "/api/v1/passport/auth/register", "/api/v1/passport/comm/sendEmailVerify",
    "/api/v1/passport/auth/forget", "/api/v1/guest/comm/config",     "/api/v1/guest/app/version",
    "/api/v1/guest/share/url"};

constexpr const char* kReplacedSession = "Request belongs to a replaced authentication session";

void setHeader(OutgoingRequest& request, std::string name, std::optional<std::string> value) {
  auto& headers = request.headers;
  headers.erase(std::remove_if(headers.begin(), headers.end(),
                               [&](const auto& h) {
                                 return QString::fromStdString(h.first).compare(QString::fromStdString(name),
                                                                                Qt::CaseInsensitive) == 0;
                               }),
                headers.end());
  if (value) headers.emplace_back(std::move(name), std::move(*value));
}

}  // namespace

bool AuthInterceptor::isPublicPath(std::string_view path) {
  const QUrl url(QString::fromUtf8(path.data(), qsizetype(path.size())));
  std::string part = url.isValid() ? url.path().toStdString() : std::string(path);
  return std::any_of(kPublicPaths.begin(), kPublicPaths.end(), [&](std::string_view pub) {
    if (!part.starts_with(pub)) return false;
    return part.size() == pub.size() || part[pub.size()] == '?' || part[pub.size()] == '/';
  });
}

QCoro::Task<OutgoingRequest> AuthInterceptor::onRequest(OutgoingRequest request) {
  if (isPublicPath(request.path)) {
    request.extras.authRequestProtected = false;
    co_return request;
  }
  AuthRequestCredentials credentials;
  try {
    credentials = co_await _tokens.readCredentials();
  } catch (const std::exception& error) {
    SdkLogger::log(LogLevel::error, "[AuthInterceptor] Error in onRequest", std::current_exception());
    throw RequestStopped("Unable to read authentication session");
  }
  if (request.extras.authSessionRevision && *request.extras.authSessionRevision != credentials.revision)
    throw RequestStopped(kReplacedSession);
  request.extras.authSessionRevision = credentials.revision;
  request.extras.authRequestProtected = true;
  if (credentials.token && !credentials.token->empty())
    setHeader(request, "Authorization", "Bearer " + *credentials.token);
  else
    setHeader(request, "Authorization", std::nullopt);
  co_return request;
}

QCoro::Task<void> AuthInterceptor::onError(OutgoingRequest request, std::optional<int> status, Json body,
                                           std::string message) {
  if (!request.extras.authRequestProtected || isPublicPath(request.path) || !request.extras.authSessionRevision) co_return;
  bool authFailure = status == 401;
  if (!authFailure && status == 403) {
    std::string text;
    if (body.is_object() && body.contains("message")) {
      const Json& m = body["message"];
      text = m.is_string() ? m.get<std::string>() : m.dump();
    }
    if (!message.empty()) text += (text.empty() ? "" : " ") + message;
    authFailure = saysLoginMissing(text);
  }
  if (!authFailure) co_return;
  try {
    if (co_await _tokens.expireSessionIfRevision(*request.extras.authSessionRevision))
      SdkLogger::log(LogLevel::info, "[AuthInterceptor] current authentication session expired");
  } catch (const std::exception&) {
    SdkLogger::log(LogLevel::error, "[AuthInterceptor] expireSession failed", std::current_exception());
  }
}

}  // namespace korvel::panelkit
