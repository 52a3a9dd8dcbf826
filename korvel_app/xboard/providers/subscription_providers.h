#pragma once

// The subscription sync as the container hands it out: the one encrypted download service, the
// panel's profile index database, the sync service of the current sign-in, the preferences store
// the subscription cache lives in, and the three states the screens follow of the sync.

#include <cstdint>
#include <memory>
#include <optional>

#include "korvel_app/xboard/data/xboard_database.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/services/encrypted_subscription_service.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/services/subscription_sync_status.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {

// The sign-in state the sync's revision and the hold are read from; installed by the panel
// module, nothing before.
class InjectedAuthState final : public InjectedHolder<AuthStateNotifier> {};
extern const container::NotifierProvider<InjectedAuthState> injectedAuthStateProvider;

// The node read phase: idle at first.
class NodeReadPhaseState final : public container::Notifier<NodeReadPhase> {
 public:
  NodeReadPhase build() override;
  void set(NodeReadPhase phase) { _phase.set(phase); }
  void authStateChanged() { _phase.authStateChanged(); }
  // The phase the status report moves; its changes reach this state.
  NodeReadPhaseNotifier& phase() { return _phase; }

 private:
  NodeReadPhaseNotifier _phase;
};
extern const container::NotifierProvider<NodeReadPhaseState> nodeReadPhaseProvider;

// The last outcome stored for the current sign-in, or none; `reportCount` grows with every stored
// report.
class SubscriptionSyncStatusState final : public container::Notifier<std::optional<SubscriptionSyncStatus>> {
 public:
  std::optional<SubscriptionSyncStatus> build() override;
  std::uint64_t reportCount() const { return _status ? _status->reportCount() : 0; }
  void report(XbSyncOutcome outcome, std::uint64_t revision);
  void authStateChanged();

 private:
  std::shared_ptr<NodeReadPhaseState> _phaseState;
  std::unique_ptr<SubscriptionSyncStatusNotifier> _status;
};
extern const container::NotifierProvider<SubscriptionSyncStatusState> subscriptionSyncStatusProvider;

// The subscription the nodes tab holds with the revision it was held in; none held at first.
struct HeldSubscription {
  std::optional<XbDomainSubscription> subscription;
  std::optional<std::uint64_t> revision;
  bool operator==(const HeldSubscription&) const = default;
};

class NodeProfileHoldState final : public container::Notifier<HeldSubscription> {
 public:
  HeldSubscription build() override;
  void hold(XbDomainSubscription subscription, std::uint64_t revision);
  void refreshHeld(std::uint64_t revision, const XbDomainSubscription& data, DateTime now = DateTime::now());
  void authStateChanged();

 private:
  void publish();
  std::unique_ptr<NodeProfileHold> _hold;
};
extern const container::NotifierProvider<NodeProfileHoldState> nodeProfileHoldProvider;

// The one encrypted download service of the process, with the build's subscription key.
extern const container::Provider<std::shared_ptr<EncryptedSubscriptionService>> encryptedSubscriptionServiceProvider;

// The profile index under the data directory; closed when the provider is disposed.
extern const container::Provider<std::shared_ptr<XboardDatabase>> xboardDatabaseProvider;

// The application's preferences store once it is open; fails when it cannot be opened.
extern const container::FutureProvider<prefs::PrefsStore*> xbSharedPreferences;

// The sync of the current sign-in; fails with a state error until the token storage is installed,
// disposed with the provider.
extern const container::Provider<std::shared_ptr<XboardSubscriptionService>> subscriptionServiceProvider;

}  // namespace korvel::xboard
