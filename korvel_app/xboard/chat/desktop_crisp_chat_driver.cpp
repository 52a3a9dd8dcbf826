#include "korvel_app/xboard/chat/desktop_crisp_chat_driver.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <QtGui/private/qopenglcontext_p.h>
#include <algorithm>

#include "korvel_app/common/preferences.h"
#include "korvel_app/xboard/crisp_chat_exception.h"
#include "platform/async/delay.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/async/race.h"
#include "platform/async/timeout.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

namespace {

using namespace std::chrono_literals;
using Failure = CrispChatFailure;

constexpr auto kStepLimit = 5s;
constexpr auto kCreateLimit = 10s;
constexpr auto kCloseLimit = 3s;
constexpr auto kBootstrapPause = 100ms;

[[noreturn]] void fail(Failure failure) { throw CrispChatException(failure); }

// `task` within `limit`: a time-out is `onTimeout`, a chat failure passes, any other error is
// `onError`.
template <typename T>
QCoro::Task<T> limited(QCoro::Task<T> task, async::Clock::Duration limit, Failure onTimeout, Failure onError,
                       async::Clock& clock) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await async::withTimeout(std::move(task), limit, clock);
    } else {
      co_return co_await async::withTimeout(std::move(task), limit, clock);
    }
  } catch (const CrispChatException&) {
    throw;
  } catch (const async::TimeoutError&) {
    fail(onTimeout);
  } catch (...) {
    fail(onError);
  }
}

// The web engine draws its pages in GL contexts shared with one of the application's. Qt makes
// that one at start when asked before the application object, which loads a GL driver into
// every start; made here, before the first page, only a start that opens the chat pays for it.
void shareGlContexts() {
  if (qt_gl_global_share_context()) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Lives as long as the process, as the one Qt would have made.
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
}

bool runtimeInstalled() {
  const QByteArray given = qgetenv("QTWEBENGINEPROCESS_PATH");
  if (!given.isEmpty()) return QFileInfo(QString::fromLocal8Bit(given)).isExecutable();
  return QFileInfo(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess"))
      .isExecutable();
}

// The page of a chat window: asks the driver before every navigation, and shows alerts
// without holding the page up.
class ChatPage : public QWebEnginePage {
 public:
  using Policy = std::function<bool(const QUrl& url, bool mainFrame)>;
  ChatPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  Policy policy;
  QStringList alerts;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return policy && policy(url, isMainFrame);
  }
  void javaScriptAlert(const QUrl&, const QString& message) override {
    alerts << message;
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kCrispWindowTitle), message,
                                QMessageBox::Ok, QWebEngineView::forPage(this) ? QWebEngineView::forPage(this)->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  // A link that asks for a new window: its one navigation goes through the same policy as the
  // page's own, as a navigation of the main frame, and the stand-in page goes.
  QWebEnginePage* createWindow(WebWindowType) override;
};

class LinkCatcher : public QWebEnginePage {
 public:
  LinkCatcher(QWebEngineProfile* profile, ChatPage* opener) : QWebEnginePage(profile, opener), _opener(opener) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (_opener && _opener->policy && !url.isEmpty()) _opener->policy(url, true);
    deleteLater();
    return false;
  }

 private:
  QPointer<ChatPage> _opener;
};

QWebEnginePage* ChatPage::createWindow(WebWindowType) { return new LinkCatcher(profile(), this); }

class ChatWindow : public QWidget {
 public:
  ChatWindow() {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromUtf8(kCrispWindowTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new QWebEngineView(this);
    layout->addWidget(view);
  }
  QWebEngineView* view;
  std::function<void()> onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (auto closed = std::exchange(onClosed, {})) closed();
  }
};

bool writeOwnerOnly(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray bytes = text.toUtf8();
  return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

struct DesktopCrispChatDriver::Window {
  QPointer<ChatWindow> widget;
  QPointer<ChatPage> page;
  QString websiteId;
  QString folder;
  QUrl pageUrl;
  std::optional<std::string> resetKey;
  async::Completer<void> nativeClose;
  QMetaObject::Connection loadWatch;
  QMetaObject::Connection crashWatch;
  bool loadFailed = false;
  bool externalOpenBusy = false;
  bool nativeClosed = false;
  bool closing = false;
  bool sessionSeen = false;

  bool open() const { return !nativeClosed && !closing; }
};

DesktopCrispChatDriver::DesktopCrispChatDriver(DesktopCrispDriverSettings settings)
    : _settings(std::move(settings)), _self(std::make_shared<DesktopCrispChatDriver*>(this)) {
  _preferenceTail.complete();
  if (!_settings.clock) _settings.clock = &async::Clock::system();
  if (!_settings.openExternal)
    _settings.openExternal = [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); };
  if (!_settings.openPreferences) _settings.openPreferences = [] { return common::preferences().store(); };
  if (!_settings.runtimeAvailable)
    _settings.runtimeAvailable = []() -> QCoro::Task<bool> { co_return runtimeInstalled(); };
}

