#pragma once

#include <stdexcept>

namespace korvel::container {

// A provider used against its contract: read where it must be overridden, watched in a
// cycle, reached through a ref whose build has ended, or still without a value. These are
// programming errors, so the container never retries builds that fail with one.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace korvel::container
