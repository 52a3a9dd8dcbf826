#pragma once

// The failures of the panel client. Every one carries the panel's message and, when the
// failure came with one, a code (the HTTP status of the answer).

#include <optional>
#include <stdexcept>
#include <string>

namespace korvel::panelkit {

// The base of the panel client's failures; only its kinds are thrown. what():
// "XBoardException: <message>", or "XBoardException(<code>): <message>" with a code.
class XBoardException : public std::runtime_error {
 public:
  const std::string& message() const { return _message; }
  const std::optional<int>& code() const { return _code; }

 protected:
  explicit XBoardException(std::string message, std::optional<int> code = std::nullopt);

 private:
  std::string _message;
  std::optional<int> _code;
};

}  // namespace korvel::panelkit
