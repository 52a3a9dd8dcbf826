#include "korvel_app/providers/actions/profiles_support.h"
#include "korvel_app/providers/actions/proxies.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/group_ordering.h"
#include "korvel_app/common/indexing.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/search_query.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/common/task_pool.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/custom_import.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/background.h"
#include "platform/async/delay.h"
#include "platform/base/describe_error.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(ChangeProxyTag)

const container::NotifierProvider<ProxiesAction> proxiesActionProvider("proxiesActionProvider");

namespace {

void logFailure(const std::string& what, const std::exception_ptr& failure) {
  common::commonPrint().log(what + describeError(failure), core::coreFailureLogLevel(failure));
}

// A core that is gone or unreachable: asking it once per remaining proxy would only wait.
bool isLostCore(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const core::CoreMethodException& e) {
    return core::isTransportFailureCode(e.code());
  } catch (...) {
    return false;
  }
}

template <class T>
std::vector<T> takeAll(std::vector<T>& from) {
  std::vector<T> taken;
  taken.swap(from);
  return taken;
}

}  // namespace

// One call of runDelayTests.
struct ProxiesAction::DelayTestJob {
  // Keys not finished yet.
  std::unordered_set<std::string> pending;
  // Keys counted as running when the job was registered.
  std::unordered_set<std::string> started;
  bool cancelled = false;
  std::int64_t timeoutMs = 0;
  std::vector<models::Delay> results;
};

struct ProxiesAction::DelayTests {
  common::TaskPool pool{kDelayTestConcurrency};
  std::vector<std::shared_ptr<DelayTestJob>> jobs;
  // Waiting for the next flush.
  std::vector<models::Delay> results;
  std::vector<std::string> startedKeys;
  std::vector<std::string> finishedKeys;
  Subscription flushTimer;
};

// The last choice the core confirmed for a group, shared by the requests made while an
// earlier one of the group still waits or runs.
struct ProxiesAction::SelectionRollback {
  std::string confirmedProxy;
  std::int64_t confirmedSequence = -1;
  int inFlight = 0;
};

struct ProxiesAction::ProxySelectionRequest {
  std::optional<std::int64_t> profileId;
  std::int64_t generation = 0;
  std::string groupName;
  std::string proxyName;
  std::shared_ptr<SelectionRollback> rollback;
  std::int64_t sequence = 0;
  std::shared_ptr<core::CoreHandlerInterface> coreHandler;
  bool finished = false;
  bool failed = false;
};

ProxiesAction::ProxiesAction() : _delays(std::make_shared<DelayTests>()) {}

ProxiesAction::~ProxiesAction() = default;

void ProxiesAction::build() {
  _debouncer = ref().read(actionEnvironmentProvider)->debouncer;
  ref().onDispose([this] {
    _delays->flushTimer.cancel();
    cancelPendingSelections();
  });
  ref().listen(coreStatusProvider, [this](const models::CoreStatus& status) {
    if (status != models::CoreStatus::connected) cancelDelayTests();
  });
  ref().listen(currentProfileIdProvider, [this](const std::optional<std::int64_t>&) { cancelPendingSelections(); });
  ref().listen(coreHandlerProvider,
               [this](const std::shared_ptr<core::CoreHandlerInterface>&) { cancelPendingSelections(); });
}

// ---- delay tests ----

std::vector<ProxiesAction::DelayTestTarget> ProxiesAction::collectDelayTargets(
    const std::vector<DelayTestEntry>& groups) {
  const models::GroupIndex index(ref().read(groupsProvider));
  const models::SelectedMap selected = ref().read(selectedMapProvider);
  std::vector<DelayTestTarget> targets;
  std::unordered_set<std::string> seen;
  for (const auto& entry : groups) {
    const std::string realTestUrl = ref().read(realTestUrlProvider(entry.testUrl));
    for (const auto& proxy : entry.proxies) {
      const models::SelectedProxyState resolved = models::resolveSelectedProxy(proxy.name, index, selected);
      if (resolved.proxyName.empty()) continue;
      DelayTestTarget target{.proxyName = resolved.proxyName,
                             .testUrl = common::firstNonBlank(resolved.testUrl, {realTestUrl})};
      target.key = target.testUrl + '\0' + target.proxyName;
      if (!seen.insert(target.key).second) continue;
      targets.push_back(std::move(target));
    }
  }
  return targets;
}

