#include "korvel_app/xboard/providers/auth_state_provider.h"

#include <optional>
#include <string>
#include <utility>

#include "korvel_app/xboard/providers/auth_expiry_notice_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/pending_order_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "platform/container/state_error.h"

namespace korvel::xboard {

namespace {

QCoro::Task<void> endSubscriptionSession(std::shared_ptr<XboardSubscriptionService> service,
                                         std::optional<std::string> owner) {
  auto ending = service->endSession(std::move(owner));
  co_await std::move(ending);
}

QCoro::Task<void> nothingToEnd() { co_return; }

// The sync's states follow the sign-in: every change resets them.
template <class P>
void resetOnSignInChange(container::ProviderContainer& container, const P& provider) {
  if (container.exists(provider)) container.read(provider.notifier())->authStateChanged();
}

}  // namespace

AuthStateHolder::~AuthStateHolder() {
  if (_session) _session->dispose();
}

AuthState AuthStateHolder::build() {
  session();
  return _session->state();
}

const std::shared_ptr<AuthStateNotifier>& AuthStateHolder::session() {
  if (_session) return _session;
  container::ProviderContainer& container = ref().container();
  const std::function<bool()> standing = container.standing();
  const container::MountedFlag mounted = mountedFlag();

  AuthStateHooks hooks;
  hooks.readService = [&container, standing]() -> std::shared_ptr<XboardService> {
    if (!standing()) throw container::StateError("The provider container has ended");
    return container.read(xboardServiceProvider);
  };
  hooks.invalidateService = [&container, standing] {
    if (standing()) container.invalidate(xboardServiceProvider);
  };
  hooks.invalidateSubscriptionService = [&container, standing] {
    if (standing()) container.invalidate(subscriptionServiceProvider);
  };
  hooks.cleanUpProfiles = [&container, standing](std::optional<std::string> owner) -> QCoro::Task<void> {
    if (!standing()) return nothingToEnd();
    return endSubscriptionSession(container.read(subscriptionServiceProvider), std::move(owner));
  };
  hooks.invalidateAccount = [&container, standing] {
    if (!standing()) return;
    container.invalidate(userProfileProvider);
    container.invalidate(pendingOrderProvider);
    container.invalidate(inviteInfoProvider);
    container.invalidate(commissionRecordsProvider);
    container.invalidate(withdrawConfigProvider);
  };
  hooks.onStateChanged = [this, mounted](AuthState next) {
    if (mounted) stateChanged(next);
  };
  hooks.raiseExpiryNotice = [&container, standing] {
    if (standing()) container.read(authExpiryNoticeProvider.notifier())->raise();
  };
  _session = std::make_shared<AuthStateNotifier>(std::move(hooks));

  // The subscription sync reads the session generation from the injected holder.
  const auto injected = container.read(injectedAuthStateProvider.notifier());
  if (!injected->state()) injected->set(_session);
  return _session;
}

void AuthStateHolder::stateChanged(AuthState next) {
  const bool changed = state() != next;
  setState(next);
  if (!changed) return;
  container::ProviderContainer& container = ref().container();
  resetOnSignInChange(container, nodeReadPhaseProvider);
  resetOnSignInChange(container, subscriptionSyncStatusProvider);
  resetOnSignInChange(container, nodeProfileHoldProvider);
}

const container::NotifierProvider<AuthStateHolder> authStateProvider("authStateProvider");

int xbSessionRevision(container::ProviderContainer& container) {
  return container.read(authStateProvider.notifier())->session()->sessionGeneration();
}

}  // namespace korvel::xboard
