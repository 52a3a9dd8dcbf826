#pragma once

// The support chat in windows of its own: each shows a small local page that loads the chat
// service's script, and every step is a short script run in that page with a time limit.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/services/crisp_page.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"

class QWebEngineProfile;

namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {

inline constexpr const char* kCrispResetKeyPrefix = "xb_crisp_desktop_reset_";
inline constexpr const char* kCrispWindowTitle = "在线客服";
inline constexpr const char* kCrispExternalAlert = "无法打开外部链接，请复制链接后在浏览器打开。";
inline constexpr int kCrispWindowWidth = 420;
inline constexpr int kCrispWindowHeight = 720;

struct DesktopCrispDriverSettings {
  // Opens a URL in an outside application; default: the desktop's opener.
  std::function<QCoro::Task<bool>(QUrl url)> openExternal;
  // The preferences, or null when they cannot be opened; default: the application's.
  std::function<prefs::PrefsStore*()> openPreferences;
  // Whether a web engine can run here; default: its helper program is installed.
  std::function<QCoro::Task<bool>()> runtimeAvailable;
  // Where the chat's cookies and storage live, so that a conversation outlasts its window;
  // empty: the application's data folder.
  QString storagePath;
  QUrl scriptUrl = crispScriptUrl();
  async::Clock* clock = &async::Clock::system();
};

class DesktopCrispChatDriver : public CrispChatDriver {
 public:
  explicit DesktopCrispChatDriver(DesktopCrispDriverSettings settings = {});
  ~DesktopCrispChatDriver() override;

  QCoro::Task<void> openChat(CrispChatConfiguration configuration) override;
  QCoro::Task<std::optional<QString>> sessionId() override;
  QCoro::Task<void> setSessionData(QString key, QString value) override;
  QCoro::Task<void> show() override;
  QCoro::Task<bool> pushClientIp(QString sessionId, QString address) override;
  QCoro::Task<void> closeCurrent() override;
  QCoro::Task<void> reset(QString websiteId) override;

  // What the windows are, for tests: the open ones, the current one's widget, page address and
  // folder, and the alerts its page was asked to show.
  int windowCount() const;
  QWidget* currentWindow() const;
  QUrl currentPageUrl() const;
  QString currentFolder() const;
  QStringList currentAlerts() const;
  // Runs `script` in the current window's page; an invalid value without one.
  QCoro::Task<QVariant> evaluateInCurrent(QString script);

  struct Window;

 private:
  QCoro::Task<void> _openNew(CrispChatConfiguration configuration, int op);
  QCoro::Task<void> _refocus(std::shared_ptr<Window> window, int op);
  QCoro::Task<void> _waitBootstrap(std::shared_ptr<Window> window, int op);
  QCoro::Task<void> _closeWindow(std::shared_ptr<Window> window);
  QCoro::Task<void> _closeQuietly(std::shared_ptr<Window> window);
  // Closes every window; the first chat failure is raised once all were tried.
  QCoro::Task<void> _closeAll(std::shared_ptr<Window> except = {});
  QCoro::Task<bool> _writePreference(std::function<bool(prefs::PrefsStore&)> write);
  QCoro::Task<QVariant> _evaluate(std::shared_ptr<Window> window, QString script);
  void _guard(const std::shared_ptr<Window>& window, int op) const;
  std::shared_ptr<Window> _openCurrent() const;
  std::shared_ptr<Window> _attach(QString websiteId, QString folder, std::optional<std::string> resetKey);
  void _navigatedOutside(const std::shared_ptr<Window>& window, const QUrl& url);
  QCoro::Task<void> _openOutside(std::shared_ptr<Window> window, QUrl url);
  QWebEngineProfile* _profile();

  DesktopCrispDriverSettings _settings;
  QWebEngineProfile* _webProfile = nullptr;
  std::vector<std::shared_ptr<Window>> _windows;
  // Every window made, so that their pages go before the profile does.
  std::vector<QPointer<QWidget>> _made;
  std::shared_ptr<Window> _current;
  int _operations = 0;
  async::Completer<void> _preferenceTail;
  // Lets the windows' callbacks tell a driver that is gone.
  std::shared_ptr<DesktopCrispChatDriver*> _self;
};

}  // namespace korvel::xboard