QCoro::Task<std::vector<models::Delay>> ProxiesAction::runDelayTests(std::vector<DelayTestEntry> groups) {
  const std::vector<DelayTestTarget> targets = collectDelayTargets(groups);
  if (targets.empty()) co_return std::vector<models::Delay>{};
  const container::MountedFlag alive = mountedFlag();
  const std::shared_ptr<DelayTests> delays = _delays;
  common::TaskPool& pool = delays->pool;

  auto job = std::make_shared<DelayTestJob>();
  job->timeoutMs = ref().read(appSettingProvider).delayTestTimeout;
  PendingDelayTests::Progress registered;
  // The targets the pool can start at once run now; the others are queued behind them.
  const std::size_t room =
      pool.waiting() > 0 ? 0 : static_cast<std::size_t>(std::max(0, pool.maxConcurrent() - pool.running()));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    job->pending.insert(targets[i].key);
    registered.acquired.push_back(targets[i].key);
    if (i < room) {
      job->started.insert(targets[i].key);
      registered.started.push_back(targets[i].key);
    }
  }
  delays->jobs.push_back(job);
  ref().read(pendingDelayTestsProvider.notifier())->apply(registered);

  std::vector<QCoro::Task<>> running;
  running.reserve(targets.size());
  for (const auto& target : targets) {
    running.push_back(pool.run([this, alive, job, target]() -> QCoro::Task<> {
      if (!alive) co_return;
      auto testing = runDelayTest(job, target);
      co_await std::move(testing);
    }));
  }
  std::exception_ptr failure;
  for (auto& task : running) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }

  std::erase(delays->jobs, job);
  if (alive) {
    _flushDelayResults();
    // What never finished leaves the phase map: as finished when it was counted as running
    // at the start, else as never started.
    PendingDelayTests::Progress ended;
    for (const auto& key : job->pending) (job->started.contains(key) ? ended.finished : ended.released).push_back(key);
    job->pending.clear();
    ref().read(pendingDelayTestsProvider.notifier())->apply(ended);
  }
  if (failure) std::rethrow_exception(failure);
  co_return std::move(job->results);
}

QCoro::Task<> ProxiesAction::runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target) {
  if (job->cancelled) co_return;
  const container::MountedFlag alive = mountedFlag();
  if (!job->started.contains(target.key)) {
    _delays->startedKeys.push_back(target.key);
    scheduleDelayFlush();
  }
  std::exception_ptr failure;
  try {
    const auto handler = ref().read(coreHandlerProvider);
    const models::TestDelayParams params{
        .proxyName = target.proxyName, .testUrl = target.testUrl, .timeout = job->timeoutMs};
    auto testing = handler->testDelay(params);
    models::Delay delay = co_await std::move(testing);
    if (!job->cancelled) {
      job->results.push_back(delay);
      if (alive) recordDelay(std::move(delay));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isLostCore(failure)) job->cancelled = true;
    logFailure("Delay test failed for " + target.proxyName + ": ", failure);
  }
  if (job->pending.erase(target.key) && alive) {
    _delays->finishedKeys.push_back(target.key);
    scheduleDelayFlush();
  }
}

void ProxiesAction::recordDelay(models::Delay delay) {
  _delays->results.push_back(std::move(delay));
  scheduleDelayFlush();
}

void ProxiesAction::scheduleDelayFlush() {
  if (_delays->flushTimer.active()) return;
  const container::MountedFlag alive = mountedFlag();
  _delays->flushTimer = ref().container().clock().startTimer(kDelayFlushDelay, [this, alive] {
    if (alive) _flushDelayResults();
  });
}

void ProxiesAction::_flushDelayResults() {
  DelayTests& delays = *_delays;
  delays.flushTimer.cancel();
  if (!delays.results.empty()) ref().read(delayDataSourceProvider.notifier())->applyDelays(takeAll(delays.results));
  if (!delays.startedKeys.empty() || !delays.finishedKeys.empty()) {
    ref().read(pendingDelayTestsProvider.notifier())
        ->apply({.started = takeAll(delays.startedKeys), .finished = takeAll(delays.finishedKeys)});
  }
}

void ProxiesAction::cancelDelayTests() {
  DelayTests& delays = *_delays;
  for (const auto& job : delays.jobs) {
    job->cancelled = true;
    job->pending.clear();
  }
  delays.flushTimer.cancel();
  delays.results.clear();
  delays.startedKeys.clear();
  delays.finishedKeys.clear();
  ref().read(pendingDelayTestsProvider.notifier())->reset();
}

