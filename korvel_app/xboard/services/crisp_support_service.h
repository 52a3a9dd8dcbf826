#pragma once

// The support chat: one process-wide entry that runs every chat step after the one before,
// voids outdated work at every sign-in and sign-out, and answers a typed result. The window
// that shows the chat is the driver's; the service only tells it what to do.

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/services/crisp_page.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/serial_queue.h"
#include "platform/base/subscription.h"

namespace korvel::xboard {

using models::CrispChatFailure;

// The chat user as the chat box knows them.
struct CrispChatUser {
  QString email;
  QString nickname;
  // The country code of the company's location: the client's locale; empty when unknown.
  QString companyCountry;
};

// What the account screen opens the chat with.
struct CrispSupportDraft {
  std::optional<CrispChatUser> user;
  // Shown to the support staff beside the conversation, sent in this order.
  std::vector<std::pair<QString, QString>> sessionData;
  // Whether the conversation follows the client's exit address.
  bool followClientIp = false;
};

// None: the chat is open.
struct CrispOpenResult {
  std::optional<CrispChatFailure> failure;
  bool operator==(const CrispOpenResult&) const = default;
};

// What the driver opens the chat window with.
struct CrispChatConfiguration {
  QString websiteId;
  // The conversation's segment: the platform the application runs on.
  QString sessionSegment = crispPlatformName();
  bool notifications = false;
  std::optional<CrispChatUser> user;
};

// The steps the service asks of the window that shows the chat. Each fails with a
// CrispChatException that names what went wrong.
class CrispChatDriver {
 public:
  virtual ~CrispChatDriver() = default;
  virtual QCoro::Task<void> openChat(CrispChatConfiguration configuration) = 0;
  // The conversation's id once the chat box reported one; none while it has not.
  virtual QCoro::Task<std::optional<QString>> sessionId() = 0;
  virtual QCoro::Task<void> setSessionData(QString key, QString value) = 0;
  virtual QCoro::Task<void> show() = 0;
  // True only when the address reached the conversation `sessionId`.
  virtual QCoro::Task<bool> pushClientIp(QString sessionId, QString address) = 0;
  virtual QCoro::Task<void> closeCurrent() = 0;
  virtual QCoro::Task<void> reset(QString websiteId) = 0;
};

// A value that changes, such as the support exit address: read now, and told of every change.
struct CrispClientIpHolder {
  std::function<std::optional<QString>()> value;
  std::function<Subscription(std::function<void()> changed)> listen;
};

// The chat service's web page for a browser: https on the embed host, "/chat/embed/",
// `website_id` = the trimmed id.
QUrl crispEmbedUri(const QString& websiteId);

struct CrispSupportSettings {
  // The trimmed chat website id; empty: chat is not configured. Default: the build's.
  std::function<QString()> websiteId;
  // Makes the driver on first use; none: no window can be shown, every open fails to start.
  std::function<std::unique_ptr<CrispChatDriver>()> makeDriver;
  async::Clock* clock = &async::Clock::system();
  // Where the log lines go; empty: the application's log.
  std::function<void(const QString& line)> print;
};

class CrispSupportService {
 public:
  static constexpr std::chrono::seconds kSessionWait{15};
  static constexpr std::chrono::seconds kSessionRead{2};
  static constexpr std::chrono::milliseconds kSessionPoll{500};

  explicit CrispSupportService(CrispSupportSettings settings = {});
  ~CrispSupportService();
  CrispSupportService(const CrispSupportService&) = delete;
  CrispSupportService& operator=(const CrispSupportService&) = delete;

  // The one the application uses.
  static CrispSupportService& shared();
  // Gives the shared service the way to make its window; before any open.
  static void installDriverFactory(std::function<std::unique_ptr<CrispChatDriver>()> makeDriver);

  // Opens the chat for `draft`. `isCurrent` holds while the caller's user and request are the
  // same, `isMounted` while the caller exists. A second open while one runs joins it.
  QCoro::Task<CrispOpenResult> open(CrispSupportDraft draft, std::optional<CrispClientIpHolder> holder,
                                    std::function<bool()> isCurrent, std::function<bool()> isMounted);
  // On every sign-in and sign-out: voids all chat work under way and starts a fresh conversation.
  void resetSession();

  // Runs `step` after all earlier chat work; the queue goes on after a failing step.
  template <typename Step>
  auto enqueue(Step step) {
    return _queue.enqueue(std::move(step));
  }

  // Keeps the conversation `sessionId`'s client address in step with `holder`.
  void followClientIp(CrispClientIpHolder holder, QString sessionId, std::function<bool()> isCurrent);

  // The trimmed chat website id; empty: chat is not configured.
  QString websiteId() const { return _settings.websiteId().trimmed(); }
  int generation() const { return _generation; }
  bool resetPending() const { return _resetPending; }
  bool openInFlight() const { return _openInFlight.has_value(); }
  // The driver, when one was made.
  CrispChatDriver* driver() const { return _driver.get(); }

 private:
  struct Follower;

  QCoro::Task<CrispOpenResult> _openProcedure(CrispSupportDraft draft, std::optional<CrispClientIpHolder> holder,
                                              std::function<bool()> isCurrent, std::function<bool()> current,
                                              async::Completer<void> cancel, QString websiteId);
  QCoro::Task<void> _resetStep(QString websiteId);
  QCoro::Task<void> _pushStep(std::shared_ptr<Follower> follower);
  CrispChatDriver& _ensureDriver();
  void _detachFollower();
  void _log(const QString& line) const;

  CrispSupportSettings _settings;
  async::SerialQueue _queue;
  async::Completer<void> _cancel;
  std::unique_ptr<CrispChatDriver> _driver;
  std::optional<async::Completer<CrispOpenResult>> _openInFlight;
  int _generation = 0;
  bool _resetPending = false;
  std::shared_ptr<Follower> _follower;
};

}  // namespace korvel::xboard
