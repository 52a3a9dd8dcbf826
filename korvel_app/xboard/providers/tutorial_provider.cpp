#include "korvel_app/xboard/providers/tutorial_provider.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "platform/async/timeout.h"
#include "platform/records/json.h"

#ifndef KORVEL_XB_IP_TUTORIAL_PLANS
#define KORVEL_XB_IP_TUTORIAL_PLANS 6, 29, 30, 36
#endif

namespace korvel::xboard {

namespace {

[[noreturn]] void throwNotSnapshot() { throw std::invalid_argument("not a tutorial snapshot"); }

const Json& field(const Json& row, std::size_t index, bool (Json::*is)() const noexcept) {
  if (!row.is_array() || row.size() <= index || !(row[index].*is)()) throwNotSnapshot();
  return row[index];
}
std::int64_t integerAt(const Json& row, std::size_t index) {
  return field(row, index, &Json::is_number_integer).get<std::int64_t>();
}
std::string textAt(const Json& row, std::size_t index) { return field(row, index, &Json::is_string).get<std::string>(); }
bool flagAt(const Json& row, std::size_t index) { return field(row, index, &Json::is_boolean).get<bool>(); }
// Stored in whole milliseconds, read back as local times.
DateTime timeAt(const Json& row, std::size_t index) {
  return DateTime::fromMillisecondsSinceEpoch(integerAt(row, index));
}

// True until the provider that started the read is disposed or the read ends, so that the HTTP
// layer drops the requests of a page that went away.
std::shared_ptr<bool> activeMark(const container::Ref& ref) {
  auto active = std::make_shared<bool>(true);
  ref.onDispose([active] { *active = false; });
  return active;
}

template <class T>
T valueOrThrow(const XbResult<T>& result) {
  if (!result.isSuccess()) rethrowDomainError(result.error());
  return result.value();
}

QCoro::Task<List<XbTutorial>> loadTutorials(container::Ref ref) {
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  const Duration limit = ref.watch(tutorialListTimeoutProvider);
  const std::shared_ptr<bool> active = activeMark(ref);
  async::Clock& clock = ref.container().clock();
  std::optional<XbResult<List<XbTutorial>>> result;
  try {
    auto reading = async::withTimeout(service->getTutorials([active] { return *active; }), limit, clock);
    result.emplace(co_await std::move(reading));
  } catch (const async::TimeoutError&) {
    *active = false;
    throw XbNetwork(kTutorialListTimedOut, panelkit::NetworkErrorKind::timeout);
  } catch (...) {
    *active = false;
    throw;
  }
  *active = false;
  co_return valueOrThrow(*result);
}

QCoro::Task<XbTutorialDetail> loadArticle(container::Ref ref, std::int64_t id) {
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  const std::shared_ptr<bool> active = activeMark(ref);
  std::optional<XbResult<XbTutorialDetail>> result;
  try {
    auto reading = service->getTutorialDetail(id, [active] { return *active; });
    result.emplace(co_await std::move(reading));
  } catch (...) {
    *active = false;
    throw;
  }
  *active = false;
  co_return valueOrThrow(*result);
}

// The sign-in the read belongs to; fails for none.
int signedInGeneration(const container::Ref& ref) {
  if (ref.watch(authStateProvider) != AuthState::authenticated) throw XbUnauthorized(kSignInFirst);
  return ref.read(authStateProvider.notifier())->session()->sessionGeneration();
}

QCoro::Task<List<XbTutorial>> buildTutorials(container::Ref ref) {
  const int generation = signedInGeneration(ref);
  std::shared_ptr<CatalogReadCache> cache = ref.watch(catalogReadCacheProvider);
  auto reading = readCatalogSnapshot<List<XbTutorial>>([ref] { return loadTutorials(ref); }, tutorialSnapshots,
                                                       "tutorials", {"tutorials", std::to_string(generation)},
                                                       std::move(cache), ref);
  co_return co_await std::move(reading);
}

QCoro::Task<XbTutorialDetail> buildArticle(container::Ref ref, std::int64_t id) {
  const int generation = signedInGeneration(ref);
  std::shared_ptr<CatalogReadCache> cache = ref.watch(catalogReadCacheProvider);
  auto reading = readCatalogSnapshot<XbTutorialDetail>(
      [ref, id] { return loadArticle(ref, id); }, articleSnapshots, "article_" + std::to_string(id),
      {"article", std::to_string(generation), std::to_string(id)}, std::move(cache), ref);
  co_return co_await std::move(reading);
}

}  // namespace

const SnapshotCodec<List<XbTutorial>> tutorialSnapshots{
    [](const Json& stored) {
      if (!stored.is_array()) throwNotSnapshot();
      std::vector<XbTutorial> tutorials;
      tutorials.reserve(stored.size());
      for (const Json& row : stored) {
        if (row.size() != 4) throwNotSnapshot();
        tutorials.push_back(XbTutorial{.id = integerAt(row, 0),
                                       .ipTutorial = flagAt(row, 3),
                                       .title = textAt(row, 1),
                                       .updatedAt = timeAt(row, 2)});
      }
      return List<XbTutorial>(std::move(tutorials));
    },
    [](const List<XbTutorial>& tutorials) {
      Json stored = Json::array();
      for (const XbTutorial& t : tutorials)
        stored.push_back(Json::array({t.id, t.title, t.updatedAt.millisecondsSinceEpoch(), t.ipTutorial}));
      return stored;
    }};

const SnapshotCodec<XbTutorialDetail> articleSnapshots{
    [](const Json& row) {
      if (!row.is_array() || row.size() != 6 || !(row[5].is_string() || row[5].is_null())) throwNotSnapshot();
      return XbTutorialDetail{
          .id = integerAt(row, 0),
          .ipTutorial = flagAt(row, 3),
          .title = textAt(row, 1),
          .content = textAt(row, 4),
          .resourceBase = row[5].is_null() ? std::nullopt : std::optional<std::string>(row[5].get<std::string>()),
          .updatedAt = timeAt(row, 2)};
    },
    [](const XbTutorialDetail& a) {
      return Json::array({a.id, a.title, a.updatedAt.millisecondsSinceEpoch(), a.ipTutorial, a.content,
                          a.resourceBase ? Json(*a.resourceBase) : Json(nullptr)});
    }};

const container::Provider<Duration> tutorialListTimeoutProvider(
    "tutorialListTimeoutProvider", [](container::Ref) -> Duration { return std::chrono::seconds(20); });

const container::FutureProvider<List<XbTutorial>> tutorialsProvider(
    "tutorialsProvider", [](container::Ref ref) { return buildTutorials(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

const container::FutureProviderFamily<XbTutorialDetail, std::int64_t> tutorialDetailProvider(
    "tutorialDetailProvider", [](container::Ref ref, const std::int64_t& id) { return buildArticle(std::move(ref), id); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

const std::set<std::int64_t>& ipTutorialPlanIds() {
  static const std::set<std::int64_t> ids{KORVEL_XB_IP_TUTORIAL_PLANS};
  return ids;
}

bool IpTutorialPlanAccess::build() {
  const container::Ref ref = this->ref();
  if (ref.watch(authStateProvider) != AuthState::authenticated) return false;
  const container::AsyncValue<XbDomainSubscription> account = ref.watch(userProfileProvider);
  if (account.isLoading() || account.hasError() || !account.valueOrNull()) return false;
  const XbDomainSubscription& plan = *account.valueOrNull();
  if (!plan.planId || !ipTutorialPlanIds().contains(*plan.planId)) return false;
  if (!plan.expiredAt) return true;
  const Duration left = plan.expiredAt->difference(DateTime::now());
  if (left <= Duration::zero()) return false;
  // The plan runs out without a new account read: the state turns false by itself then.
  auto expiry = std::make_shared<Subscription>(ref.container().clock().startTimer(left, [this, alive = mountedFlag()] {
    if (alive) setState(false);
  }));
  ref.onDispose([expiry] { expiry->cancel(); });
  return true;
}

const container::NotifierProvider<IpTutorialPlanAccess> ipTutorialPlanAccessProvider(
    "ipTutorialPlanAccessProvider", container::Lifetime::autoDispose);

}  // namespace korvel::xboard