// ---- proxy selection ----

ChangeProxyTag ProxiesAction::_changeProxyTag(const std::string& groupName) const {
  return ChangeProxyTag{.action = reinterpret_cast<std::uintptr_t>(this), .group = groupName};
}

std::shared_ptr<ProxiesAction::ProxySelectionRequest> ProxiesAction::_makeSelectionRequest(
    const std::string& groupName, const std::string& proxyName) {
  const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
  std::shared_ptr<SelectionRollback> rollback;
  // While the group's previous request still waits or runs, a failure must go back to what
  // the core confirmed before it, not to the unconfirmed choice it shows.
  if (auto latest = _latestRequests.find(groupName); latest != _latestRequests.end()) {
    const ProxySelectionRequest& previous = *latest->second;
    if ((!previous.finished || previous.rollback->inFlight > 0) && previous.generation == _generation &&
        previous.profileId == profileId) {
      rollback = previous.rollback;
    }
  }
  if (!rollback) {
    const models::SelectedMap selected = ref().read(selectedMapProvider);
    const std::string* current = selected.find(groupName);
    rollback = std::make_shared<SelectionRollback>(SelectionRollback{.confirmedProxy = current ? *current : ""});
  }
  auto request = std::make_shared<ProxySelectionRequest>(ProxySelectionRequest{
      .profileId = profileId,
      .generation = _generation,
      .groupName = groupName,
      .proxyName = proxyName,
      .rollback = std::move(rollback),
      .sequence = ++_sequence,
      .coreHandler = ref().read(coreHandlerProvider),
  });
  _latestRequests[groupName] = request;
  return request;
}

void ProxiesAction::selectProxy(std::string groupName, std::string proxyName) {
  auto request = _makeSelectionRequest(groupName, proxyName);
  _pendingRequests[groupName] = request;
  _rememberSelection(groupName, proxyName);
  const container::MountedFlag alive = mountedFlag();
  _debouncer->call(_changeProxyTag(groupName), [this, alive, request]() -> QCoro::Task<> {
    if (!alive || !isSelectionCurrent(*request)) co_return;
    _pendingRequests.erase(request->groupName);
    auto running = _runSelection(request);
    co_await std::move(running);
    if (alive && isSelectionCurrent(*request)) scheduleUpdateGroups();
  });
}

QCoro::Task<> ProxiesAction::selectProxyNow(std::string groupName, std::string proxyName) {
  _debouncer->cancel(_changeProxyTag(groupName));
  _pendingRequests.erase(groupName);
  auto request = _makeSelectionRequest(groupName, proxyName);
  _rememberSelection(groupName, proxyName);
  if (!isSelectionCurrent(*request)) co_return;
  auto running = _runSelection(request);
  co_await std::move(running);
}

QCoro::Task<> ProxiesAction::delayTestGroups(List<models::Group> groups) {
  std::vector<DelayTestEntry> entries;
  entries.reserve(groups.size());
  for (const auto& group : groups) entries.push_back(DelayTestEntry{.proxies = group.all, .testUrl = group.testUrl});
  const container::MountedFlag alive = mountedFlag();
  auto testing = runDelayTests(std::move(entries));
  co_await std::move(testing);
  if (alive) ref().read(sortNumProvider.notifier())->add();
}

QCoro::Task<> ProxiesAction::testDelay(models::Proxy proxy, std::optional<std::string> testUrl) {
  std::vector<DelayTestEntry> entries{DelayTestEntry{.proxies = List<models::Proxy>({std::move(proxy)}), .testUrl = testUrl}};
  auto testing = runDelayTests(std::move(entries));
  co_await std::move(testing);
}

QCoro::Task<std::optional<models::Delay>> ProxiesAction::testProxyDelay(models::Proxy proxy,
                                                                        std::optional<std::string> testUrl) {
  std::vector<DelayTestEntry> entries{
      DelayTestEntry{.proxies = List<models::Proxy>({std::move(proxy)}), .testUrl = std::move(testUrl)}};
  auto testing = runDelayTests(std::move(entries));
  std::vector<models::Delay> delays = co_await std::move(testing);
  if (delays.empty()) co_return std::nullopt;
  co_return std::move(delays.front());
}

