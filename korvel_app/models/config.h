#pragma once

// The user's configuration records.

#include <string>

#include "platform/records/record.h"

namespace korvel::models {

// A named regular expression the settings keep in a list.
struct Filter {
  std::string label;
  std::string regex;
  KORVEL_JSON_RECORD(Filter, label, regex)
  KORVEL_REQUIRED(label, regex)
};

// Credentials that the local proxy requires.
struct AuthenticationProps {
  bool enable = false;
  std::string username;
  Secret<std::string> password;
  KORVEL_JSON_RECORD(AuthenticationProps, enable, username, password)
};

}  // namespace korvel::models
