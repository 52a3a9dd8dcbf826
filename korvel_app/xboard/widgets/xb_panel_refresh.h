#pragma once

// The manual refreshes of the account tab and the nodes tab. Both run only while signed in,
// refuse while offline, cool down for a minute after a refresh that went through, and drop
// what they would write or show once the sign-in changed meanwhile; a change of the sign-in
// also ends the cool-down. Each tab holds its controller.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/async/clock.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

inline constexpr const char* kRefreshOfflineText = "未检测到网络连接，请连接网络后重试";

// The account tab's refresh: the account read and, unless forced, the update check.
class XbAccountRefresh {
 public:
  // Checks for an application update and publishes or clears what it finds; never fails.
  using UpdateCheck = std::function<QCoro::Task<void>()>;

  struct Hooks {
    // Whether the account tab is the tab shown.
    std::function<bool()> isActiveTab;
    // None: the update service's check (XbUpdateService::checkAndPublish).
    UpdateCheck updateCheck;
    // After a refresh that went through, for the tab's own reads (the rebate rate).
    std::function<void()> refreshed;
    // The refresh started or ended, or a second of the cool-down passed.
    std::function<void()> repaint;
  };

  XbAccountRefresh(container::ProviderContainer& container, QWidget* tab, Hooks hooks,
                   async::Clock& clock = async::Clock::system());
  ~XbAccountRefresh();

  // `force` skips the cool-down and the update check.
  QCoro::Task<void> reloadAccount(bool force);

  bool refreshing() const;
  bool forced() const;
  const XbRefreshThrottleGuard& throttle() const;
  XbRefreshThrottleGuard& throttle();

  struct State;

 private:
  std::shared_ptr<State> _state;
};

// The nodes tab's refresh: a forced subscription sync, and a re-read of the account when it
// still looks expired or used up.
class XbNodeRefresh {
 public:
  // `repaint`: the refresh started or ended, or a second of the cool-down passed.
  XbNodeRefresh(container::ProviderContainer& container, QWidget* tab, std::function<void()> repaint = {},
                async::Clock& clock = async::Clock::system());
  ~XbNodeRefresh();

  QCoro::Task<void> refreshNodes();

  bool refreshing() const;
  const XbRefreshThrottleGuard& throttle() const;
  XbRefreshThrottleGuard& throttle();

  struct State;

 private:
  std::shared_ptr<State> _state;
};

// The toast text of a sync outcome other than ok.
const char* nodeRefreshFailureText(models::XbSyncOutcome outcome);

}  // namespace korvel::xboard
