#include "korvel_app/xboard/providers/user_profile_provider.h"

#include <string>
#include <utility>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/container/state_error.h"

namespace korvel::xboard {

namespace {

// The panel service of the moment; none when it cannot be built now.
std::shared_ptr<XboardService> currentService(const container::Ref& ref) {
  try {
    return ref.read(xboardServiceProvider);
  } catch (...) {
    return nullptr;
  }
}

bool isSignedIn(const AuthStateNotifier& session) { return session.state() == AuthState::authenticated; }

// Whether a read begun under `session` at `revision` with `service` still speaks for the account
// shown: no sign-out, new sign-in or new service came while it ran.
bool isStillCurrent(const container::Ref& ref, const AuthStateNotifier& session, int revision,
                    const std::shared_ptr<XboardService>& service) {
  return ref.mounted() && session.sessionGeneration() == revision && currentService(ref) == service;
}

QCoro::Task<std::optional<AccountDisplay>> readDiskDisplay(container::Ref ref) {
  if (ref.watch(authStateProvider) != AuthState::authenticated) co_return std::nullopt;
  const std::shared_ptr<panelkit::TokenStorage> tokens = ref.read(injectedTokenStorageProvider);
  if (!tokens) co_return std::nullopt;
  const std::shared_ptr<XboardService> service = ref.read(xboardServiceProvider);
  const std::shared_ptr<AuthStateNotifier> session = ref.read(authStateProvider.notifier())->session();
  const int revision = session->sessionGeneration();
  const std::shared_ptr<PrefsSubscriptionCache> cache = ref.read(xbSubscriptionCacheProvider);
  if (!cache) co_return std::nullopt;

  auto reading = tokens->readToken();
  const std::optional<std::string> token = co_await std::move(reading);
  if (!token || token->empty() || !ref.mounted()) co_return std::nullopt;
  auto loading = cache->read(userIdHash(token));
  const std::optional<XbDomainSubscription> cached = co_await std::move(loading);
  if (!cached || !isStillCurrent(ref, *session, revision, service)) co_return std::nullopt;
  co_return AccountDisplay{*cached, revision, service};
}

QCoro::Task<XbDomainSubscription> readAccount(container::Ref ref) {
  const std::shared_ptr<AuthStateNotifier> session = ref.read(authStateProvider.notifier())->session();
  const int revision = session->sessionGeneration();
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  const RecoveryFailureHook onFailure = retryOnNetworkRecovery(ref, [ref, session, revision, service] {
    return isSignedIn(*session) && session->sessionGeneration() == revision && currentService(ref) == service;
  });

  auto reading = service->getSubscription();
  const XbResult<XbDomainSubscription> result = co_await std::move(reading);
  // A sign-out, a new sign-in or a new service while the read ran: its answer belongs to none.
  if (!isStillCurrent(ref, *session, revision, service) || ref.read(authStateProvider.notifier())->session() != session)
    throw container::StateError(kAccountReadSuperseded);
  if (!result.isSuccess()) {
    onFailure(result.error());
    rethrowDomainError(result.error());
  }
  const XbDomainSubscription& data = result.value();
  ref.read(lastAccountDisplayProvider.notifier())->remember(revision, service, data);
  ref.read(nodeProfileHoldProvider.notifier())->refreshHeld(static_cast<std::uint64_t>(revision), data);
  co_return XbDomainSubscription(data);
}

}  // namespace

std::optional<std::chrono::milliseconds> noAutomaticAccountRetry(int, const std::exception_ptr&) { return std::nullopt; }

std::optional<AccountDisplay> LastAccountDisplay::build() {
  ref().watch(authStateProvider);
  return std::nullopt;
}

void LastAccountDisplay::remember(int revision, std::shared_ptr<XboardService> service, XbDomainSubscription data) {
  // Brought up to date first: a sign-in change not yet seen would clear what is kept now.
  (void)state();
  if (ref().read(authStateProvider) != AuthState::authenticated) return;
  setState(AccountDisplay{std::move(data), revision, std::move(service)});
}

const container::NotifierProvider<LastAccountDisplay> lastAccountDisplayProvider("lastAccountDisplayProvider");

const container::FutureProvider<std::optional<AccountDisplay>> diskDisplayProvider(
    "diskDisplayProvider",
    [](container::Ref ref) -> QCoro::Task<std::optional<AccountDisplay>> {
      try {
        auto reading = readDiskDisplay(ref);
        co_return co_await std::move(reading);
      } catch (...) {
        // The card then waits for the account read.
      }
      co_return std::nullopt;
    },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

const container::FutureProvider<XbDomainSubscription> userProfileProvider(
    "userProfileProvider", [](container::Ref ref) { return readAccount(std::move(ref)); }, container::Lifetime::kept,
    noAutomaticAccountRetry);

}  // namespace korvel::xboard
