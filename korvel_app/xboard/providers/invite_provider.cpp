#include "korvel_app/xboard/providers/invite_provider.h"

#include <utility>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "platform/base/strings.h"

namespace korvel::xboard {

namespace {

// The process's one holder of the present commission session; never rebuilt by sign-in changes.
struct LedgerCache {
  std::shared_ptr<CommissionSession> session;
};

const container::Provider<std::shared_ptr<LedgerCache>> ledgerCacheProvider(
    "ledgerCacheProvider", [](container::Ref) { return std::make_shared<LedgerCache>(); });

[[noreturn]] void throwPageClosed() { throw XbNetwork("页面已关闭", panelkit::NetworkErrorKind::cancelled); }

bool hasUsableCode(const XbInviteInfo& info) { return info.code && !trimmed(*info.code).empty(); }

// True while this build stands; cleared when it is disposed or its load ends.
std::shared_ptr<bool> aliveFlag(const container::Ref& ref) {
  auto alive = std::make_shared<bool>(true);
  ref.onDispose([alive] { *alive = false; });
  return alive;
}

struct InviteLoad {
  std::shared_ptr<XboardService> service;
  std::shared_ptr<CommissionSession> session;
  std::shared_ptr<bool> alive;
  bool mayGenerate = false;
};

QCoro::Task<XbInviteInfo> loadInvite(InviteLoad load) {
  const IsActive isActive = [alive = load.alive] { return *alive; };
  if (!*load.alive) throwPageClosed();
  auto reading = load.service->getInviteInfo(isActive);
  const XbResult<XbInviteInfo> first = co_await std::move(reading);
  // Gone before anything could be generated: the turn stays for the next visit.
  if (!*load.alive && load.mayGenerate) load.session->giveBackGenerationAllowance();
  if (!first.isSuccess()) rethrowDomainError(first.error());
  XbInviteInfo value = first.value();
  if (!*load.alive) co_return value;
  if (hasUsableCode(value) || !load.mayGenerate || load.session->writeInFlight() || load.session->pendingLabel())
    co_return value;

  std::optional<XbResult<std::string>> generated;
  try {
    auto generating = load.service->generateInviteCode(isActive);
    generated.emplace(co_await std::move(generating));
  } catch (...) {
    load.session->setGenerationUnconfirmed(true);
    co_return value;
  }
  const bool unconfirmed = !generated->isSuccess() && generated->error().kind() == XbErrorKind::unconfirmed;
  if (!*load.alive) {
    if (unconfirmed) load.session->setGenerationUnconfirmed(true);
    else if (!generated->isSuccess() && generated->error().kind() == XbErrorKind::network &&
             static_cast<const XbNetwork&>(generated->error()).networkKind() == panelkit::NetworkErrorKind::cancelled)
      load.session->giveBackGenerationAllowance();
    co_return value;
  }
  if (generated->isSuccess()) {
    try {
      auto again = load.service->getInviteInfo(isActive);
      const XbResult<XbInviteInfo> reread = co_await std::move(again);
      if (*load.alive && reread.isSuccess()) value = reread.value();
    } catch (...) {
      // The first answer stands.
    }
    load.session->setGenerationUnconfirmed(!hasUsableCode(value));
  } else if (unconfirmed) {
    load.session->setGenerationUnconfirmed(true);
  }
  co_return value;
}

QCoro::Task<XbInviteInfo> buildInviteInfo(container::Ref ref) {
  InviteLoad load;
  load.service = ref.watch(xboardServiceProvider);
  load.session = ref.watch(commissionSessionProvider);
  // Taken before any wait, so two builds can never both generate.
  load.mayGenerate = load.session->takeGenerationAllowance();
  load.alive = aliveFlag(ref);
  const std::shared_ptr<bool> alive = load.alive;
  const std::shared_ptr<CommissionSession> session = load.session;
  try {
    auto gated = session->read<XbInviteInfo>([load] { return loadInvite(load); });
    XbInviteInfo info = co_await std::move(gated);
    *alive = false;
    co_return info;
  } catch (...) {
    *alive = false;
    throw;
  }
}

QCoro::Task<List<XbCommissionRecord>> buildCommissionRecords(container::Ref ref) {
  const std::shared_ptr<CommissionSession> session = ref.watch(commissionSessionProvider);
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  const std::shared_ptr<bool> alive = aliveFlag(ref);
  auto gated = session->read<List<XbCommissionRecord>>(
      [ref, service, alive]() -> QCoro::Task<List<XbCommissionRecord>> {
        if (!ref.mounted()) throwPageClosed();
        auto reading = service->getCommissionRecords([alive] { return *alive; });
        const XbResult<List<XbCommissionRecord>> result = co_await std::move(reading);
        if (!result.isSuccess()) rethrowDomainError(result.error());
        co_return result.value();
      });
  co_return co_await std::move(gated);
}

QCoro::Task<List<std::string>> buildWithdrawMethods(container::Ref ref) {
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  auto reading = service->getWithdrawMethods();
  const XbResult<List<std::string>> result = co_await std::move(reading);
  if (!result.isSuccess()) co_return List<std::string>();
  co_return result.value();
}

}  // namespace

const container::Provider<std::shared_ptr<CommissionSession>> commissionSessionProvider(
    "commissionSessionProvider", [](container::Ref ref) {
      ref.watch(authStateProvider);
      const int generation = ref.read(authStateProvider.notifier())->session()->sessionGeneration();
      const std::shared_ptr<LedgerCache> cache = ref.read(ledgerCacheProvider);
      if (cache->session && cache->session->generation() == generation) return cache->session;
      cache->session = std::make_shared<CommissionSession>(generation);
      return cache->session;
    });

const container::Provider<CommissionReadOwner> commissionReadOwnerProvider(
    "commissionReadOwnerProvider", [](container::Ref ref) {
      CommissionReadOwner owner{ref.watch(commissionSessionProvider), nullptr};
      try {
        owner.service = ref.watch(xboardServiceProvider);
      } catch (...) {
        // No service yet: nothing read now belongs to a user.
      }
      return owner;
    });

const container::FutureProvider<XbInviteInfo> inviteInfoProvider(
    "inviteInfoProvider", [](container::Ref ref) { return buildInviteInfo(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

const container::FutureProvider<List<XbCommissionRecord>> commissionRecordsProvider(
    "commissionRecordsProvider", [](container::Ref ref) { return buildCommissionRecords(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

const container::FutureProvider<List<std::string>> withdrawConfigProvider(
    "withdrawConfigProvider", [](container::Ref ref) { return buildWithdrawMethods(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

}  // namespace korvel::xboard