QCoro::Task<> ProxiesAction::testGroupDelay(std::string groupName) {
  const models::GroupIndex groups(ref().read(groupsProvider));
  const models::Group* found = models::findGroupByName(groups, groupName);
  if (!found) co_return;
  if (!ref().read(delayTestingGroupsProvider.notifier())->tryAdd(groupName)) co_return;
  const models::Group group = *found;
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    const common::SearchQuery query(ref().read(queryProvider(models::QueryTag::proxies)));
    std::vector<models::Proxy> members;
    for (const auto& member : group.all)
      if (query.matches({member.name, member.type})) members.push_back(member);
    std::vector<DelayTestEntry> entries{
        DelayTestEntry{.proxies = List<models::Proxy>(std::move(members)), .testUrl = group.testUrl}};
    auto testing = runDelayTests(std::move(entries));
    co_await std::move(testing);
    if (alive) ref().read(sortNumProvider.notifier())->add();
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) ref().read(delayTestingGroupsProvider.notifier())->remove(groupName);
  if (failure) std::rethrow_exception(failure);
}

bool ProxiesAction::isSelectionCurrent(const ProxySelectionRequest& request) const {
  if (!mounted() || request.generation != _generation) return false;
  const auto latest = _latestRequests.find(request.groupName);
  if (latest == _latestRequests.end() || latest->second.get() != &request) return false;
  return ref().read(currentProfileIdProvider) == request.profileId &&
         ref().read(coreHandlerProvider) == request.coreHandler;
}

QCoro::Task<> ProxiesAction::_runSelection(std::shared_ptr<ProxySelectionRequest> request) {
  if (!isSelectionCurrent(*request)) co_return;
  ++request->rollback->inFlight;
  auto running = runProxySelection(request);
  co_await std::move(running);
  --request->rollback->inFlight;
  request->finished = true;
}

QCoro::Task<> ProxiesAction::runProxySelection(std::shared_ptr<ProxySelectionRequest> request) {
  const container::MountedFlag alive = mountedFlag();
  const std::string& group = request->groupName;
  const std::string& proxy = request->proxyName;
  const std::string what = "changeProxy(" + group + " -> " + proxy + ")";
  models::ChangeProxyResult result;
  std::exception_ptr failure;
  try {
    auto selecting = request->coreHandler->changeProxy({.groupName = group, .proxyName = proxy});
    result = co_await std::move(selecting);
    if (!result.message.empty()) throw std::runtime_error(result.message);
  } catch (...) {
    failure = std::current_exception();
  }
  SelectionRollback& rollback = *request->rollback;

  if (failure) {
    logFailure(what + " failed: ", failure);
    request->failed = true;
    if (!alive || !isSelectionCurrent(*request)) co_return;
    const models::SelectedMap selected = ref().read(selectedMapProvider);
    const std::string* shown = selected.find(group);
    if (shown && *shown == proxy) _rememberSelection(group, rollback.confirmedProxy);
    GlobalState& state = *ref().read(actionEnvironmentProvider)->state;
    state.showErrorBanner(common::Sentence{"changeProxyFailedTip", {},
                                           "Failed to switch proxy; the previous selection has been restored"});
    co_return;
  }
  if (!alive) co_return;

  if (auto latest = _latestRequests.find(group); latest != _latestRequests.end()) {
    const ProxySelectionRequest& newest = *latest->second;
    // A success never overwrites a newer confirmed choice.
    if (isSelectionCurrent(newest) && newest.rollback == request->rollback &&
        rollback.confirmedSequence < request->sequence) {
      const std::string previous = std::exchange(rollback.confirmedProxy, proxy);
      rollback.confirmedSequence = request->sequence;
      // A newer request failed first and went back to the older confirmed choice: this one
      // is the choice the core now holds.
      const models::SelectedMap selected = ref().read(selectedMapProvider);
      const std::string* shown = selected.find(group);
      if (newest.failed && (shown ? *shown : std::string()) == previous) _rememberSelection(group, proxy);
    }
  }

  if (!isSelectionCurrent(*request) || !result.changed) co_return;
  std::exception_ptr resetFailure;
  try {
    auto clearing = ref().read(appSettingProvider).closeConnections ? request->coreHandler->closeConnections()
                                                                     : request->coreHandler->resetConnections();
    co_await std::move(clearing);
  } catch (...) {
    resetFailure = std::current_exception();
  }
  if (resetFailure) logFailure(what + " connection reset failed: ", resetFailure);
}

void ProxiesAction::cancelPendingSelections() {
  ++_generation;
  if (_debouncer) {
    for (const auto& [group, request] : _pendingRequests) _debouncer->cancel(_changeProxyTag(group));
  }
  _pendingRequests.clear();
  _latestRequests.clear();
}

