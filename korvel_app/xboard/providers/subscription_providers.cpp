#include "korvel_app/xboard/providers/subscription_providers.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/bootstrap_decryptor.h"
#include "korvel_app/xboard/services/container_profile_host.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/profile_sync_port.h"
#include "korvel_app/xboard/services/subscription_service_hooks.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/container/state_error.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

namespace {

// The sign-in state's generation, 0 while none is installed or once the container is torn down.
std::function<std::uint64_t()> sessionGenerationIn(container::ProviderContainer& container) {
  return [&container, standing = container.standing()]() -> std::uint64_t {
    if (!standing()) return 0;
    const std::shared_ptr<AuthStateNotifier> auth = container.read(injectedAuthStateProvider);
    return auth ? static_cast<std::uint64_t>(auth->sessionGeneration()) : 0;
  };
}

std::string dataDirectory() {
  const Result<QString>& dir = common::appPath().dataDirPath();
  if (!dir.ok()) throw std::runtime_error("No data directory for the panel index: " + dir.error().toString());
  return dir.value().toStdString();
}

QCoro::Task<std::vector<std::int64_t>> listedProfileIdsOf(std::shared_ptr<ContainerProfileHost> host) {
  auto listing = host->profiles();
  const List<models::Profile> profiles = co_await std::move(listing);
  std::vector<std::int64_t> ids;
  for (const models::Profile& profile : profiles) ids.push_back(profile.id);
  co_return ids;
}

}  // namespace

const container::NotifierProvider<InjectedAuthState> injectedAuthStateProvider("injectedAuthStateProvider");

NodeReadPhase NodeReadPhaseState::build() {
  _phase.onChange([this](NodeReadPhase phase) { setState(phase); });
  return _phase.state();
}

const container::NotifierProvider<NodeReadPhaseState> nodeReadPhaseProvider("nodeReadPhaseProvider");

std::optional<SubscriptionSyncStatus> SubscriptionSyncStatusState::build() {
  if (!_status) {
    const container::Ref self = ref();
    _phaseState = self.read(nodeReadPhaseProvider.notifier());
    _status = std::make_unique<SubscriptionSyncStatusNotifier>(sessionGenerationIn(self.container()),
                                                               _phaseState->phase());
  }
  return _status->state();
}

void SubscriptionSyncStatusState::report(XbSyncOutcome outcome, std::uint64_t revision) {
  if (!_status) return;
  _status->report(outcome, revision);
  setState(_status->state());
}

void SubscriptionSyncStatusState::authStateChanged() {
  if (!_status) return;
  _status->authStateChanged();
  setState(_status->state());
}

const container::NotifierProvider<SubscriptionSyncStatusState> subscriptionSyncStatusProvider(
    "subscriptionSyncStatusProvider");

HeldSubscription NodeProfileHoldState::build() {
  if (!_hold) {
    container::ProviderContainer& container = ref().container();
    _hold = std::make_unique<NodeProfileHold>(sessionGenerationIn(container),
                                              [&container, standing = container.standing()] {
                                                if (!standing()) return false;
                                                const auto auth = container.read(injectedAuthStateProvider);
                                                return auth && auth->state() == AuthState::authenticated;
                                              });
  }
  return HeldSubscription{_hold->held(), _hold->heldRevision()};
}

void NodeProfileHoldState::hold(XbDomainSubscription subscription, std::uint64_t revision) {
  if (!_hold) return;
  _hold->hold(std::move(subscription), revision);
  publish();
}

void NodeProfileHoldState::refreshHeld(std::uint64_t revision, const XbDomainSubscription& data, DateTime now) {
  if (!_hold) return;
  _hold->refreshHeld(revision, data, now);
  publish();
}

void NodeProfileHoldState::authStateChanged() {
  if (!_hold) return;
  _hold->authStateChanged();
  publish();
}

void NodeProfileHoldState::publish() { setState(HeldSubscription{_hold->held(), _hold->heldRevision()}); }

const container::NotifierProvider<NodeProfileHoldState> nodeProfileHoldProvider("nodeProfileHoldProvider");

