#pragma once

// The application state store: the notifiers that hold what the running application knows
// about itself and about the core, apart from the configuration and the database lists.
// Nothing here is persisted. Every value is replaced, never changed in place; the history
// buffers are FixedLists, whose every change is a new, unequal value.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/async/clock.h"
#include "platform/container/fixed_list.h"
#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace korvel::providers {

// ---- plain forms of what the window toolkit would hand over ----

// The platform's light or dark appearance.
KORVEL_ENUM(Brightness, light, dark)

// A size in logical pixels.
struct Size {
  Real width = 0;
  Real height = 0;
  KORVEL_RECORD(Size, width, height)
};

// The style of the system's overlays (menu bar tint and the like). Nothing sets any of it on
// this platform: only the default exists.
struct SystemUiOverlayStyle {
  KORVEL_RECORD(SystemUiOverlayStyle)
};

// An installed application as access control lists it. Desktop platforms list none.
struct Package {
  std::string packageName;
  std::string label;
  KORVEL_RECORD(Package, packageName, label)
};

// ---- capacities of the history buffers ----

inline constexpr std::size_t kLogsCapacity = 5000;
inline constexpr std::size_t kRequestsCapacity = 2000;
inline constexpr std::size_t kDnsQueriesCapacity = 3000;
inline constexpr std::size_t kTrafficsCapacity = 30;

// A loading mark stays on at least this long, so fast tasks do not flicker.
inline constexpr std::chrono::milliseconds kLoadingMinimum{1000};

// New traffic counters of one connection; an absent counter keeps the connection's own.
struct TrafficUpdate {
  std::optional<std::int64_t> download;
  std::optional<std::int64_t> upload;
};
using TrafficUpdates = std::unordered_map<std::string, TrafficUpdate>;

namespace detail {

// The core connection's status. Starts disconnected; the application's container starts it
// at connecting.
class CoreStatus : public StateNotifier<models::CoreStatus> {
 public:
  models::CoreStatus build() override { return models::CoreStatus::disconnected; }
};

}  // namespace detail

class Logs : public StateNotifier<container::FixedList<models::Log>> {
 public:
  container::FixedList<models::Log> build() override { return container::FixedList<models::Log>(kLogsCapacity); }
  // Ignored once the provider is disposed.
  void add(models::Log log);
};

class Requests : public StateNotifier<container::FixedList<models::TrackerInfo>> {
 public:
  container::FixedList<models::TrackerInfo> build() override {
    return container::FixedList<models::TrackerInfo>(kRequestsCapacity);
  }
  void add(models::TrackerInfo request);
  // Replaces the counters of the connections named in `updates`, searching from the newest
  // and stopping once every id is found. Unknown ids are ignored; with no match the state
  // stays the same object.
  void updateTraffic(const TrafficUpdates& updates);
};

class DnsQueries : public StateNotifier<container::FixedList<models::DnsQuery>> {
 public:
  container::FixedList<models::DnsQuery> build() override {
    return container::FixedList<models::DnsQuery>(kDnsQueriesCapacity);
  }
  void add(models::DnsQuery query);
};

class DnsQueryCount : public StateNotifier<std::int64_t> {
 public:
  std::int64_t build() override { return 0; }
};

class RequestCount : public StateNotifier<std::int64_t> {
 public:
  std::int64_t build() override { return 0; }
};

class Traffics : public StateNotifier<container::FixedList<models::Traffic>> {
 public:
  container::FixedList<models::Traffic> build() override {
    return container::FixedList<models::Traffic>(kTrafficsCapacity);
  }
  void add(models::Traffic traffic);
  // Empties the buffer into fresh storage (version 0), unequal to the state before.
  void clear();
};

class TotalTraffic : public StateNotifier<models::Traffic> {
 public:
  models::Traffic build() override { return {}; }
};

// Milliseconds since the proxy started; none while it is stopped.
class RunTime : public StateNotifier<std::optional<std::int64_t>> {
 public:
  std::optional<std::int64_t> build() override { return std::nullopt; }
};

// True once the start-up bootstrap has connected the core and run the automatic start.
class Init : public StateNotifier<bool> {
 public:
  bool build() override { return false; }
};

class AppVisible : public StateNotifier<bool> {
 public:
  bool build() override { return true; }
};

class CurrentPageLabel : public StateNotifier<models::PageLabel> {
 public:
  models::PageLabel build() override { return models::PageLabel::dashboard; }
};

class ViewSize : public StateNotifier<Size> {
 public:
  Size build() override { return {}; }
};

class SideWidth : public StateNotifier<double> {
 public:
  double build() override { return 0.0; }
};

