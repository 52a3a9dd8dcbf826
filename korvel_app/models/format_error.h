#pragma once

#include <stdexcept>

namespace korvel::models {

// Text that does not have the form an operation reads (a YAML text that is no proxy group,
// an override text with an unknown key). what() is the message alone.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvel::models