void ProxiesAction::_rememberSelection(const std::string& groupName, const std::string& proxyName) {
  setSelectedProxy(ref().container(), groupName, proxyName);
}

// ---- groups ----

void ProxiesAction::updateCurrentUnfoldSet(Set<std::string> unfoldSet) {
  const std::optional<models::Profile> profile = ref().read(currentProfileProvider);
  if (!profile) return;
  // One field of the row changes: the label and the provider names stay as they are.
  ref().read(profilesProvider.notifier())->updateProfile(profile->id, [unfoldSet = std::move(unfoldSet)](const models::Profile& stored) {
    models::Profile next = stored;
    next.unfoldSet = unfoldSet;
    return next;
  });
}

void ProxiesAction::setCurrentGroupName(const std::string& name) {
  const std::optional<models::Profile> profile = ref().read(currentProfileProvider);
  if (!profile || profile->currentGroupName == name) return;
  ref().read(profilesProvider.notifier())->updateProfile(profile->id, [&name](const models::Profile& stored) {
    models::Profile next = stored;
    next.currentGroupName = name;
    return next;
  });
}

void ProxiesAction::scheduleUpdateGroups() {
  const container::MountedFlag alive = mountedFlag();
  _debouncer->call(models::FunctionTag::updateGroups, [this, alive]() -> QCoro::Task<> {
    if (!alive) co_return;
    auto updating = updateGroups();
    co_await std::move(updating);
  });
}

// A core left down after its losses answers nothing: each ask would only wait out its time-out,
// and an empty answer would take the groups away. They stay until the user starts again.
bool ProxiesAction::_coreLeftDown() { return ref().read(coreActionProvider.notifier())->leftDown(); }

QCoro::Task<> ProxiesAction::updateGroups() {
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    async::Clock& clock = ref().container().clock();
    List<models::Group> groups;
    for (int attempt = 1;; ++attempt) {
      if (_coreLeftDown()) co_return;
      auto fetching = _fetchGroups();
      groups = co_await std::move(fetching);
      if (!alive || _coreLeftDown()) co_return;
      if (!groups.empty() || attempt >= kGroupFetchAttempts) break;
      // A core that has just been set up may not list its groups yet.
      auto waiting = async::delay(kGroupFetchRetryDelay, clock);
      co_await std::move(waiting);
      if (!alive) co_return;
    }
    ref().read(groupsProvider.notifier())->setValue(std::move(groups));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("updateGroups failed: ", failure);
}

QCoro::Task<List<models::Group>> ProxiesAction::_fetchGroups() {
  std::exception_ptr failure;
  try {
    models::ComputeGroupsState state{.sortType = ref().read(proxiesStyleSettingProvider).sortType,
                                     .delayMap = ref().read(delayDataSourceProvider),
                                     .selectedMap = ref().read(selectedMapProvider),
                                     .defaultTestUrl = ref().read(patchClashConfigProvider).testUrl};
    auto handler = ref().read(coreHandlerProvider);
    auto listing = handler->getProxiesData();
    state.proxiesData = co_await std::move(listing);
    auto building = async::runInBackground(&common::buildGroups, std::move(state));
    co_return co_await std::move(building);
  } catch (...) {
    failure = std::current_exception();
  }
  logFailure("updateGroups error: ", failure);
  co_return List<models::Group>{};
}

// ---- external providers ----

QCoro::Task<> ProxiesAction::_reloadProvider(std::string name) {
  const container::MountedFlag alive = mountedFlag();
  const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
  auto reading = core->getExternalProvider(name);
  const std::optional<models::ExternalProvider> provider = co_await std::move(reading);
  if (alive && provider) ref().read(providersProvider.notifier())->replaceProvider(provider);
}

QCoro::Task<> ProxiesAction::updateProvider(models::ExternalProvider provider) {
  const container::MountedFlag alive = mountedFlag();
  std::shared_ptr<UpdatingKeys> keys = ref().read(updatingKeysProvider.notifier());
  auto running = withUpdatingKey(
      keys, provider.updatingKey(),
      [this, alive, provider]() -> QCoro::Task<> {
        ClashProvidersAction* stored = ref().read(clashProvidersActionProvider.notifier()).get();
        auto looking = stored->storedRuleProviderOf(provider);
        const std::optional<models::ClashProvider> rule = co_await std::move(looking);
        if (!alive) co_return;
        if (rule) {
          auto refreshing = ref().read(clashProvidersActionProvider.notifier())->refreshRuleProvider(*rule);
          const bool unchanged = co_await std::move(refreshing);
          // A changed record reaches the core with the configuration applied again.
          if (!alive || !unchanged) co_return;
        }
        const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
        auto updating = core->updateExternalProvider(provider.name);
        co_await std::move(updating);
        if (!alive) co_return;
        auto reloading = _reloadProvider(provider.name);
        co_await std::move(reloading);
      },
      models::UpdatingScope::core);
  co_await std::move(running);
}

