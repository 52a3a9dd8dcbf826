#pragma once

// The support chat's windows as a module that the program opens on the chat's first use, so
// that neither its start nor its resting memory pays for the web engine.

#include "korvel_app/xboard/chat/desktop_crisp_chat_driver.h"

namespace korvel::xboard {

// The module's one entry: a new driver with `settings`, the caller's to delete.
inline constexpr const char* kSupportChatModuleEntry = "korvelMakeSupportChatDriver";
using MakeSupportChatDriver = CrispChatDriver* (*)(const DesktopCrispDriverSettings* settings);

}  // namespace korvel::xboard
