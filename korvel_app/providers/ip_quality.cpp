#include "korvel_app/providers/ip_quality.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/async/clock.h"
#include "platform/container/container.h"

namespace korvel::providers {

namespace {

// The addresses whose next build goes to the network without reading the stored row.
const container::Provider<std::shared_ptr<std::set<std::string>>> ipQualityRefreshesProvider(
    "ipQualityRefreshesProvider", [](container::Ref) { return std::make_shared<std::set<std::string>>(); });

void logCacheFailure(std::string_view step, const std::exception_ptr& error) {
  common::commonPrint().log("ip quality " + std::string(step) + " failed: " + describeError(error),
                            common::LogLevel::warning);
}

void logLookupFailure(const std::string& ip, const IpQualityLookupException& error) {
  common::commonPrint().log("ip quality lookup failed for " + ip + ": " + ipQualityAttemptsText(error.attempts()),
                            common::LogLevel::warning);
}

[[noreturn]] void throwEnded(const std::string& ip) {
  throw container::StateError("ipQualityProvider(" + ip + ") ended before its cache answered");
}

// Keeps the member alive until `until`, then builds it again when something watches it and
// lets it go otherwise. The timer dies with the build.
void holdUntil(const container::Ref& ref, DateTime now, DateTime until) {
  container::KeepAliveLink link = ref.keepAlive();
  const Duration delay = std::max(until.difference(now), Duration::zero());
  auto timer = std::make_shared<Subscription>(ref.container().clock().startTimer(delay, [ref, link]() mutable {
    if (ref.mounted()) ref.invalidateSelf();
    link.close();
  }));
  ref.onDispose([timer] { timer->cancel(); });
}

QCoro::Task<models::IpQuality> buildIpQuality(container::Ref ref, std::string ip) {
  const Duration maxAge = ref.watch(ipQualityMaxAgeProvider);
  const Duration cooldown = ref.watch(ipQualityFailureCooldownProvider);
  database::Database* const db = ref.watch(ipQualityDatabaseProvider);
  const IpQualityLookup lookup = ref.watch(ipQualityLookupProvider);
  const container::MountedFlag live = ref.mountedFlag();
  const bool refresh = ref.read(ipQualityRefreshesProvider)->erase(ip) > 0;

  std::optional<database::IpQualityRecord> cached;
  std::exception_ptr readError;
  if (!refresh) {
    try {
      auto read = db->ipQualitiesDao().freshRecord(ip, maxAge);
      cached = co_await std::move(read);
    } catch (...) {
      readError = std::current_exception();
    }
  }
  if (readError) logCacheFailure("read", readError);
  if (!live) throwEnded(ip);
  if (cached) {
    // A row exactly at the end of its window is still "fresh" to the cache, but holding it
    // for no time would only rebuild at once: such a row counts as expired here.
    const DateTime now = db->now();
    const DateTime expiry = cached->checkedAt.add(maxAge);
    if (expiry.isAfter(now)) {
      holdUntil(ref, now, expiry);
      co_return cached->quality;
    }
  }

  // Ends the lookup's requests once this build is replaced or the provider is released.
  http::CancelToken cancel;
  ref.onDispose([cancel]() mutable { cancel.cancel(); });
  std::optional<models::IpQuality> quality;
  try {
    auto search = lookup(ip, cancel);
    quality = co_await std::move(search);
  } catch (const IpQualityLookupException& error) {
    if (live) {
      logLookupFailure(ip, error);
      ref.keepAliveFor(std::chrono::duration_cast<std::chrono::milliseconds>(cooldown));
    }
    throw;
  }

  const DateTime checkedAt = db->now();
  std::exception_ptr writeError;
  try {
    auto store = db->ipQualitiesDao().saveQuality(*quality, checkedAt, maxAge);
    co_await std::move(store);
  } catch (...) {
    writeError = std::current_exception();
  }
  if (writeError) logCacheFailure("write", writeError);
  if (live) holdUntil(ref, db->now(), checkedAt.add(maxAge));
  co_return std::move(*quality);
}

}  // namespace

const container::Provider<Duration> ipQualityMaxAgeProvider(
    "ipQualityMaxAgeProvider", [](container::Ref) -> Duration { return std::chrono::seconds(259200); });

const container::Provider<Duration> ipQualityFailureCooldownProvider(
    "ipQualityFailureCooldownProvider", [](container::Ref) -> Duration { return std::chrono::seconds(300); });

const container::Provider<database::Database*> ipQualityDatabaseProvider(
    "ipQualityDatabaseProvider", [](container::Ref) { return &database::database(); });

const container::Provider<IpQualityLookup> ipQualityLookupProvider(
    "ipQualityLookupProvider", [](container::Ref ref) -> IpQualityLookup {
      async::Clock* const clock = &ref.container().clock();
      return [clock](std::string ip, http::CancelToken cancel) {
        return common::lookUpIpQuality(common::request().browserClient(), std::move(ip), std::move(cancel),
                                       {.clock = clock});
      };
    });

const container::FutureProviderFamily<models::IpQuality, std::string> ipQualityProvider(
    "ipQualityProvider", &buildIpQuality, container::Lifetime::autoDispose, &noRetry);

void refreshIpQuality(container::ProviderContainer& container, const std::string& ip) {
  if (!container.exists(ipQualityProvider(ip))) return;
  container.read(ipQualityRefreshesProvider)->insert(ip);
  container.invalidate(ipQualityProvider(ip));
}

}  // namespace korvel::providers