QCoro::Task<> ProxiesAction::sideLoadProvider(models::ExternalProvider provider, std::string text) {
  const container::MountedFlag alive = mountedFlag();
  std::shared_ptr<UpdatingKeys> keys = ref().read(updatingKeysProvider.notifier());
  auto running = withUpdatingKey(
      keys, provider.updatingKey(),
      [this, alive, provider, text = std::move(text)]() -> QCoro::Task<> {
        const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
        auto loading = core->sideLoadExternalProvider(provider.name, text);
        co_await std::move(loading);
        if (!alive) co_return;
        auto reloading = _reloadProvider(provider.name);
        co_await std::move(reloading);
      },
      models::UpdatingScope::core);
  co_await std::move(running);
}

// ---- local proxies ----

QCoro::Task<> ProxiesAction::addToLocalProxies(std::string proxyName) {
  // Everything is read from the action before the first wait: the copy finishes on its own.
  const auto handler = ref().read(coreHandlerProvider);
  const auto environment = ref().read(actionEnvironmentProvider);
  GlobalState* state = environment ? environment->state : nullptr;
  const common::TextLookup texts = state ? state->texts() : common::TextLookup{};
  database::Database* db = ref().read(databaseBindingProvider).db;
  if (!db) throw std::runtime_error("No database to keep local proxies in");

  auto asking = handler->getProxyDefinition(proxyName);
  const std::optional<AnyValue> definition = co_await std::move(asking);
  if (!definition || !definition->json().is_object())
    throw common::MessageException(common::localizedText(texts, "customIssueMissingProxies", {proxyName},
                                                         "These proxies or policies do not exist: " + proxyName));
  std::vector<std::pair<std::string, AnyValue>> entries;
  for (const auto& [key, value] : definition->json().items()) entries.emplace_back(key, AnyValue(value));
  const Map<std::string, AnyValue> imported(std::move(entries));

  // Both reads start before either is awaited.
  auto readingProxies = db->customProxiesDao().selectAll().get();
  auto readingGroups = db->proxyGroupsDao().groupNames().get();
  const List<models::CustomProxy> stored = co_await std::move(readingProxies);
  const List<std::string> groupNames = co_await std::move(readingGroups);

  struct MergeInput {
    Map<std::string, AnyValue> imported;
    List<Map<std::string, AnyValue>> held;
    Set<std::string> groupNames;
  };
  std::vector<Map<std::string, AnyValue>> held;
  held.reserve(stored.size());
  for (const auto& proxy : stored) held.push_back(proxy.definition);
  auto merging = async::runInBackground(
      [](MergeInput input) { return mergeImportedProxies({input.imported}, input.held, input.groupNames, {}); },
      MergeInput{.imported = imported, .held = std::move(held), .groupNames = Set<std::string>(groupNames.items())});
  const ImportedProxiesMerge merged = co_await std::move(merging);

  const AnyValue* given = imported.find("name");
  const std::string* renamed = merged.renames.find(given && given->json().is_string() ? given->json().get<std::string>() : "");
  if (merged.proxies.empty()) {
    const std::string name = renamed ? *renamed : proxyName;
    if (state)
      state->showInfoBanner(common::Sentence{"alreadyInLocalProxies", {name}, name + " is already in local proxies"});
    co_return;
  }

  models::CustomProxy proxy{.id = common::snowflake().nextId(), .definition = merged.proxies.front()};
  const std::string name = proxy.name();
  std::optional<std::string> lastKey;
  for (auto it = stored.items().rbegin(); it != stored.items().rend() && !lastKey; ++it) lastKey = it->order;
  auto storing = db->customProxiesDao().upsertProxy(common::indexing().generateKeyBetween(lastKey, std::nullopt),
                                                    std::move(proxy));
  co_await std::move(storing);
  if (state)
    state->showInfoBanner(common::Sentence{"addedToLocalProxies", {name}, "Added " + name + " to local proxies"});
}

}  // namespace korvel::providers
