#include "korvel_app/xboard/crisp_chat_exception.h"

#include <string>

#include "platform/records/enums.h"

namespace korvel::xboard {

CrispChatException::CrispChatException(models::CrispChatFailure failure)
    : std::runtime_error("CrispChatException(" + std::string(records::enumName(failure)) + ")"), _failure(failure) {}

}  // namespace korvel::xboard
