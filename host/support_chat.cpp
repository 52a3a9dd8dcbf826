#include "host/support_chat.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "korvel_app/common/preferences.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/chat/support_chat_module.h"
#include "korvel_app/xboard/crisp_chat_exception.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "platform/async/clock.h"
#include "platform/base/loaded_library.h"
#include "platform/base/log.h"
#include "platform/prefs/prefs_store.h"

#ifndef KORVEL_SUPPORT_CHAT_MODULE
#define KORVEL_SUPPORT_CHAT_MODULE "libkorvel_support_chat.so"
#endif

namespace vornix {

namespace {

using namespace korvel;
using xboard::CrispChatConfiguration;
using xboard::CrispChatDriver;
using xboard::CrispChatException;
using Failure = xboard::CrispChatFailure;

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

// The chat's driver as the service sees it from the sign-in on: the module's driver, made at the
// first open. Until then no window exists, and the reset that every sign-in and sign-out asks for
// only marks the next conversation to start afresh, as the module's driver does without windows;
// the web engine is not loaded for it.
class ModuleChatDriver : public CrispChatDriver {
 public:
  explicit ModuleChatDriver(QUrl scriptUrl) : _scriptUrl(std::move(scriptUrl)) {}

  QCoro::Task<void> openChat(CrispChatConfiguration configuration) override {
    if (!_driver) _driver = _make();
    co_await _driver->openChat(std::move(configuration));
  }
  QCoro::Task<std::optional<QString>> sessionId() override {
    if (!_driver) throw CrispChatException(Failure::windowClosed);
    co_return co_await _driver->sessionId();
  }
  QCoro::Task<void> setSessionData(QString key, QString value) override {
    if (!_driver) throw CrispChatException(Failure::windowClosed);
    co_await _driver->setSessionData(std::move(key), std::move(value));
  }
  QCoro::Task<void> show() override {
    if (!_driver) throw CrispChatException(Failure::windowClosed);
    co_await _driver->show();
  }
  QCoro::Task<bool> pushClientIp(QString sessionId, QString address) override {
    if (!_driver) co_return false;
    co_return co_await _driver->pushClientIp(std::move(sessionId), std::move(address));
  }
  QCoro::Task<void> closeCurrent() override {
    if (_driver) co_await _driver->closeCurrent();
  }
  QCoro::Task<void> reset(QString websiteId) override {
    if (_driver) {
      co_await _driver->reset(std::move(websiteId));
      co_return;
    }
    websiteId = websiteId.trimmed();
    if (websiteId.isEmpty()) co_return;
    prefs::PrefsStore* store = common::preferences().store();
    const std::string key = xboard::kCrispResetKeyPrefix + websiteId.toStdString();
    if (!store || !store->setBool(key, true).ok()) throw CrispChatException(Failure::resetFailed);
  }

 private:
  std::unique_ptr<CrispChatDriver> _make() const {
    try {
      const xboard::MakeSupportChatDriver make = supportChatEntry();
      const xboard::DesktopCrispDriverSettings settings{
          .openPreferences = [] { return common::preferences().store(); },
          .scriptUrl = _scriptUrl,
          .clock = &async::Clock::system(),
      };
      return std::unique_ptr<CrispChatDriver>(make(&settings));
    } catch (const std::exception& error) {
      // No window can be made: the open fails to start, and the next one tries again.
      platformLog(LogSeverity::warning, std::string("[CrispSupport] the chat module cannot be opened: ") + error.what());
      throw CrispChatException(Failure::startupFailed);
    }
  }

  QUrl _scriptUrl;
  std::unique_ptr<CrispChatDriver> _driver;
};

}  // namespace

void installSupportChat(const startup::XboardConfig& config) {
  // A build whose panel is the stand-in (a loopback address over plain http) takes the chat
  // script that the stand-in serves; every other build the chat service's own.
  QUrl script = xboard::crispScriptUrl();
  if (config.apiOnLoopbackHttp())
    script = QUrl(QString::fromStdString(config.apiBaseUrl) + QStringLiteral("/l.js"));
  xboard::CrispSupportService::installDriverFactory(
      [script]() -> std::unique_ptr<CrispChatDriver> { return std::make_unique<ModuleChatDriver>(script); });
}

}  // namespace vornix
