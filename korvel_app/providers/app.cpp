#include "korvel_app/providers/app.h"

#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <utility>

#include "korvel_app/providers/core.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(Size)
KORVEL_RECORD_IMPL(SystemUiOverlayStyle)
KORVEL_RECORD_IMPL(Package)

namespace {

// A count that drops to 0 leaves the map.
void decrement(std::unordered_map<std::string, int>& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (it->second <= 1) counts.erase(it);
  else --it->second;
}

}  // namespace

// ---- buffers ----

void Logs::add(models::Log log) {
  if (!mounted()) return;
  setState(state().copyWithAdded(std::move(log)));
}

void Requests::add(models::TrackerInfo request) {
  if (!mounted()) return;
  setState(state().copyWithAdded(std::move(request)));
}

void Requests::updateTraffic(const TrafficUpdates& updates) {
  if (!mounted() || updates.empty()) return;
  container::FixedList<models::TrackerInfo> current = state();
  TrafficUpdates pending = updates;
  std::map<std::size_t, models::TrackerInfo> replaced;
  // Traffic concerns the live connections, which are the newest.
  for (std::size_t i = current.size(); i-- > 0 && !pending.empty();) {
    const models::TrackerInfo& item = current[i];
    auto it = pending.find(item.id);
    if (it == pending.end()) continue;
    models::TrackerInfo copy = item;
    if (it->second.upload) copy.upload = *it->second.upload;
    if (it->second.download) copy.download = *it->second.download;
    replaced.emplace(i, std::move(copy));
    pending.erase(it);
  }
  if (replaced.empty()) return;
  setState(current.copyWithReplaced(replaced));
}

void DnsQueries::add(models::DnsQuery query) {
  if (!mounted()) return;
  setState(state().copyWithAdded(std::move(query)));
}

void Traffics::add(models::Traffic traffic) {
  if (!mounted()) return;
  setState(state().copyWithAdded(traffic));
}

void Traffics::clear() {
  if (!mounted()) return;
  container::FixedList<models::Traffic> fresh = state().clone();
  fresh.clear();
  setState(std::move(fresh));
}

// ---- providers and groups ----

QCoro::Task<> Providers::loadFromCore() {
  auto handler = ref().read(coreHandlerProvider);
  const container::MountedFlag alive = mountedFlag();
  List<models::ExternalProvider> providers = co_await handler->getExternalProviders();
  if (!alive) co_return;
  setState(std::move(providers));
}

void Providers::replaceProvider(const std::optional<models::ExternalProvider>& provider) {
  if (!provider || !mounted()) return;
  const List<models::ExternalProvider> current = state();
  const auto& items = current.items();
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.name == provider->name; });
  if (it == items.end()) return;
  std::vector<models::ExternalProvider> copy = current.toVector();
  copy[static_cast<std::size_t>(it - items.begin())] = *provider;
  setState(List<models::ExternalProvider>(std::move(copy)));
}

std::int64_t SortNum::add() {
  const std::int64_t old = state();
  setState(old + 1);
  return old;
}

// ---- delays ----

void DelayDataSource::applyDelays(const std::vector<models::Delay>& delays) {
  using Inner = Map<std::string, std::optional<std::int64_t>>;
  struct Working {
    std::vector<Inner::value_type> entries;
    std::unordered_map<std::string, std::size_t> index;
  };
  const models::DelayMap current = state();
  // Copies of the inner maps that change, in first-changed order; the others keep their storage.
  std::vector<std::string> order;
  std::unordered_map<std::string, Working> working;
  for (const models::Delay& delay : delays) {
    auto w = working.find(delay.url);
    const Inner* inner = w == working.end() ? current.find(delay.url) : nullptr;
    const std::optional<std::int64_t>* existing = nullptr;
    if (w != working.end()) {
      if (auto at = w->second.index.find(delay.name); at != w->second.index.end())
        existing = &w->second.entries[at->second].second;
    } else if (inner) {
      existing = inner->find(delay.name);
    }
    // A missing entry reads as no delay, so recording "none" for it changes nothing.
    if ((existing ? *existing : std::nullopt) == delay.value) continue;
    if (w == working.end()) {
      Working copy;
      if (inner) copy.entries = inner->toVector();
      for (std::size_t i = 0; i < copy.entries.size(); ++i) copy.index.emplace(copy.entries[i].first, i);
      w = working.emplace(delay.url, std::move(copy)).first;
      order.push_back(delay.url);
    }
    auto [at, added] = w->second.index.emplace(delay.name, w->second.entries.size());
    if (added) w->second.entries.emplace_back(delay.name, delay.value);
    else w->second.entries[at->second].second = delay.value;
  }
  if (order.empty()) return;
  std::vector<models::DelayMap::value_type> outer = current.toVector();
  for (const std::string& url : order) {
    Inner inner(std::move(working[url].entries));
    auto slot = std::find_if(outer.begin(), outer.end(), [&](const auto& e) { return e.first == url; });
    if (slot == outer.end()) outer.emplace_back(url, std::move(inner));
    else slot->second = std::move(inner);
  }
  setState(models::DelayMap(std::move(outer)));
}