class WindowBlur : public StateNotifier<std::optional<double>> {
 public:
  std::optional<double> build() override { return std::nullopt; }
};

class SystemBrightness : public StateNotifier<Brightness> {
 public:
  Brightness build() override { return Brightness::dark; }
};

class SystemUiOverlayStyleState : public StateNotifier<SystemUiOverlayStyle> {
 public:
  SystemUiOverlayStyle build() override { return {}; }
};

// The loaded locale as a language tag ("en", "zh-CN"); none until one is loaded.
class LoadedLocale : public StateNotifier<std::optional<std::string>> {
 public:
  std::optional<std::string> build() override { return std::nullopt; }
};

class LocalIp : public StateNotifier<std::optional<std::string>> {
 public:
  std::optional<std::string> build() override { return std::nullopt; }
};

// The operating system's major version.
class Version : public StateNotifier<std::int64_t> {
 public:
  std::int64_t build() override { return 0; }
};

class Packages : public StateNotifier<List<Package>> {
 public:
  List<Package> build() override { return {}; }
};

// The proxy and rule providers the core reports.
class Providers : public StateNotifier<List<models::ExternalProvider>> {
 public:
  List<models::ExternalProvider> build() override { return {}; }
  // Replaces the list with the core's "provider.list"; a failure reaches the caller.
  QCoro::Task<> loadFromCore();
  // Puts `provider` in place of the first one of its name; nothing for none or an unknown name.
  void replaceProvider(const std::optional<models::ExternalProvider>& provider);
};

class Groups : public StateNotifier<List<models::Group>> {
 public:
  List<models::Group> build() override { return {}; }
};

// Bumped after group delay tests so that sorted lists sort again.
class SortNum : public StateNotifier<std::int64_t> {
 public:
  std::int64_t build() override { return 0; }
  // Returns the count before the bump.
  std::int64_t add();
};

// Test URL -> proxy name -> delay; an absent delay is a valid recorded value.
class DelayDataSource : public StateNotifier<models::DelayMap> {
 public:
  models::DelayMap build() override { return {}; }
  // Publishes only when some value changed; the inner maps of untouched URLs are shared.
  void applyDelays(const std::vector<models::Delay>& delays);
};

// Delay tests in progress by proxy key: queued while held, running while started.
class PendingDelayTests : public StateNotifier<Map<std::string, models::DelayTestPhase>> {
 public:
  Map<std::string, models::DelayTestPhase> build() override;
  struct Progress {
    std::vector<std::string> acquired;
    std::vector<std::string> started;
    std::vector<std::string> finished;
    std::vector<std::string> released;
  };
  // Publishes only when a phase changed.
  void apply(const Progress& progress);
  // Forgets every test; publishes the empty map when any was held.
  void reset();

 private:
  std::unordered_map<std::string, int> _holds;
  std::unordered_map<std::string, int> _running;
  std::unordered_map<std::string, models::DelayTestPhase> _phases;
};

// Names of groups whose whole-group test runs.
class DelayTestingGroups : public StateNotifier<Set<std::string>> {
 public:
  Set<std::string> build() override { return {}; }
  // False when the group is already under test.
  bool tryAdd(const std::string& group);
  void remove(const std::string& group);
};

class AuthorizedTunEnable : public StateNotifier<models::TunAuthorizationState> {
 public:
  models::TunAuthorizationState build() override { return models::TunAuthorizationState::none; }
};

// The options the core's listener runs with; none while it is stopped.
class RunningVpnOptions : public StateNotifier<std::optional<models::VpnOptions>> {
 public:
  std::optional<models::VpnOptions> build() override { return std::nullopt; }
};

// Why registering a hot key failed, per action.
class HotKeyFailures : public StateNotifier<Map<models::HotAction, std::string>> {
 public:
  Map<models::HotAction, std::string> build() override { return {}; }
};

class HotKeyRecording : public StateNotifier<bool> {
 public:
  bool build() override { return false; }
};

// The application update's download: none, on its way, or ready.
class UpdateDownloadState : public StateNotifier<std::optional<models::UpdateDownload>> {
 public:
  std::optional<models::UpdateDownload> build() override { return std::nullopt; }
};

class CurrentSSID : public StateNotifier<std::optional<std::string>> {
 public:
  std::optional<std::string> build() override { return std::nullopt; }
};

// Marks of running updates by key. Several tasks may hold one key (each with its own
// token); the key leaves the set when the last token ends. Marks of scope `core` also go
// when the core connection is lost or when they are swept as stale (UpdatingAction).
class UpdatingKeys : public container::Notifier<Set<std::string>> {
 public:
  Set<std::string> build() override;
  std::int64_t begin(const std::string& key, models::UpdatingScope scope = models::UpdatingScope::local);
  // A key or token not held does nothing.
  void end(const std::string& key, std::int64_t token);
  void removeKeys(const std::vector<std::string>& keys);
  std::optional<models::UpdatingScope> scopeOf(const std::string& key) const;

