#include "panelkit/exceptions.h"

#include <utility>

namespace korvel::panelkit {

namespace {

std::string exceptionText(const std::string& message, const std::optional<int>& code) {
  if (!code) return "XBoardException: " + message;
  return "XBoardException(" + std::to_string(*code) + "): " + message;
}

}  // namespace

XBoardException::XBoardException(std::string message, std::optional<int> code)
    : std::runtime_error(exceptionText(message, code)), _message(std::move(message)), _code(code) {}

}  // namespace korvel::panelkit
