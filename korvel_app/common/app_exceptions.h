#pragma once

// Failures of the application's own flows that the user sees with a fixed sentence
// (localizedErrorText).

#include <exception>
#include <stdexcept>
#include <string>

namespace korvel::common {

// A failure whose message is already the sentence the user is shown.
class MessageException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A link whose document is no profile but a web page or plain text, which the core refused, or
// an empty document, which the core would take for a profile of defaults. The message is the
// sentence the user is shown; the kind tells which.
class NotAProfileException : public MessageException {
 public:
  enum class Kind { webPage, text, empty };
  NotAProfileException(Kind kind, const std::string& message) : MessageException(message), _kind(kind) {}
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

// A downloaded release asset whose SHA-256 is not the one its release publishes.
class ReleaseNotVerifiedException : public std::runtime_error {
 public:
  explicit ReleaseNotVerifiedException(std::string assetName)
      : std::runtime_error("ReleaseNotVerifiedException: " + assetName), _assetName(std::move(assetName)) {}
  const std::string& assetName() const { return _assetName; }

 private:
  std::string _assetName;
};

// An application update that could not be downloaded; `cause` is the failure underneath.
class UpdateDownloadException : public std::runtime_error {
 public:
  UpdateDownloadException(const std::string& message, std::exception_ptr cause)
      : std::runtime_error(message), _cause(std::move(cause)) {}
  const std::exception_ptr& cause() const { return _cause; }

 private:
  std::exception_ptr _cause;
};

// An age-encrypted profile and no secret key to open it; carries no message of its own.
class AgeSecretKeyRequiredException : public std::runtime_error {
 public:
  AgeSecretKeyRequiredException() : std::runtime_error("AgeSecretKeyRequiredException") {}
};

}  // namespace korvel::common