 private:
  void _removeCoreKeys();

  std::unordered_map<std::string, std::unordered_set<std::int64_t>> _tokens;
  std::unordered_map<std::string, models::UpdatingScope> _scopes;
  std::int64_t _counter = 0;
};

// Runs `task` while `key` is marked as updating (in `scope`); the mark ends however the task
// ends, and its failure is passed on.
QCoro::Task<> withUpdatingKey(std::shared_ptr<UpdatingKeys> keys, std::string key, std::function<QCoro::Task<>()> task,
                              models::UpdatingScope scope = models::UpdatingScope::local);

// The search text of one view.
class Query : public FamilyStateNotifier<std::string, models::QueryTag> {
 public:
  std::string build(const models::QueryTag&) override { return {}; }
};

// A busy mark per tag, shown for at least kLoadingMinimum.
class Loading : public FamilyStateNotifier<bool, models::LoadingTag> {
 public:
  bool build(const models::LoadingTag&) override;
  void start();
  // Switches off once kLoadingMinimum has passed since the last start (at once when it has).
  void stop();

 private:
  std::optional<async::Clock::TimePoint> _startedAt;
  Subscription _offTimer;
};

// The selection of one list or editor view, keyed by the view's own selection key.
class Items : public FamilyStateNotifier<Set<AnyValue>, std::string> {
 public:
  Set<AnyValue> build(const std::string&) override { return {}; }
};

// A selection key for a view: the time in microseconds and `letters` random lower-case letters.
std::string newSelectionKey(int letters = 4);

// ---- providers ----

// Defined in app.cpp, so that an includer does not build every provider's machinery.
// itemsProvider, queryProvider and isUpdatingProvider are auto-dispose; the others are kept.

using container::Lifetime;

extern const container::NotifierProvider<AppVisible> appVisibleProvider;
extern const container::NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider;
extern const container::NotifierProvider<detail::CoreStatus> coreStatusProvider;
extern const container::NotifierProvider<CurrentPageLabel> currentPageLabelProvider;
extern const container::NotifierProvider<CurrentSSID> currentSSIDProvider;
extern const container::NotifierProvider<DelayDataSource> delayDataSourceProvider;
extern const container::NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider;
extern const container::NotifierProvider<DnsQueries> dnsQueriesProvider;
extern const container::NotifierProvider<DnsQueryCount> dnsQueryCountProvider;
extern const container::NotifierProvider<Groups> groupsProvider;
extern const container::NotifierProvider<HotKeyFailures> hotKeyFailuresProvider;
extern const container::NotifierProvider<HotKeyRecording> hotKeyRecordingProvider;
extern const container::NotifierProvider<Init> initProvider;
extern const container::NotifierProviderFamily<Items> itemsProvider;
extern const container::NotifierProvider<LoadedLocale> loadedLocaleProvider;
extern const container::NotifierProviderFamily<Loading> loadingProvider;
extern const container::NotifierProvider<LocalIp> localIpProvider;
extern const container::NotifierProvider<Logs> logsProvider;
extern const container::NotifierProvider<Packages> packagesProvider;
extern const container::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider;
extern const container::NotifierProvider<Providers> providersProvider;
extern const container::NotifierProviderFamily<Query> queryProvider;
extern const container::NotifierProvider<RequestCount> requestCountProvider;
extern const container::NotifierProvider<Requests> requestsProvider;
extern const container::NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider;
extern const container::NotifierProvider<RunTime> runTimeProvider;
extern const container::NotifierProvider<SideWidth> sideWidthProvider;
extern const container::NotifierProvider<SortNum> sortNumProvider;
extern const container::NotifierProvider<SystemBrightness> systemBrightnessProvider;
extern const container::NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider;
extern const container::NotifierProvider<TotalTraffic> totalTrafficProvider;
extern const container::NotifierProvider<Traffics> trafficsProvider;
extern const container::NotifierProvider<UpdateDownloadState> updateDownloadStateProvider;
extern const container::NotifierProvider<UpdatingKeys> updatingKeysProvider;
extern const container::NotifierProvider<Version> versionProvider;
extern const container::NotifierProvider<ViewSize> viewSizeProvider;
extern const container::NotifierProvider<WindowBlur> windowBlurProvider;

// True while an update under the key runs.
extern const container::ProviderFamily<bool, std::string> isUpdatingProvider;

}  // namespace korvel::providers