DesktopCrispChatDriver::~DesktopCrispChatDriver() {
  *_self = nullptr;
  // The pages go before their profile.
  for (const std::shared_ptr<Window>& window : std::exchange(_windows, {})) {
    window->nativeClosed = true;
    QObject::disconnect(window->loadWatch);
    QObject::disconnect(window->crashWatch);
    if (window->widget) {
      window->widget->onClosed = {};
      delete window->widget.data();
    }
    QDir(window->folder).removeRecursively();
    window->nativeClose.complete();
  }
  _current.reset();
  for (const QPointer<QWidget>& widget : _made) delete widget.data();
  delete _webProfile;
}

QWebEngineProfile* DesktopCrispChatDriver::_profile() {
  if (_webProfile) return _webProfile;
  QString path = _settings.storagePath;
  if (path.isEmpty())
    path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/support_chat");
  if (!QDir().mkpath(path)) fail(Failure::profileUnavailable);
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  shareGlContexts();
  auto* profile = new QWebEngineProfile(QStringLiteral("support_chat"));
  profile->setPersistentStoragePath(path + QStringLiteral("/storage"));
  profile->setCachePath(path + QStringLiteral("/cache"));
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  _webProfile = profile;
  return profile;
}

// ---- the window set ----

std::shared_ptr<DesktopCrispChatDriver::Window> DesktopCrispChatDriver::_openCurrent() const {
  return _current && _current->open() ? _current : nullptr;
}

void DesktopCrispChatDriver::_guard(const std::shared_ptr<Window>& window, int op) const {
  if (_operations != op) fail(Failure::cancelled);
  if (!window || !window->open() || _current != window) fail(Failure::windowClosed);
}

std::shared_ptr<DesktopCrispChatDriver::Window> DesktopCrispChatDriver::_attach(QString websiteId, QString folder,
                                                                               std::optional<std::string> resetKey) {
  auto window = std::make_shared<Window>();
  window->websiteId = std::move(websiteId);
  window->folder = std::move(folder);
  window->pageUrl = QUrl::fromLocalFile(window->folder + QStringLiteral("/index.html"));
  window->resetKey = std::move(resetKey);

  auto* widget = new ChatWindow;
  _made.emplace_back(widget);
  widget->resize(kCrispWindowWidth, kCrispWindowHeight);
  widget->move(0, 0);
  auto* page = new ChatPage(_profile(), widget->view);
  QWebEngineSettings* settings = page->settings();
  // The local page loads the chat script from the chat service, and nothing else from the disk.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  widget->view->setPage(page);
  window->widget = widget;
  window->page = page;
  _windows.push_back(window);

  std::weak_ptr<Window> weak = window;
  window->loadWatch = QObject::connect(page, &QWebEnginePage::loadingChanged, page,
                                       [weak](const QWebEngineLoadingInfo& info) {
                                         std::shared_ptr<Window> w = weak.lock();
                                         if (!w || !w->open() || info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
                                           return;
                                         if (info.url().adjusted(QUrl::RemoveFragment) != w->pageUrl) return;
                                         w->loadFailed = true;
                                         w->sessionSeen = false;
                                       });
  window->crashWatch = QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [weak] {
    if (std::shared_ptr<Window> w = weak.lock(); w && w->open()) {
      w->loadFailed = true;
      w->sessionSeen = false;
    }
  });
  std::weak_ptr<DesktopCrispChatDriver*> self = _self;
  widget->onClosed = [self, weak] {
    std::shared_ptr<DesktopCrispChatDriver*> driver = self.lock();
    std::shared_ptr<Window> w = weak.lock();
    if (!driver || !*driver || !w) return;
    DesktopCrispChatDriver& d = **driver;
    w->nativeClosed = true;
    QObject::disconnect(w->loadWatch);
    QObject::disconnect(w->crashWatch);
    if (d._current == w) d._current.reset();
    std::erase(d._windows, w);
    // The folder holds only the page; a failure to delete it is not the user's concern.
    QDir(w->folder).removeRecursively();
    if (w->widget) w->widget->deleteLater();
    w->nativeClose.complete();
  };
  page->policy = [self, weak](const QUrl& url, bool mainFrame) {
    std::shared_ptr<DesktopCrispChatDriver*> driver = self.lock();
    std::shared_ptr<Window> w = weak.lock();
    if (!driver || !*driver || !w || !w->open() || (*driver)->_current != w) return false;
    switch (crispNavigationFor(url, w->pageUrl)) {
      case CrispNavigation::internal:
        return true;
      case CrispNavigation::external:
        if (mainFrame) (*driver)->_navigatedOutside(w, url);
        return false;
      case CrispNavigation::blocked:
        return false;
    }
    return false;
  };
  widget->show();
  return window;
}

