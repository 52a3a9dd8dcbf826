#include "korvel_app/xboard/chat/support_chat_module.h"

extern "C" __attribute__((visibility("default"))) korvel::xboard::CrispChatDriver* korvelMakeSupportChatDriver(
    const korvel::xboard::DesktopCrispDriverSettings* settings) {
  return new korvel::xboard::DesktopCrispChatDriver(*settings);
}