Map<std::string, models::DelayTestPhase> PendingDelayTests::build() {
  _holds.clear();
  _running.clear();
  _phases.clear();
  return {};
}

void PendingDelayTests::apply(const Progress& progress) {
  std::vector<std::string> touched;
  for (const auto& key : progress.acquired) {
    ++_holds[key];
    touched.push_back(key);
  }
  for (const auto& key : progress.started) {
    if (!_holds.contains(key)) continue;
    ++_running[key];
    touched.push_back(key);
  }
  for (const auto& key : progress.finished) {
    decrement(_running, key);
    decrement(_holds, key);
    touched.push_back(key);
  }
  for (const auto& key : progress.released) {
    decrement(_holds, key);
    touched.push_back(key);
  }
  bool changed = false;
  for (const auto& key : touched) {
    std::optional<models::DelayTestPhase> wanted;
    if (_holds.contains(key))
      wanted = _running.contains(key) ? models::DelayTestPhase::running : models::DelayTestPhase::queued;
    auto it = _phases.find(key);
    if (!wanted) {
      if (it == _phases.end()) continue;
      _phases.erase(it);
      changed = true;
    } else if (it == _phases.end() || it->second != *wanted) {
      _phases[key] = *wanted;
      changed = true;
    }
  }
  if (!changed) return;
  // Published in key order, so that two equal sets of tests give equal-looking maps.
  std::vector<std::pair<std::string, models::DelayTestPhase>> entries(_phases.begin(), _phases.end());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  setState(Map<std::string, models::DelayTestPhase>(std::move(entries)));
}

void PendingDelayTests::reset() {
  if (_holds.empty()) return;
  _holds.clear();
  _running.clear();
  _phases.clear();
  setState({});
}

bool DelayTestingGroups::tryAdd(const std::string& group) {
  const Set<std::string> current = state();
  if (current.contains(group)) return false;
  std::vector<std::string> names = current.toVector();
  names.push_back(group);
  setState(Set<std::string>(std::move(names)));
  return true;
}

void DelayTestingGroups::remove(const std::string& group) {
  const Set<std::string> current = state();
  if (!current.contains(group)) return;
  std::vector<std::string> names;
  names.reserve(current.size());
  for (const auto& name : current)
    if (name != group) names.push_back(name);
  setState(Set<std::string>(std::move(names)));
}

// ---- updating marks ----

Set<std::string> UpdatingKeys::build() {
  _tokens.clear();
  _scopes.clear();
  // Marks of scope `core` mean nothing once the core connection is gone.
  ref().listen(coreStatusProvider, [this](const models::CoreStatus& status) {
    if (status != models::CoreStatus::connected) _removeCoreKeys();
  });
  return {};
}

std::int64_t UpdatingKeys::begin(const std::string& key, models::UpdatingScope scope) {
  const std::int64_t token = ++_counter;
  _tokens[key].insert(token);
  _scopes[key] = scope;
  const Set<std::string> current = state();
  if (current.contains(key)) return token;
  std::vector<std::string> keys = current.toVector();
  keys.push_back(key);
  setState(Set<std::string>(std::move(keys)));
  return token;
}

void UpdatingKeys::end(const std::string& key, std::int64_t token) {
  auto it = _tokens.find(key);
  if (it == _tokens.end() || it->second.erase(token) == 0) return;
  if (it->second.empty()) removeKeys({key});
}

void UpdatingKeys::removeKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  for (const auto& key : keys) {
    _tokens.erase(key);
    _scopes.erase(key);
  }
  const Set<std::string> current = state();
  std::vector<std::string> kept;
  kept.reserve(current.size());
  for (const auto& key : current)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) kept.push_back(key);
  if (kept.size() == current.size()) return;
  setState(Set<std::string>(std::move(kept)));
}

std::optional<models::UpdatingScope> UpdatingKeys::scopeOf(const std::string& key) const {
  auto it = _scopes.find(key);
  if (it == _scopes.end()) return std::nullopt;
  return it->second;
}

void UpdatingKeys::_removeCoreKeys() {
  std::vector<std::string> keys;
  for (const auto& [key, scope] : _scopes)
    if (scope == models::UpdatingScope::core) keys.push_back(key);
  removeKeys(keys);
}

