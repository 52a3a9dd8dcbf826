#pragma once

// Failed requests to remote servers, whoever made them (the core on our behalf, the HTTP
// client, the WebDAV client), sorted into seven kinds with one sentence for the user each.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "korvel_app/common/localized_text.h"

namespace korvel::common {

// A failed request of the WebDAV client: its method, the logical path it asked for (never
// the full URL), and the HTTP status and status message when the server answered.
// what(): "WebDAV <method> <path> failed: " + the status and the trimmed message (each when
// there is one) joined by a blank, or "no response" when there is neither.
class DAVException : public std::runtime_error {
 public:
  DAVException(std::string method, std::string path, std::optional<int> statusCode = std::nullopt,
               std::optional<std::string> message = std::nullopt);

  const std::string& method() const { return _method; }
  const std::string& path() const { return _path; }
  const std::optional<int>& statusCode() const { return _statusCode; }
  const std::optional<std::string>& message() const { return _message; }

 private:
  std::string _method;
  std::string _path;
  std::optional<int> _statusCode;
  std::optional<std::string> _message;
};

// A request failure sorted into its kind. `status` is set for httpStatus; `message` only
// where the classification keeps one, and only the kind unknown shows it.
struct Failure {
  enum class Kind { timeout, hostLookup, connection, tls, httpStatus, cancelled, unknown };

  Kind kind = Kind::unknown;
  std::optional<int> status;
  std::optional<std::string> message;
  bool operator==(const Failure&) const = default;
};

// The kind of a failed request: HttpClientException, DAVException, and CoreMethodException
// of the codes requestBadResponse and requestError; nothing for every other error.
std::optional<Failure> classifyNetworkFailure(const std::exception_ptr& error);
inline std::optional<Failure> networkFailureOf(const std::exception_ptr& error) {
  return classifyNetworkFailure(error);
}

// The sentence for a classified failure.
std::string failureText(const Failure& failure, const TextLookup& texts = {});
// The sentence for a failed request, or nothing when the error is not one.
std::optional<std::string> networkFailureText(const std::exception_ptr& error, const TextLookup& texts = {});

// The text the user sees for any failure of an action: the request-failure sentence, the
// launch policy's hint, the texts of the core's rule-set codes (other core codes show the
// core's message), of an unverified or failed update download and of a profile that needs its
// age secret key, else the error's own text; redacted (redactedText) whichever it is. A text
// that names a path of the file system never shows it: a file or database operation's failure
// (the program's or the core's, with the system's reason) is the sentence of what failed,
// naming the file alone: the file was not found, access to it was denied, the disk is full, the
// database or the file could not be read or saved; any other text names the file alone in
// place of its path. Never fails.
std::string localizedErrorText(const std::exception_ptr& error, const TextLookup& texts = {});

}  // namespace korvel::common
