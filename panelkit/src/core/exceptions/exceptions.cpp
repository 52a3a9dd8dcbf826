#include "panelkit/src/core/exceptions/exceptions.h"

#include <utility>

namespace korvel::panelkit {

namespace {

std::string exceptionText(const std::string& message, const std::optional<int>& statusCode) {
  if (!statusCode) return "XBoardException: " + message;
  return "XBoardException(" + std::to_string(*statusCode) + "): " + message;
}

}  // namespace

XBoardException::XBoardException(std::string message, std::optional<int> statusCode)
    : std::runtime_error(exceptionText(message, statusCode)), _message(std::move(message)), _statusCode(statusCode) {}

EndpointException EndpointException::unavailable(int statusCode) {
  std::string message = "服务暂时不可用，请稍后重试（HTTP " + std::to_string(statusCode) + "）。";
  message += "如问题持续，请向客服反馈此问题。";
  return EndpointException(std::move(message), statusCode);
}

}  // namespace korvel::panelkit