QCoro::Task<> withUpdatingKey(std::shared_ptr<UpdatingKeys> keys, std::string key, std::function<QCoro::Task<>()> task,
                              models::UpdatingScope scope) {
  const std::int64_t token = keys->begin(key, scope);
  std::exception_ptr failure;
  try {
    auto running = task();
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  keys->end(key, token);
  if (failure) std::rethrow_exception(failure);
}

// ---- loading marks ----

bool Loading::build(const models::LoadingTag&) {
  ref().onDispose([this] { _offTimer.cancel(); });
  return false;
}

void Loading::start() {
  if (!mounted()) return;
  _offTimer.cancel();
  _startedAt = ref().container().clock().now();
  setState(true);
}

void Loading::stop() {
  if (!mounted()) return;
  async::Clock& clock = ref().container().clock();
  if (_startedAt) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - *_startedAt);
    if (elapsed < kLoadingMinimum) {
      const auto seen = *_startedAt;
      const container::MountedFlag alive = mountedFlag();
      _offTimer = clock.startTimer(kLoadingMinimum - elapsed, [this, seen, alive] {
        // A newer start keeps the mark.
        if (alive && _startedAt == seen) setState(false);
      });
      return;
    }
  }
  setState(false);
}

std::string newSelectionKey(int letters) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::string key = std::to_string(micros.count());
  for (int i = 0; i < letters; ++i) key += static_cast<char>('a' + QRandomGenerator::global()->bounded(26));
  return key;
}


// ---- providers ----

const container::NotifierProvider<AppVisible> appVisibleProvider("appVisibleProvider");
const container::NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider("authorizedTunEnableProvider");
const container::NotifierProvider<detail::CoreStatus> coreStatusProvider("coreStatusProvider");
const container::NotifierProvider<CurrentPageLabel> currentPageLabelProvider("currentPageLabelProvider");
const container::NotifierProvider<CurrentSSID> currentSSIDProvider("currentSSIDProvider");
const container::NotifierProvider<DelayDataSource> delayDataSourceProvider("delayDataSourceProvider");
const container::NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider("delayTestingGroupsProvider");
const container::NotifierProvider<DnsQueries> dnsQueriesProvider("dnsQueriesProvider");
const container::NotifierProvider<DnsQueryCount> dnsQueryCountProvider("dnsQueryCountProvider");
const container::NotifierProvider<Groups> groupsProvider("groupsProvider");
const container::NotifierProvider<HotKeyFailures> hotKeyFailuresProvider("hotKeyFailuresProvider");
const container::NotifierProvider<HotKeyRecording> hotKeyRecordingProvider("hotKeyRecordingProvider");
const container::NotifierProvider<Init> initProvider("initProvider");
const container::NotifierProviderFamily<Items> itemsProvider("itemsProvider", Lifetime::autoDispose);
const container::NotifierProvider<LoadedLocale> loadedLocaleProvider("loadedLocaleProvider");
const container::NotifierProviderFamily<Loading> loadingProvider("loadingProvider");
const container::NotifierProvider<LocalIp> localIpProvider("localIpProvider");
const container::NotifierProvider<Logs> logsProvider("logsProvider");
const container::NotifierProvider<Packages> packagesProvider("packagesProvider");
const container::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider("pendingDelayTestsProvider");
const container::NotifierProvider<Providers> providersProvider("providersProvider");
const container::NotifierProviderFamily<Query> queryProvider("queryProvider", Lifetime::autoDispose);
const container::NotifierProvider<RequestCount> requestCountProvider("requestCountProvider");
const container::NotifierProvider<Requests> requestsProvider("requestsProvider");
const container::NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider("runningVpnOptionsProvider");
const container::NotifierProvider<RunTime> runTimeProvider("runTimeProvider");
const container::NotifierProvider<SideWidth> sideWidthProvider("sideWidthProvider");
const container::NotifierProvider<SortNum> sortNumProvider("sortNumProvider");
const container::NotifierProvider<SystemBrightness> systemBrightnessProvider("systemBrightnessProvider");
const container::NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider(
    "systemUiOverlayStyleStateProvider");
const container::NotifierProvider<TotalTraffic> totalTrafficProvider("totalTrafficProvider");
const container::NotifierProvider<Traffics> trafficsProvider("trafficsProvider");
const container::NotifierProvider<UpdateDownloadState> updateDownloadStateProvider("updateDownloadStateProvider");
const container::NotifierProvider<UpdatingKeys> updatingKeysProvider("updatingKeysProvider");
const container::NotifierProvider<Version> versionProvider("versionProvider");
const container::NotifierProvider<ViewSize> viewSizeProvider("viewSizeProvider");
const container::NotifierProvider<WindowBlur> windowBlurProvider("windowBlurProvider");
const container::ProviderFamily<bool, std::string> isUpdatingProvider(
    "isUpdatingProvider",
    [](container::Ref ref, const std::string& key) { return ref.watch(updatingKeysProvider).contains(key); },
    Lifetime::autoDispose);

}  // namespace korvel::providers
