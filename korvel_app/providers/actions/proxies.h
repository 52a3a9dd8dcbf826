#pragma once

// The action behind the proxy groups: delay tests run against the core with bounded
// concurrency and published in batches, the selection of a proxy in a group (shown at once,
// confirmed by the core or rolled back), and the reload of the groups from the core.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/common.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/action.h"
#include "platform/async/clock.h"

namespace korvel::common {
class Debouncer;
}
namespace korvel::core {
class CoreHandlerInterface;
}
namespace korvel::models {
struct ExternalProvider;
}

namespace korvel::providers {

// The tag under which a group's selection waits before it is sent to the core: one per
// action and group.
struct ChangeProxyTag {
  models::FunctionTag tag = models::FunctionTag::changeProxy;
  std::uintptr_t action = 0;
  std::string group;
  KORVEL_RECORD(ChangeProxyTag, tag, action, group)
};

// One entry of a delay test: the proxies of a group and the group's own test URL.
struct DelayTestEntry {
  List<models::Proxy> proxies;
  std::optional<std::string> testUrl;
};

// Event-loop thread only.
class ProxiesAction : public container::Notifier<void> {
  struct DelayTestJob;
  struct DelayTests;
  struct ProxySelectionRequest;
  struct SelectionRollback;

 public:
  static constexpr int kDelayTestConcurrency = 32;
  static constexpr async::Clock::Duration kDelayFlushDelay = std::chrono::milliseconds(300);
  static constexpr int kGroupFetchAttempts = 3;
  static constexpr async::Clock::Duration kGroupFetchRetryDelay = std::chrono::milliseconds(200);

  // One proxy tested under one URL; the key (URL, NUL, proxy) is what the phase map holds.
  struct DelayTestTarget {
    std::string proxyName;
    std::string testUrl;
    std::string key;
  };

  ProxiesAction();
  ~ProxiesAction() override;

  // Drops the delay tests when the core goes away and the waiting selections when the
  // profile or the core handler changes.
  void build() override;

  // ---- delay tests ----

  // Tests every distinct target of `groups` (at most 32 core calls at once across all runs)
  // and answers the delays received, in completion order. Phases and delays are published
  // in batches while it runs and once more at its end.
  QCoro::Task<std::vector<models::Delay>> runDelayTests(std::vector<DelayTestEntry> groups);
  // The proxies really tested (selections followed through nested groups), each under its
  // URL, the first of equal keys kept.
  std::vector<DelayTestTarget> collectDelayTargets(const std::vector<DelayTestEntry>& groups);
  // One target of a job; never fails. A transport failure of the core cancels the rest of
  // the job.
  QCoro::Task<> runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target);
  // A delay for the next batch (a test's result or the core's own event).
  void recordDelay(models::Delay delay);
  // Publishes what waits within 300 ms of the first of a batch; a running timer stays.
  void scheduleDelayFlush();
  // Cancels every running job and forgets what was not published yet.
  void cancelDelayTests();

  // ---- proxy selection ----

  // Shows `proxy` as the group's choice at once and sends it after 600 ms of quiet in that
  // group; a refusal of the core restores the last choice it confirmed.
  void selectProxy(std::string groupName, std::string proxyName);
  // The tray's choice: applied at once instead of after the debounce; the group list is not
  // re-scheduled afterwards.
  QCoro::Task<> selectProxyNow(std::string groupName, std::string proxyName);
  // Tests the proxies of the groups, each under its own test URL, then raises the sort
  // counter so that lists sorted by delay are rebuilt.
  QCoro::Task<> delayTestGroups(List<models::Group> groups);
  // One proxy under a test URL.
  QCoro::Task<> testDelay(models::Proxy proxy, std::optional<std::string> testUrl);
  // One proxy under a test URL: the delay answered, none when it was skipped or failed.
  QCoro::Task<std::optional<models::Delay>> testProxyDelay(models::Proxy proxy, std::optional<std::string> testUrl);
  // Tests the members of the named group that match the proxies search, under the group's
  // test URL, then raises the sort counter. Nothing for an unknown group or one whose test
  // already runs (DelayTestingGroups); the group leaves that set however the test ends, and a
  // failure reaches the caller afterwards.
  QCoro::Task<> testGroupDelay(std::string groupName);
  bool isSelectionCurrent(const ProxySelectionRequest& request) const;
  // The core call of a selection with its rollback; never fails.
  QCoro::Task<> runProxySelection(std::shared_ptr<ProxySelectionRequest> request);
  // Drops every selection that waits or runs: none of them changes anything any more.
  void cancelPendingSelections();

  // ---- groups ----

  // Stores the set as the current profile's unfolded groups (also when unchanged); nothing
  // without a current profile.
  void updateCurrentUnfoldSet(Set<std::string> unfoldSet);
  // Makes `name` the current profile's current group (the tab the proxies page opens on);
  // nothing without a current profile or when it already is.
  void setCurrentGroupName(const std::string& name);
  // updateGroups once the calls have paused for 600 ms.
  void scheduleUpdateGroups();
  // Rebuilds the groups from the core's proxy list (fetched again, 200 ms apart and three
  // times in all, while it gives none) and publishes the last list. A failure is logged and
  // the previous groups stay; nothing is raised.
  QCoro::Task<> updateGroups();

  // ---- external providers ----

  // Updates a provider of the core while its updating key is held (scope core). A stored rule
  // provider behind it is fetched again first; when that changed the stored record, the
  // re-applied configuration brings the new file and the core is not asked. Otherwise the
  // core updates it and the provider is read back into the list. Failures reach the caller.
  QCoro::Task<> updateProvider(models::ExternalProvider provider);
  // Hands the core `text` as the provider's whole content under the updating key, then reads
  // the provider back into the list. Failures reach the caller.
  QCoro::Task<> sideLoadProvider(models::ExternalProvider provider, std::string text);

  // ---- local proxies ----

  // Copies the running configuration's definition of `proxyName` into the custom proxies: a
  // proxy equal to a held one is not stored again ("<name> is already in local proxies"); a
  // new one, named clear of every clash, is stored after the last ("Added <name> to local
  // proxies"), each reported as an information banner. Fails when the core has no such proxy.
  QCoro::Task<> addToLocalProxies(std::string proxyName);

 private:
  // Reads the provider back from the core into the list; nothing when the core has none.
  QCoro::Task<> _reloadProvider(std::string name);
  // What the delay tests share with their running tasks, which may outlive the action.
  std::shared_ptr<DelayTests> _delays;

  // Selections by group: the ones whose debounce has not fired, and the newest made.
  std::map<std::string, std::shared_ptr<ProxySelectionRequest>> _pendingRequests;
  std::map<std::string, std::shared_ptr<ProxySelectionRequest>> _latestRequests;
  std::int64_t _generation = 0;
  std::int64_t _sequence = 0;
  common::Debouncer* _debouncer = nullptr;

  void _flushDelayResults();
  std::shared_ptr<ProxySelectionRequest> _makeSelectionRequest(const std::string& groupName,
                                                               const std::string& proxyName);
  QCoro::Task<> _runSelection(std::shared_ptr<ProxySelectionRequest> request);
  // Stores `proxyName` as the group's choice in the current profile; nothing without one or
  // when it is already stored.
  void _rememberSelection(const std::string& groupName, const std::string& proxyName);
  ChangeProxyTag _changeProxyTag(const std::string& groupName) const;
  // The groups built from one "proxy.list"; none (and a log line) when that fails.
  QCoro::Task<List<models::Group>> _fetchGroups();
  bool _coreLeftDown();
};

}  // namespace korvel::providers
