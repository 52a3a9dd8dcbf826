#pragma once

// Turns the signed-in user's panel subscription into one selected local profile: the subscribe
// URL from the panel, the enciphered download from the subscription endpoints, then, on the
// owner's mutation queue, the profile's file, row, index row and selection. Between every two
// waits it checks that the sign-in which started the pass is still the current one, and undoes
// what the pass did when it is not. One service per sign-in.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/data/xboard_database.h"
#include "korvel_app/xboard/models/bootstrap_payload.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/models/xb_result.h"
#include "korvel_app/xboard/services/encrypted_subscription_service.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/profile_sync_port.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {

using models::XbSyncOutcome;

inline constexpr const char* kPanelProfileLabel = "我的套餐";
// The origin (scheme, host, explicit port) of the URL that delivered the content; none without a
// host.
std::optional<std::string> originOf(std::string_view url);

// What the service reads of the panel facade.
class SubscriptionPanelReader {
 public:
  virtual ~SubscriptionPanelReader() = default;
  virtual QCoro::Task<XbResult<std::string>> getSubscribeUrl() = 0;
  virtual QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() = 0;
};

// The two reads through the panel facade.
class FacadeSubscriptionReader : public SubscriptionPanelReader {
 public:
  explicit FacadeSubscriptionReader(std::shared_ptr<XboardService> facade) : _facade(std::move(facade)) {}
  QCoro::Task<XbResult<std::string>> getSubscribeUrl() override { return _facade->getSubscribeUrl(); }
  QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() override { return _facade->getSubscription(); }

 private:
  std::shared_ptr<XboardService> _facade;
};

// The token storage, as far as the service reads it.
using AccessTokenReader = std::function<QCoro::Task<std::optional<std::string>>()>;

using EncryptedDownload = std::function<QCoro::Task<EncryptedSubscriptionResult>(
    std::string subscribeUrl, http::CancelToken cancel, std::vector<BootstrapEndpoint> endpoints, bool regionSplit)>;

struct SubscriptionSyncHooks {
  // The auth revision: the sign-in state's session generation.
  std::function<std::uint64_t()> revision;
  std::function<void(XbSyncOutcome, std::uint64_t revision)> outcomeSink;
  std::function<void()> markLoading;
  std::function<std::vector<BootstrapEndpoint>()> subscriptionEndpoints;
  std::function<bool()> regionSplit;
  // Empty: no race controller to tell.
  std::function<void(const std::string& origin)> winnerReporter;
  // The ids of the application's profile list.
  std::function<QCoro::Task<std::vector<std::int64_t>>()> listedProfileIds;
  // Crash reporting with a place label.
  std::function<void(std::exception_ptr, std::string where)> report;
};

struct SubscriptionSyncSettings {
  async::Clock* clock = &async::Clock::system();
  std::vector<std::chrono::milliseconds> retryDelays{std::chrono::seconds(3), std::chrono::seconds(10)};
};

class XboardSubscriptionService : public std::enable_shared_from_this<XboardSubscriptionService> {
 public:
  static std::shared_ptr<XboardSubscriptionService> create(std::shared_ptr<SubscriptionPanelReader> service,
                                                           EncryptedDownload download,
                                                           std::shared_ptr<MarletProfileSyncPort> syncPort,
                                                           std::shared_ptr<XboardDatabase> database,
                                                           AccessTokenReader tokenStorage, SubscriptionSyncHooks hooks,
                                                           SubscriptionSyncSettings settings = {});
  ~XboardSubscriptionService();

  // Never fails. Calls during a pass share its outcome; a forced one adds at most one pass.
  QCoro::Task<XbSyncOutcome> sync(bool force = false, bool isRetry = false);
  void dispose();
  // Stops the service for good and removes the owner's indexed profiles (once). Without an owner
  // it is the one of the token still stored.
  QCoro::Task<void> endSession(std::optional<std::string> ownerHash);
  // Fires a pending retry at once.
  void retryNow();
  // A network recovery: a pass that failed for network reasons in this sign-in is made again.
  QCoro::Task<void> onNetworkRecovered(std::uint64_t recoveryCount);

  bool retryPending() const { return _retryTimer.active(); }
  // A sync pass runs now.
  bool syncInFlight() const { return _inFlight.has_value(); }
  int retryCount() const { return _retryCount; }
  const std::string& stage() const { return _stage; }

 private:
  XboardSubscriptionService(std::shared_ptr<SubscriptionPanelReader> service, EncryptedDownload download,
                            std::shared_ptr<MarletProfileSyncPort> syncPort, std::shared_ptr<XboardDatabase> database,
                            AccessTokenReader tokenStorage, SubscriptionSyncHooks hooks,
                            SubscriptionSyncSettings settings);

  bool _isCurrent(std::uint64_t revision) const;
  QCoro::Task<bool> _tokenStillMatches(std::string owner, std::uint64_t revision);
  QCoro::Task<void> _run(std::uint64_t revision, async::Completer<XbSyncOutcome> done);
  QCoro::Task<XbSyncOutcome> _pass(std::string owner, std::uint64_t revision);
  QCoro::Task<XbSyncOutcome> _mutateProfile(std::string owner, std::uint64_t revision, std::string content);
  QCoro::Task<void> _rollback(std::int64_t id, const ProfileRecoveryOwner& owner);
  void _scheduleRetry(const std::string& owner, std::uint64_t revision);
  QCoro::Task<void> _fireRetry();
  QCoro::Task<void> _cleanup(std::string owner);
  void _report(std::exception_ptr error, std::string where) const;

  std::shared_ptr<SubscriptionPanelReader> _service;
  EncryptedDownload _download;
  std::shared_ptr<MarletProfileSyncPort> _syncPort;
  std::shared_ptr<XboardDatabase> _database;
  AccessTokenReader _tokenStorage;
  SubscriptionSyncHooks _hooks;
  SubscriptionSyncSettings _settings;

  Subscription _retryTimer;
  std::optional<std::string> _retryOwnerHash;
  std::optional<std::uint64_t> _retryRevision;
  std::uint64_t _generation = 0;
  int _retryCount = 0;
  bool _retryable = false;
  bool _networkFailure = false;
  std::optional<std::uint64_t> _lastNetworkFailedRevision;
  std::uint64_t _lastRecoveryEpoch = 0;
  bool _disposed = false;
  bool _signedOut = false;
  std::optional<http::CancelToken> _downloadCancelToken;
  std::string _stage = "idle";
  std::optional<async::Completer<XbSyncOutcome>> _inFlight;
  bool _pendingForce = false;
  std::optional<std::string> _cleanupOwner;
  std::optional<async::Completer<void>> _cleanupFuture;
};

}  // namespace korvel::xboard