void DesktopCrispChatDriver::_navigatedOutside(const std::shared_ptr<Window>& window, const QUrl& url) {
  if (window->externalOpenBusy) return;
  window->externalOpenBusy = true;
  std::weak_ptr<DesktopCrispChatDriver*> self = _self;
  async::scheduleMicrotask([self, window, url] {
    std::shared_ptr<DesktopCrispChatDriver*> driver = self.lock();
    if (!driver || !*driver) return;
    async::detach((*driver)->_openOutside(window, url));
  });
}

QCoro::Task<void> DesktopCrispChatDriver::_openOutside(std::shared_ptr<Window> window, QUrl url) {
  std::weak_ptr<DesktopCrispChatDriver*> self = _self;
  async::Clock& clock = *_settings.clock;
  bool opened = false;
  // Plain http would leave the chat unencrypted in the browser: the page says to copy it instead.
  if (window->open() && _current == window && crispOpensOutside(url)) {
    try {
      opened = co_await limited(_settings.openExternal(url), kStepLimit, Failure::startupFailed,
                                Failure::startupFailed, clock);
    } catch (...) {
      opened = false;
    }
  }
  std::shared_ptr<DesktopCrispChatDriver*> driver = self.lock();
  if (!opened && driver && *driver && window->open()) {
    try {
      const QString script =
          QStringLiteral("window.alert(%1);").arg(crispScriptJson(QString::fromUtf8(kCrispExternalAlert)));
      co_await limited(_evaluate(window, script), kStepLimit, Failure::startupFailed, Failure::startupFailed,
                       clock);
    } catch (...) {
    }
  }
  window->externalOpenBusy = false;
}

QCoro::Task<QVariant> DesktopCrispChatDriver::_evaluate(std::shared_ptr<Window> window, QString script) {
  QPointer<ChatPage> page = window ? window->page : QPointer<ChatPage>();
  if (!page) fail(Failure::windowClosed);
  QCoro::Task<QVariant> asking = async::awaitProduced<QVariant>([&](async::Completer<QVariant>& answer) {
    page->runJavaScript(script, [answer](const QVariant& value) mutable { answer.complete(value); });
  });
  co_return co_await std::move(asking);
}

QCoro::Task<bool> DesktopCrispChatDriver::_writePreference(std::function<bool(prefs::PrefsStore&)> write) {
  async::Completer<void> previous = std::exchange(_preferenceTail, async::Completer<void>{});
  async::Completer<void> mine = _preferenceTail;
  try {
    co_await previous;
  } catch (...) {
  }
  bool written = false;
  try {
    prefs::PrefsStore* store = _settings.openPreferences();
    written = store && write(*store);
  } catch (...) {
    written = false;
  }
  mine.complete();
  co_return written;
}

// ---- closing ----

QCoro::Task<void> DesktopCrispChatDriver::_closeWindow(std::shared_ptr<Window> window) {
  window->closing = true;
  if (_current == window) _current.reset();
  async::Clock& clock = *_settings.clock;
  if (!window->nativeClosed && window->widget) window->widget->close();
  if (!window->nativeClosed && !window->widget) {
    // The widget went without its close: do the bookkeeping here.
    std::erase(_windows, window);
    QDir(window->folder).removeRecursively();
    window->nativeClosed = true;
    window->nativeClose.complete();
  }
  async::Completer<void> closed = window->nativeClose;
  co_await limited(closed.future(), kCloseLimit, Failure::closeFailed, Failure::closeFailed, clock);
}

