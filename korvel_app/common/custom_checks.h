#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/latest_compute.h"
#include "korvel_app/models/custom_profile.h"

namespace korvel::common {

// Keeps the issues of one custom profile current. A check below the work limit (group
// member entries plus rules) runs at once; a larger one runs in a background worker on the
// newest input, while the previous issues stay. Event-loop thread only.
class CustomProfileIssuesChecker {
 public:
  using Listener = std::function<void(const models::CustomProfileIssues&)>;

  // `onChange` hears every new value, also one computed at once.
  explicit CustomProfileIssuesChecker(Listener onChange = {});

  // Checks the newest input; without one (the profile's data is still loading) the issues
  // are empty. A check still running for an older input is dropped.
  void recheck(std::optional<models::CustomCheckInput> input);
  // Drops the check under way; the issues stay.
  void cancel() { _runner.cancel(); }

  const models::CustomProfileIssues& issues() const { return _issues; }
  // Whether a background check is under way.
  bool checking() const { return _runner.running(); }

 private:
  void _set(models::CustomProfileIssues issues);

  models::CustomProfileIssues _issues;
  Listener _onChange;
  LatestCompute<models::CustomCheckInput, models::CustomProfileIssues> _runner;
};

// The issues of an edited group against the profile's snapshot: computed at once below the
// work limit, in a background worker from it on.
QCoro::Task<models::CustomIssues> checkGroupIssues(models::ProxyGroup group, models::CustomProfileData data);

// Keeps the issues of the group an editor edits current. Below the work limit (the member
// entries of the profile's groups) a check runs at once and first drops any background one, so
// that results arrive in the order of their inputs; from it on, a background worker checks the
// newest input while older waiting ones collapse into it. Event-loop thread only; destroying
// the check drops any result still to come.
class ProxyGroupIssueCheck {
 public:
  using Callback = std::function<void(models::CustomIssues)>;

  explicit ProxyGroupIssueCheck(Callback onIssues);
  ~ProxyGroupIssueCheck();
  ProxyGroupIssueCheck(const ProxyGroupIssueCheck&) = delete;
  ProxyGroupIssueCheck& operator=(const ProxyGroupIssueCheck&) = delete;

  void schedule(models::ProxyGroup group, models::CustomProfileData data);
  // Nothing scheduled before reaches the callback any more.
  void cancel();
  // Whether a background check is under way.
  bool checking() const { return _check && _check->running(); }

 private:
  std::int64_t _workOf(const models::CustomProfileData& data);

  Callback _onIssues;
  // The work of the last snapshot seen: counted once per snapshot.
  std::optional<std::pair<models::CustomProfileData, std::int64_t>> _work;
  std::unique_ptr<LatestCompute<models::GroupCheckInput, models::CustomIssues>> _check;
};

}  // namespace korvel::common
