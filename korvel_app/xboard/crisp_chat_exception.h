#pragma once

// A failure of the support chat, told by one CrispChatFailure value.

#include <stdexcept>

#include "korvel_app/models/enums.h"

namespace korvel::xboard {

// what(): "CrispChatException(<value name>)", for example "CrispChatException(notConfigured)".
class CrispChatException : public std::runtime_error {
 public:
  explicit CrispChatException(models::CrispChatFailure failure);
  models::CrispChatFailure failure() const { return _failure; }

 private:
  models::CrispChatFailure _failure;
};

}  // namespace korvel::xboard
