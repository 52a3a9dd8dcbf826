#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace korvel {

struct Error;

// An exception whose description says more than what(), such as the place where it arose.
class DescribedException {
 public:
  virtual ~DescribedException() = default;
  virtual std::string description() const = 0;
};

// The short text of a failure, for log lines and as the last resort of the texts people see:
// the HTTP client's own form when the installed describer recognises the failure; the
// description of a DescribedException; the text of an Error; what() of any other exception,
// without the piece of input a parser quotes (it may be part of a secret); "unknown error"
// for nothing or a value of an unknown type.
std::string describeError(const std::exception_ptr& error);
std::string describeError(const std::exception& error);
std::string describeError(const Error& error);

// Recognises failures of the HTTP client and describes them as "<type>(<kind>[, HTTP <status>])",
// followed by ": " and their message when they have one;
// gives nothing for any other failure. The HTTP layer installs it; returns the one replaced.
using ErrorDescriber = std::function<std::optional<std::string>(const std::exception_ptr&)>;
ErrorDescriber setHttpErrorDescriber(ErrorDescriber describer);

}  // namespace korvel