const container::Provider<std::shared_ptr<EncryptedSubscriptionService>> encryptedSubscriptionServiceProvider(
    "encryptedSubscriptionServiceProvider", [](container::Ref) {
      const startup::XboardConfig& config = startup::XboardConfig::current();
      const std::optional<startup::PanelKey>& key = config.subscriptionKey ? config.subscriptionKey : config.bootstrapKey;
      // Against a panel on this machine over plain http (the stand-in) the downloads may use
      // it too, as the panel's other requests do.
      return std::make_shared<EncryptedSubscriptionService>(
          BootstrapDecryptor(key ? std::optional<DocumentKey>(*key) : std::nullopt),
          EncryptedSubscriptionSettings{.allowLoopbackHttp = config.apiOnLoopbackHttp()});
    });

const container::Provider<std::shared_ptr<XboardDatabase>> xboardDatabaseProvider(
    "xboardDatabaseProvider", [](container::Ref ref) {
      auto database = std::make_shared<XboardDatabase>(&dataDirectory);
      // Closed at once: a close that waited for its answer would wait for ever when the
      // container ends with the application.
      ref.onDispose([database] { database->closeNow(); });
      return database;
    });

const container::FutureProvider<prefs::PrefsStore*> xbSharedPreferences(
    "xbSharedPreferencesProvider", [](container::Ref) -> QCoro::Task<prefs::PrefsStore*> {
      prefs::PrefsStore* store = common::preferences().store();
      if (!store) throw container::StateError("The preferences store could not be opened");
      co_return store;
    });

const container::Provider<std::shared_ptr<XboardSubscriptionService>> subscriptionServiceProvider(
    "subscriptionServiceProvider", [](container::Ref ref) -> std::shared_ptr<XboardSubscriptionService> {
      const std::shared_ptr<panelkit::TokenStorage> tokens = ref.watch(injectedTokenStorageProvider);
      if (!tokens)
        throw container::StateError("subscriptionService 在 tokenStorage 注入前被访问 —— 应先 gate bootstrap 完成");
      const std::shared_ptr<XboardService> facade = ref.watch(xboardServiceProvider);
      const std::shared_ptr<EncryptedSubscriptionService> encrypted = ref.watch(encryptedSubscriptionServiceProvider);
      const std::shared_ptr<XboardDatabase> database = ref.watch(xboardDatabaseProvider);

      container::ProviderContainer& container = ref.container();
      const std::function<bool()> standing = container.standing();
      auto host = std::make_shared<ContainerProfileHost>(container, [mounted = ref.mountedFlag()] {
        return mounted.isMounted();
      });
      auto port = std::make_shared<MarletProfileSyncPort>(host);

      SubscriptionServiceWiring wiring;
      wiring.raceController = [&container, standing]() -> EndpointRaceController* {
        return standing() ? container.read(injectedRaceControllerProvider).get() : nullptr;
      };
      wiring.alive = standing;
      wiring.listedProfileIds = [host] { return listedProfileIdsOf(host); };
      SubscriptionSyncHooks hooks = subscriptionServiceHooks(std::move(wiring));
      // The revision, the outcome and the phase go through the container's states.
      const std::function<std::uint64_t()> revision = sessionGenerationIn(container);
      hooks.revision = revision;
      hooks.outcomeSink = [&container, standing, revision](XbSyncOutcome outcome, std::uint64_t at) {
        if (!standing() || revision() != at) return;
        container.read(subscriptionSyncStatusProvider.notifier())->report(outcome, at);
      };
      hooks.markLoading = [&container, standing] {
        if (standing()) container.read(nodeReadPhaseProvider.notifier())->set(NodeReadPhase::loading);
      };

      EncryptedDownload download = [encrypted](std::string url, http::CancelToken cancel,
                                               std::vector<BootstrapEndpoint> endpoints, bool regionSplit) {
        return encrypted->fetch(std::move(url), std::move(cancel), std::move(endpoints), regionSplit);
      };
      auto service = XboardSubscriptionService::create(
          std::make_shared<FacadeSubscriptionReader>(facade), std::move(download), std::move(port), database,
          [tokens] { return tokens->readToken(); }, std::move(hooks));
      ref.onDispose([weak = std::weak_ptr<XboardSubscriptionService>(service)] {
        if (auto live = weak.lock()) live->dispose();
      });
      return service;
    });

}  // namespace korvel::xboard
