#include "korvel_app/xboard/services/crisp_support_service.h"

#include <QUrlQuery>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/crisp_chat_exception.h"
#include "platform/async/delay.h"
#include "platform/async/detach.h"
#include "platform/async/race.h"
#include "platform/async/timeout.h"
#include "platform/base/log.h"

#ifndef KORVEL_SUPPORT_CHAT_EMBED_HOST
#define KORVEL_SUPPORT_CHAT_EMBED_HOST "chat.vornix.example"
#endif

namespace korvel::xboard {

namespace {

QString typeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString name = QString::fromUtf8(status == 0 && readable ? readable : type.name());
  std::free(readable);
  // The bare class name, without its namespaces.
  const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
  return colon < 0 ? name : name.mid(colon + 2);
}

std::function<std::unique_ptr<CrispChatDriver>()>& sharedFactory() {
  static std::function<std::unique_ptr<CrispChatDriver>()> factory;
  return factory;
}

// Keys that would put a credential beside the conversation; such pairs are never sent.
bool namesSecret(const QString& key) {
  const QString lower = key.toLower();
  return lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("password")) ||
         lower.contains(QLatin1String("passwd")) || key.contains(QStringLiteral("密码"));
}

// A read of the conversation id that gives up after `limit`: no answer in time is no session yet.
QCoro::Task<std::optional<QString>> readSession(CrispChatDriver& driver, async::Clock& clock) {
  try {
    co_return co_await async::withTimeout(driver.sessionId(), CrispSupportService::kSessionRead, clock);
  } catch (const async::TimeoutError&) {
    co_return std::nullopt;
  }
}

}  // namespace

QUrl crispEmbedUri(const QString& websiteId) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(QStringLiteral(KORVEL_SUPPORT_CHAT_EMBED_HOST));
  url.setPath(QStringLiteral("/chat/embed/"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("website_id"), websiteId.trimmed());
  url.setQuery(query);
  return url;
}

struct CrispSupportService::Follower {
  CrispClientIpHolder holder;
  QString sessionId;
  std::function<bool()> isCurrent;
  bool attached = true;
  std::optional<QString> lastPushed;
  Subscription listening;
};

CrispSupportService::CrispSupportService(CrispSupportSettings settings) : _settings(std::move(settings)) {
  if (!_settings.websiteId)
    _settings.websiteId = [] {
      return QString::fromStdString(startup::XboardConfig::current().supportChatWebsiteId).trimmed();
    };
  if (!_settings.clock) _settings.clock = &async::Clock::system();
}

CrispSupportService::~CrispSupportService() { _detachFollower(); }

CrispSupportService& CrispSupportService::shared() {
  static CrispSupportService* service = new CrispSupportService({.makeDriver = [] {
    return sharedFactory() ? sharedFactory()() : std::unique_ptr<CrispChatDriver>();
  }});
  return *service;
}

void CrispSupportService::installDriverFactory(std::function<std::unique_ptr<CrispChatDriver>()> makeDriver) {
  sharedFactory() = std::move(makeDriver);
}

void CrispSupportService::_log(const QString& line) const {
  if (_settings.print)
    _settings.print(line);
  else
    platformLog(LogSeverity::info, line.toStdString());
}

CrispChatDriver& CrispSupportService::_ensureDriver() {
  if (!_driver && _settings.makeDriver) _driver = _settings.makeDriver();
  if (!_driver) throw CrispChatException(CrispChatFailure::startupFailed);
  return *_driver;
}

void CrispSupportService::_detachFollower() {
  if (!_follower) return;
  _follower->attached = false;
  _follower->listening.cancel();
  _follower.reset();
}

QCoro::Task<CrispOpenResult> CrispSupportService::open(CrispSupportDraft draft,
                                                      std::optional<CrispClientIpHolder> holder,
                                                      std::function<bool()> isCurrent,
                                                      std::function<bool()> isMounted) {
  const QString websiteId = _settings.websiteId().trimmed();
  if (websiteId.isEmpty()) co_return CrispOpenResult{CrispChatFailure::notConfigured};
  if (_openInFlight) {
    async::Completer<CrispOpenResult> joined = *_openInFlight;
    co_return co_await joined;
  }
  _detachFollower();
  const int generation = _generation;
  async::Completer<void> cancel = _cancel;
  std::function<bool()> current = [this, generation, isMounted] {
    return _generation == generation && (!isMounted || isMounted());
  };
  async::Completer<CrispOpenResult> done = async::settled(
      _queue.enqueue([this, draft = std::move(draft), holder = std::move(holder), isCurrent = std::move(isCurrent),
                      current, cancel, websiteId]() mutable {
        return _openProcedure(std::move(draft), std::move(holder), std::move(isCurrent), current, cancel,
                              websiteId);
      }));
  _openInFlight = done;
  const int mine = _generation;
  CrispOpenResult result = co_await done;
  // Cleared only while the slot still holds this open: a reset in between forgot it already.
  if (_openInFlight && _generation == mine) _openInFlight.reset();
  co_return result;
}

