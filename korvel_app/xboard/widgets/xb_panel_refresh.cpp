#include "korvel_app/xboard/widgets/xb_panel_refresh.h"

#include <optional>
#include <utility>

#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/container/container.h"
#include "platform/container/providers.h"
#include "platform/records/datetime.h"

namespace korvel::xboard {

namespace {

using models::XbSyncOutcome;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The sign-in state object and its generation, as a refresh remembers them.
struct SessionMark {
  std::shared_ptr<AuthStateNotifier> session;
  int generation = 0;
};

SessionMark sessionOf(container::ProviderContainer& container) {
  std::shared_ptr<AuthStateNotifier> session = container.read(authStateProvider.notifier())->session();
  const int generation = session->sessionGeneration();
  return {std::move(session), generation};
}

bool signedIn(container::ProviderContainer& container) {
  return container.read(authStateProvider) == AuthState::authenticated;
}

bool sameSession(container::ProviderContainer& container, const SessionMark& mark) {
  const SessionMark now = sessionOf(container);
  return now.session == mark.session && now.generation == mark.generation;
}

bool offline(container::ProviderContainer& container) { return container.read(interfaceUnavailableProvider); }

// The account read afresh; whether it failed.
QCoro::Task<bool> rereadAccount(container::ProviderContainer* container) {
  container->invalidate(userProfileProvider);
  try {
    auto reading = container->read(userProfileProvider.future());
    co_await std::move(reading);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<void> runUpdateCheck(XbAccountRefresh::UpdateCheck check) {
  if (!check) co_return;
  try {
    auto checking = check();
    co_await std::move(checking);
  } catch (...) {
  }
}

// The sync service of the current sign-in, or none while it cannot be made.
std::shared_ptr<XboardSubscriptionService> currentSyncService(container::ProviderContainer& container) {
  try {
    return container.read(subscriptionServiceProvider);
  } catch (...) {
    return nullptr;
  }
}

bool expiredOrUsedUp(const XbDomainSubscription& s, DateTime now) {
  const bool expired = s.expiredAt && s.expiredAt->microsecondsSinceEpoch() <= now.microsecondsSinceEpoch();
  const bool usedUp = s.planId && s.totalBytes > 0 && s.usedBytes >= s.totalBytes;
  return expired || usedUp;
}

}  // namespace

const char* nodeRefreshFailureText(XbSyncOutcome outcome) {
  switch (outcome) {
    case XbSyncOutcome::subscriptionExpired: return "套餐已过期，请前往续费 / 购买";
    case XbSyncOutcome::trafficExhausted: return "本周期流量已用尽，请重置流量或更改套餐";
    case XbSyncOutcome::noSubscription: return "当前套餐无可用线路，请购买套餐";
    case XbSyncOutcome::authExpired: return "登录已过期，请重新登录";
    default: return "节点信息刷新失败，请稍后重试";
  }
}

// ---- account ----

struct XbAccountRefresh::State {
  State(container::ProviderContainer& c, QWidget* t, Hooks h, async::Clock& clock)
      : container(c), tab(t), hooks(std::move(h)), throttle(
                                                       [this] {
                                                         if (tab && hooks.repaint) hooks.repaint();
                                                       },
                                                       clock) {
    // A new sign-in starts free: no cool-down, and no refresh of the old one left marked.
    signIn = container.listen(authStateProvider, [this](const AuthState&) {
      throttle.resetThrottle();
      setRunning(false, false);
    });
  }
  container::ProviderContainer& container;
  QPointer<QWidget> tab;
  Hooks hooks;
  XbRefreshThrottleGuard throttle;
  bool refreshing = false;
  bool forced = false;
  // Raised by every refresh: an older one leaves the flags of a newer one alone.
  std::uint64_t run = 0;
  // False once the controller is gone: a refresh under way then only finishes its awaits.
  bool alive = true;
  Subscription signIn;

  bool mounted() const { return alive && tab; }
  bool activeTab() const { return !hooks.isActiveTab || hooks.isActiveTab(); }
  void setRunning(bool running, bool force) {
    refreshing = running;
    forced = force;
    if (mounted() && hooks.repaint) hooks.repaint();
  }
};

XbAccountRefresh::XbAccountRefresh(container::ProviderContainer& container, QWidget* tab, Hooks hooks,
                                   async::Clock& clock)
    : _state(std::make_shared<State>(container, tab, std::move(hooks), clock)) {
  if (!_state->hooks.updateCheck)
    _state->hooks.updateCheck = [&container] { return XbUpdateService::checkAndPublish(container); };
}

XbAccountRefresh::~XbAccountRefresh() {
  _state->alive = false;
  _state->signIn = {};
  _state->throttle.resetThrottle();
}

bool XbAccountRefresh::refreshing() const { return _state->refreshing; }
bool XbAccountRefresh::forced() const { return _state->forced; }
const XbRefreshThrottleGuard& XbAccountRefresh::throttle() const { return _state->throttle; }
XbRefreshThrottleGuard& XbAccountRefresh::throttle() { return _state->throttle; }

QCoro::Task<void> XbAccountRefresh::reloadAccount(bool force) {
  const std::shared_ptr<State> s = _state;
  container::ProviderContainer& container = s->container;
  if (!signedIn(container) || s->refreshing || s->forced) co_return;
  const container::AsyncValue<XbDomainSubscription> profile = container.read(userProfileProvider);
  if (profile.isLoading() && !profile.hasValue()) co_return;
  if (offline(container)) {
    XbCenterToast::showError(s->tab, text(kRefreshOfflineText));
    co_return;
  }
  if (!force && s->throttle.isThrottled()) {
    XbCenterToast::showShort(s->tab, text("信息刚刷新过，请稍后再试"));
    co_return;
  }
  const SessionMark mark = sessionOf(container);
  const std::uint64_t run = ++s->run;
  s->setRunning(true, force);

  // The update check runs beside the read; only the read decides the outcome.
  auto updating = runUpdateCheck(force ? XbAccountRefresh::UpdateCheck() : s->hooks.updateCheck);
  auto reading = rereadAccount(&container);
  const bool read = co_await std::move(reading);
  co_await std::move(updating);

  const bool current = s->mounted() && sameSession(container, mark);
  if (read) {
    if (current) {
      if (!force) {
        if (s->hooks.refreshed) s->hooks.refreshed();
        s->throttle.startThrottle();
      }
      if (s->activeTab()) XbCenterToast::showSuccess(s->tab, text("个人信息已安全更新"));
    }
  } else if (current && s->activeTab() && signedIn(container) && container.read(userProfileProvider).hasError()) {
    XbCenterToast::showError(s->tab, text("个人信息刷新失败，请稍后重试"));
  }
  // Also after a change of the sign-in that left the state as it was.
  if (s->mounted() && s->run == run) s->setRunning(false, false);
}

// ---- nodes ----

struct XbNodeRefresh::State {
  State(container::ProviderContainer& c, QWidget* t, std::function<void()> r, async::Clock& clock)
      : container(c), tab(t), repaint(std::move(r)), throttle(
                                                         [this] {
                                                           if (tab && repaint) repaint();
                                                         },
                                                         clock) {
    signIn = container.listen(authStateProvider, [this](const AuthState&) { throttle.resetThrottle(); });
  }
  container::ProviderContainer& container;
  QPointer<QWidget> tab;
  std::function<void()> repaint;
  XbRefreshThrottleGuard throttle;
  bool refreshing = false;
  std::uint64_t counter = 0;
  bool alive = true;
  Subscription signIn;

  bool mounted() const { return alive && tab; }
  void setRefreshing(bool running) {
    refreshing = running;
    if (mounted() && repaint) repaint();
  }
};

XbNodeRefresh::XbNodeRefresh(container::ProviderContainer& container, QWidget* tab, std::function<void()> repaint,
                             async::Clock& clock)
    : _state(std::make_shared<State>(container, tab, std::move(repaint), clock)) {}

XbNodeRefresh::~XbNodeRefresh() {
  _state->alive = false;
  _state->signIn = {};
  _state->throttle.resetThrottle();
}

bool XbNodeRefresh::refreshing() const { return _state->refreshing; }
const XbRefreshThrottleGuard& XbNodeRefresh::throttle() const { return _state->throttle; }
XbRefreshThrottleGuard& XbNodeRefresh::throttle() { return _state->throttle; }

QCoro::Task<void> XbNodeRefresh::refreshNodes() {
  const std::shared_ptr<State> s = _state;
  container::ProviderContainer& container = s->container;
  if (!signedIn(container) || s->refreshing) co_return;
  if (offline(container)) {
    XbCenterToast::showError(s->tab, text(kRefreshOfflineText));
    co_return;
  }
  if (s->throttle.isThrottled()) {
    XbCenterToast::showShort(s->tab, text("节点刚刷新过，请稍后再试"));
    co_return;
  }
  const SessionMark mark = sessionOf(container);
  const std::uint64_t counter = ++s->counter;
  s->setRefreshing(true);
  const auto owns = [&] {
    return s->mounted() && s->counter == counter && sameSession(container, mark) && signedIn(container);
  };
  const auto revision = static_cast<std::uint64_t>(mark.generation);
  const auto status = container.read(subscriptionSyncStatusProvider.notifier());
  const auto latestOk = [&] {
    const std::optional<SubscriptionSyncStatus> latest = container.read(subscriptionSyncStatusProvider);
    return latest && latest->outcome == XbSyncOutcome::ok;
  };
  const std::uint64_t reportsBefore = status->reportCount();

  XbSyncOutcome outcome = XbSyncOutcome::failed;
  const std::shared_ptr<XboardSubscriptionService> service = currentSyncService(container);
  if (service) {
    try {
      auto syncing = service->sync(true);
      outcome = co_await std::move(syncing);
    } catch (...) {
      outcome = XbSyncOutcome::failed;
    }
  }

  const auto sameSync = [&] { return service && currentSyncService(container) == service; };
  if (owns() && sameSync()) {
    if (outcome != XbSyncOutcome::ok || status->reportCount() == reportsBefore || latestOk())
      status->report(outcome, revision);
    bool stop = false;
    if (outcome == XbSyncOutcome::ok && latestOk()) {
      const HeldSubscription held = container.read(nodeProfileHoldProvider);
      std::optional<XbDomainSubscription> account;
      if (held.subscription && held.revision == revision) account = held.subscription;
      if (!account) {
        const container::AsyncValue<XbDomainSubscription> profile = container.read(userProfileProvider);
        if (profile.hasValue()) account = profile.requireValue();
      }
      if (account && expiredOrUsedUp(*account, DateTime::now())) {
        container.read(nodeProfileHoldProvider.notifier())->hold(*account, revision);
        const std::shared_ptr<XboardService> panel = xbServiceOrNull(container);
        auto reading = rereadAccount(&container);
        const bool read = co_await std::move(reading);
        const bool rereadOwns = owns() && sameSync() && xbServiceOrNull(container) == panel;
        if (!read && rereadOwns && latestOk())
          XbCenterToast::showError(s->tab, text("账号资料未能更新，请稍后重试"));
        stop = !read || !rereadOwns;
      }
    }
    if (!stop && owns() && sameSync() && outcome == XbSyncOutcome::ok) {
      s->throttle.startThrottle();
      if (latestOk()) XbCenterToast::showSuccess(s->tab, text("节点信息已安全更新"));
    }
  }

  if (s->mounted() && s->counter == counter) s->setRefreshing(false);
  // An outcome of an earlier sign-in is not shown.
  if (s->mounted() && outcome != XbSyncOutcome::ok && sameSession(container, mark))
    XbCenterToast::showError(s->tab, text(nodeRefreshFailureText(outcome)));
}

}  // namespace korvel::xboard