QCoro::Task<void> DesktopCrispChatDriver::_closeQuietly(std::shared_ptr<Window> window) {
  try {
    co_await _closeWindow(std::move(window));
  } catch (const CrispChatException&) {
  }
}

QCoro::Task<void> DesktopCrispChatDriver::_closeAll(std::shared_ptr<Window> except) {
  std::optional<Failure> first;
  const std::vector<std::shared_ptr<Window>> windows = _windows;
  for (const std::shared_ptr<Window>& window : windows) {
    if (window == except) continue;
    try {
      co_await _closeWindow(window);
    } catch (const CrispChatException& error) {
      if (!first) first = error.failure();
    }
  }
  if (first) fail(*first);
}

QCoro::Task<void> DesktopCrispChatDriver::closeCurrent() {
  if (std::shared_ptr<Window> current = _current) co_await _closeQuietly(std::move(current));
}

// ---- opening ----

QCoro::Task<void> DesktopCrispChatDriver::openChat(CrispChatConfiguration configuration) {
  const int op = ++_operations;
  configuration.websiteId = configuration.websiteId.trimmed();
  if (configuration.websiteId.isEmpty()) fail(Failure::notConfigured);
  if (std::shared_ptr<Window> current = _openCurrent(); current && current->websiteId == configuration.websiteId) {
    co_await _refocus(std::move(current), op);
    co_return;
  }
  co_await _openNew(std::move(configuration), op);
}

QCoro::Task<void> DesktopCrispChatDriver::_refocus(std::shared_ptr<Window> window, int op) {
  for (const std::shared_ptr<Window>& other : std::vector<std::shared_ptr<Window>>(_windows)) {
    if (other == window) continue;
    co_await _closeWindow(other);
    _guard(window, op);
  }
  // The window is the application's own, so it raises itself here rather than through the
  // host's borrowed-window focus, which is for windows of other toolkits.
  if (!window->widget) fail(Failure::startupFailed);
  window->widget->showNormal();
  window->widget->raise();
  window->widget->activateWindow();
  _guard(window, op);
  if (window->sessionSeen && !window->loadFailed) co_return;
  std::exception_ptr error;
  try {
    window->loadFailed = false;
    async::Clock& clock = *_settings.clock;
    const QVariant cleared = co_await limited(
        _evaluate(window, QStringLiteral("window.__xbCrispBootstrap=false; \"ok\";")), kStepLimit,
        Failure::startupFailed, Failure::startupFailed, clock);
    (void)cleared;
    _guard(window, op);
    if (!window->page) fail(Failure::startupFailed);
    window->page->triggerAction(QWebEnginePage::Reload);
    co_await _waitBootstrap(window, op);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (_operations == op) co_await _closeQuietly(window);
    std::rethrow_exception(error);
  }
}

QCoro::Task<void> DesktopCrispChatDriver::_waitBootstrap(std::shared_ptr<Window> window, int op) {
  async::Clock& clock = *_settings.clock;
  const async::Stopwatch waited(clock);
  const async::Clock::Duration budget = kCreateLimit;
  while (waited.elapsed() < budget) {
    _guard(window, op);
    if (window->loadFailed) fail(Failure::startupFailed);
    const async::Clock::Duration left = budget - waited.elapsed();
    const QVariant answer = co_await limited(
        _evaluate(window, QStringLiteral("(function(){return window.__xbCrispBootstrap ? \"loaded\" : \"\";})();")),
        std::min<async::Clock::Duration>(kStepLimit, left), Failure::startupTimeout, Failure::startupFailed, clock);
    _guard(window, op);
    if (answer.toString() == QLatin1String("loaded")) co_return;
    co_await async::delay(std::min<async::Clock::Duration>(kBootstrapPause, budget - waited.elapsed()), clock);
  }
  fail(Failure::startupTimeout);
}