QCoro::Task<CrispOpenResult> CrispSupportService::_openProcedure(CrispSupportDraft draft,
                                                                std::optional<CrispClientIpHolder> holder,
                                                                std::function<bool()> isCurrent,
                                                                std::function<bool()> current,
                                                                async::Completer<void> cancel, QString websiteId) {
  if (!current()) co_return CrispOpenResult{CrispChatFailure::cancelled};
  CrispChatFailure phase = CrispChatFailure::resetFailed;
  std::optional<CrispChatFailure> failure;
  bool shown = false;
  try {
    CrispChatDriver& driver = _ensureDriver();
    if (_resetPending) {
      try {
        co_await driver.reset(websiteId);
      } catch (...) {
        throw CrispChatException(CrispChatFailure::resetFailed);
      }
      _resetPending = false;
    }
    if (!current()) co_return CrispOpenResult{CrispChatFailure::cancelled};
    phase = CrispChatFailure::startupFailed;
    CrispChatConfiguration configuration{.websiteId = websiteId, .user = draft.user};
    co_await driver.openChat(std::move(configuration));

    phase = CrispChatFailure::sessionNotReady;
    const async::Stopwatch waited(*_settings.clock);
    std::optional<QString> session;
    while (current() && waited.elapsed() < kSessionWait - std::chrono::microseconds(1)) {
      session = co_await readSession(driver, *_settings.clock);
      if (session && !session->isEmpty()) break;
      session.reset();
      async::Completer<void> pause = async::settled(async::delay(kSessionPoll, *_settings.clock));
      co_await async::firstSettled(cancel, pause);
    }
    if (!session) {
      _log(QStringLiteral("[CrispSupport] session_not_ready_or_cancelled"));
      failure = current() ? CrispChatFailure::sessionNotReady : CrispChatFailure::cancelled;
    } else {
      phase = CrispChatFailure::sessionDataFailed;
      for (const auto& [key, value] : draft.sessionData) {
        if (!current()) break;
        if (namesSecret(key)) continue;
        co_await driver.setSessionData(key, value);
      }
      if (current()) {
        co_await driver.show();
        shown = true;
      }
      if (!current()) {
        failure = CrispChatFailure::cancelled;
      } else if (draft.followClientIp && holder) {
        followClientIp(std::move(*holder), *session, std::move(isCurrent));
      }
    }
  } catch (const CrispChatException& error) {
    _log(QStringLiteral("[CrispSupport] open_or_session_data_failed type=") + typeName(typeid(error)));
    failure = error.failure();
  } catch (const std::exception& error) {
    _log(QStringLiteral("[CrispSupport] open_or_session_data_failed type=") + typeName(typeid(error)));
    failure = phase;
  }
  if (failure && *failure != CrispChatFailure::cancelled && !current()) failure = CrispChatFailure::cancelled;
  if (!shown && current() && _driver) {
    try {
      co_await _driver->closeCurrent();
    } catch (...) {
    }
  }
  co_return CrispOpenResult{failure};
}

void CrispSupportService::resetSession() {
  _detachFollower();
  ++_generation;
  async::Completer<void> woken = std::exchange(_cancel, async::Completer<void>{});
  woken.complete();
  _openInFlight.reset();
  const QString websiteId = _settings.websiteId().trimmed();
  async::detach(_queue.enqueue([this, websiteId] { return _resetStep(websiteId); }));
}

QCoro::Task<void> CrispSupportService::_resetStep(QString websiteId) {
  try {
    // Without a window to show the chat in there is no conversation to reset.
    if (!_driver && _settings.makeDriver) _driver = _settings.makeDriver();
    if (!_driver) co_return;
    co_await _driver->reset(websiteId);
    _resetPending = false;
  } catch (...) {
    _resetPending = true;
    _log(QStringLiteral("[CrispSupport] reset_failed"));
  }
}

void CrispSupportService::followClientIp(CrispClientIpHolder holder, QString sessionId,
                                         std::function<bool()> isCurrent) {
  _detachFollower();
  auto follower = std::make_shared<Follower>();
  follower->holder = std::move(holder);
  follower->sessionId = std::move(sessionId);
  follower->isCurrent = std::move(isCurrent);
  _follower = follower;
  std::weak_ptr<Follower> weak = follower;
  if (follower->holder.listen)
    follower->listening = follower->holder.listen([this, weak] {
      if (std::shared_ptr<Follower> alive = weak.lock())
        async::detach(_queue.enqueue([this, alive] { return _pushStep(alive); }));
    });
  async::detach(_queue.enqueue([this, follower] { return _pushStep(follower); }));
}

QCoro::Task<void> CrispSupportService::_pushStep(std::shared_ptr<Follower> follower) {
  if (!follower->attached || !_driver || (follower->isCurrent && !follower->isCurrent())) co_return;
  try {
    const std::optional<QString> session = co_await readSession(*_driver, *_settings.clock);
    if (!session || *session != follower->sessionId || !follower->attached) co_return;
    const QString address = follower->holder.value ? follower->holder.value().value_or(QString()) : QString();
    if (follower->lastPushed == address) co_return;
    if (co_await _driver->pushClientIp(follower->sessionId, address)) follower->lastPushed = address;
  } catch (...) {
    // A failed push is tried again at the next change.
  }
}

}  // namespace korvel::xboard
