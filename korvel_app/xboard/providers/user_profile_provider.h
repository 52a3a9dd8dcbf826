#pragma once

// The signed-in account: its read with the checks that drop a read overtaken by a sign-out, a
// new sign-in or a new panel service; the last account read of this sign-in; and the one kept
// on disk from an earlier run, for the account card while the read is loading or failed.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

inline constexpr const char* kAccountReadSuperseded = "Account profile request superseded";

// The account reads are never retried by the container: the network recovery re-runs them.
std::optional<std::chrono::milliseconds> noAutomaticAccountRetry(int retries, const std::exception_ptr& error);

// An account read with the sign-in (its session generation) and the service it was made with;
// valid only while both are still the current ones.
struct AccountDisplay {
  XbDomainSubscription data;
  int revision = 0;
  std::shared_ptr<XboardService> service;
  bool operator==(const AccountDisplay&) const = default;
};

// Emptied by every change of the sign-in state.
class LastAccountDisplay final : public container::Notifier<std::optional<AccountDisplay>> {
 public:
  std::optional<AccountDisplay> build() override;
  // Kept only while signed in.
  void remember(int revision, std::shared_ptr<XboardService> service, XbDomainSubscription data);
};
extern const container::NotifierProvider<LastAccountDisplay> lastAccountDisplayProvider;

// The cached account of the stored token, for the current sign-in and service only; none in
// every other case and on any failure.
extern const container::FutureProvider<std::optional<AccountDisplay>> diskDisplayProvider;

// The account read. A read overtaken by another build, a sign-in change or a new service fails
// with kAccountReadSuperseded and leaves nothing behind; a recoverable failure is read again
// when the network comes back.
extern const container::FutureProvider<XbDomainSubscription> userProfileProvider;

}  // namespace korvel::xboard