QCoro::Task<void> DesktopCrispChatDriver::_openNew(CrispChatConfiguration configuration, int op) {
  async::Clock& clock = *_settings.clock;
  const QString websiteId = configuration.websiteId;
  co_await _closeAll();
  async::Completer<void> writes = _preferenceTail;
  co_await limited(writes.future(), kStepLimit, Failure::resetFailed, Failure::resetFailed, clock);
  const bool available =
      co_await limited(_settings.runtimeAvailable(), kStepLimit, Failure::startupTimeout, Failure::startupFailed, clock);
  if (!available) fail(Failure::webViewUnavailable);
  try {
    _profile();
  } catch (...) {
    fail(Failure::profileUnavailable);
  }
  prefs::PrefsStore* store = _settings.openPreferences();
  if (!store) fail(Failure::resetFailed);
  const std::string resetKey = kCrispResetKeyPrefix + websiteId.toStdString();
  const bool resetSession = store->getBool(resetKey).value_or(false);

  // Named after this application on purpose, so that its chat folders are told from others'.
  QTemporaryDir made(QDir::tempPath() + QStringLiteral("/kvl_crisp_XXXXXX"));
  if (!made.isValid()) fail(Failure::startupFailed);
  made.setAutoRemove(false);
  const QString folder = made.path();
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  std::shared_ptr<Window> window;
  std::exception_ptr error;
  try {
    if (_operations != op) fail(Failure::cancelled);
    if (!writeOwnerOnly(folder + QStringLiteral("/index.html"),
                        crispPageHtml(websiteId, resetSession, _settings.scriptUrl, configuration.sessionSegment)))
      fail(Failure::startupFailed);
    if (_operations != op) fail(Failure::cancelled);
    window = _attach(websiteId, folder, resetSession ? std::optional<std::string>(resetKey) : std::nullopt);
    if (_operations != op) fail(Failure::cancelled);
    _current = window;
    window->page->load(window->pageUrl);
    co_await _waitBootstrap(window, op);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  if (window) {
    co_await _closeQuietly(window);
  } else {
    QDir(folder).removeRecursively();
  }
  try {
    std::rethrow_exception(error);
  } catch (const CrispChatException&) {
    throw;
  } catch (...) {
    fail(Failure::startupFailed);
  }
}

// ---- the conversation ----

QCoro::Task<std::optional<QString>> DesktopCrispChatDriver::sessionId() {
  std::shared_ptr<Window> window = _openCurrent();
  if (!window) fail(Failure::windowClosed);
  if (window->loadFailed) fail(Failure::sessionNotReady);
  const int op = _operations;
  async::Clock& clock = *_settings.clock;
  const QVariant answer = co_await limited(
      _evaluate(window, QStringLiteral("(function(){if(window.__xbCrispLoadFailed)return \"__xb_load_failed__\";"
                                       "return window.__xbCrispReady ? String(window.__xbCrispSession || \"\") : "
                                       "\"\";})();")),
      kStepLimit, Failure::sessionNotReady, Failure::sessionNotReady, clock);
  _guard(window, op);
  const QString text = answer.toString();
  if (text == QLatin1String("__xb_load_failed__")) {
    window->sessionSeen = false;
    fail(Failure::sessionNotReady);
  }
  if (text.isEmpty() || text == QLatin1String("null")) {
    window->sessionSeen = false;
    co_return std::nullopt;
  }
  if (window->resetKey) {
    const std::string key = *window->resetKey;
    std::function<bool(prefs::PrefsStore&)> removal = [key](prefs::PrefsStore& store) {
      return store.remove(key).ok();
    };
    QCoro::Task<bool> removing = _writePreference(std::move(removal));
    const bool removed =
        co_await limited(std::move(removing), kStepLimit, Failure::resetFailed, Failure::resetFailed, clock);
    if (!removed) fail(Failure::resetFailed);
    window->resetKey.reset();
  }
  window->sessionSeen = true;
  co_return text;
}

QCoro::Task<void> DesktopCrispChatDriver::setSessionData(QString key, QString value) {
  std::shared_ptr<Window> window = _openCurrent();
  if (!window) fail(Failure::windowClosed);
  const int op = _operations;
  QString commands = QStringLiteral("$crisp.push([\"set\",\"session:data\",[[[%1,%2]]]]);")
                         .arg(crispScriptJson(key), crispScriptJson(value));
  if (key == QLatin1String("Email"))
    commands += QStringLiteral("$crisp.push([\"set\",\"user:email\",[%1]]);$crisp.push([\"set\",\"user:nickname\",[%2]]);")
                    .arg(crispScriptJson(value), crispScriptJson(value.section(QLatin1Char('@'), 0, 0)));
  const QString script = QStringLiteral("(function(){try{%1return \"ok\";}catch(e){return \"failed\";}})();").arg(commands);
  std::exception_ptr error;
  try {
    const QVariant answer = co_await limited(_evaluate(window, script), kStepLimit, Failure::sessionDataFailed,
                                             Failure::sessionDataFailed, *_settings.clock);
    _guard(window, op);
    if (answer.toString() != QLatin1String("ok")) fail(Failure::sessionDataFailed);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    co_await _closeQuietly(window);
    std::rethrow_exception(error);
  }
}

QCoro::Task<void> DesktopCrispChatDriver::show() {
  std::shared_ptr<Window> window = _openCurrent();
  if (!window) fail(Failure::windowClosed);
  const int op = _operations;
  std::exception_ptr error;
  try {
    const QVariant answer = co_await limited(
        _evaluate(window, QStringLiteral("(function(){var s=document.getElementById(\"status\");"
                                         "if(s)s.textContent=\"\";$crisp.push([\"do\",\"chat:show\"]);"
                                         "$crisp.push([\"do\",\"chat:open\"]);return \"ok\";})();")),
        kStepLimit, Failure::sessionDataFailed, Failure::sessionDataFailed, *_settings.clock);
    _guard(window, op);
    if (answer.toString() != QLatin1String("ok")) fail(Failure::sessionDataFailed);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (_operations == op) co_await _closeQuietly(window);
    std::rethrow_exception(error);
  }
}

QCoro::Task<bool> DesktopCrispChatDriver::pushClientIp(QString sessionId, QString address) {
  std::shared_ptr<Window> window = _openCurrent();
  if (!window) co_return false;
  const int op = _operations;
  const QString script = QStringLiteral(
                             "(function(){if(!window.__xbCrispReady||String(window.__xbCrispSession||\"\")!==%1)"
                             "return \"stale\";$crisp.push([\"set\",\"session:data\",[[[\"client_ip\",%2]]]]);"
                             "return \"ok\";})();")
                             .arg(crispScriptJson(sessionId), crispScriptJson(address));
  const QVariant answer = co_await limited(_evaluate(window, script), kStepLimit, Failure::sessionDataFailed,
                                           Failure::sessionDataFailed, *_settings.clock);
  _guard(window, op);
  co_return answer.toString() == QLatin1String("ok");
}

QCoro::Task<void> DesktopCrispChatDriver::reset(QString websiteId) {
  const int op = ++_operations;
  for (const std::shared_ptr<Window>& window : _windows) window->closing = true;
  _current.reset();
  websiteId = websiteId.trimmed();
  std::optional<Failure> first;
  if (!websiteId.isEmpty()) {
    const std::string key = kCrispResetKeyPrefix + websiteId.toStdString();
    try {
      std::function<bool(prefs::PrefsStore&)> marking = [key](prefs::PrefsStore& store) {
        return store.setBool(key, true).ok();
      };
      QCoro::Task<bool> writing = _writePreference(std::move(marking));
      const bool written = co_await limited(std::move(writing), kStepLimit, Failure::resetFailed,
                                            Failure::resetFailed, *_settings.clock);
      if (!written) first = Failure::resetFailed;
    } catch (const CrispChatException& error) {
      first = error.failure();
    }
    if (!first && _operations != op) first = Failure::cancelled;
  }
  try {
    co_await _closeAll();
  } catch (const CrispChatException& error) {
    if (!first) first = error.failure();
  }
  if (first) fail(*first);
  if (_operations != op) fail(Failure::cancelled);
}

// ---- for tests ----

int DesktopCrispChatDriver::windowCount() const { return static_cast<int>(_windows.size()); }

QWidget* DesktopCrispChatDriver::currentWindow() const { return _current ? _current->widget.data() : nullptr; }

QUrl DesktopCrispChatDriver::currentPageUrl() const { return _current ? _current->pageUrl : QUrl(); }

QString DesktopCrispChatDriver::currentFolder() const { return _current ? _current->folder : QString(); }

QStringList DesktopCrispChatDriver::currentAlerts() const {
  return _current && _current->page ? _current->page->alerts : QStringList();
}

QCoro::Task<QVariant> DesktopCrispChatDriver::evaluateInCurrent(QString script) {
  std::shared_ptr<Window> window = _openCurrent();
  if (!window) co_return QVariant();
  co_return co_await _evaluate(window, script);
}

}  // namespace korvel::xboard
