#include "host/support_chat.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <string>

#include "korvel_app/common/preferences.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/chat/support_chat_module.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "platform/async/clock.h"
#include "platform/base/loaded_library.h"
#include "platform/base/log.h"

#ifndef KORVEL_SUPPORT_CHAT_MODULE
#define KORVEL_SUPPORT_CHAT_MODULE "libkorvel_support_chat.so"
#endif

namespace vornix {

namespace {

using namespace korvel;

// Opened once, on the first chat; a module that cannot be opened is tried again at the next.
xboard::MakeSupportChatDriver supportChatEntry() {
  static xboard::MakeSupportChatDriver entry = nullptr;
  if (entry) return entry;
  // Where the build and an installation put it: the libraries' folder beside the programs'.
  static std::unique_ptr<LoadedLibrary> module;
  if (!module)
    module = std::make_unique<LoadedLibrary>(
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/" KORVEL_SUPPORT_CHAT_MODULE))
            .toStdString());
  module->bind(xboard::kSupportChatModuleEntry, entry);
  return entry;
}

}  // namespace

void installSupportChat(const startup::XboardConfig& config) {
  // A build whose panel is the stand-in (a loopback address over plain http) takes the chat
  // script that the stand-in serves; every other build the chat service's own.
  QUrl script = xboard::crispScriptUrl();
  if (config.apiOnLoopbackHttp())
    script = QUrl(QString::fromStdString(config.apiBaseUrl) + QStringLiteral("/l.js"));
  xboard::CrispSupportService::installDriverFactory([script]() -> std::unique_ptr<xboard::CrispChatDriver> {
    try {
      const xboard::MakeSupportChatDriver make = supportChatEntry();
      const xboard::DesktopCrispDriverSettings settings{
          .openPreferences = [] { return common::preferences().store(); },
          .scriptUrl = script,
          .clock = &async::Clock::system(),
      };
      return std::unique_ptr<xboard::CrispChatDriver>(make(&settings));
    } catch (const std::exception& error) {
      // No window can be made: the open fails to start, as without a driver.
      platformLog(LogSeverity::warning, std::string("[CrispSupport] the chat module cannot be opened: ") + error.what());
      return nullptr;
    }
  });
}

}  // namespace vornix
