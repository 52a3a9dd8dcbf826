#include "korvel_app/common/custom_checks.h"

#include <utility>

#include "platform/async/background.h"

namespace korvel::common {

CustomProfileIssuesChecker::CustomProfileIssuesChecker(Listener onChange)
    : _onChange(std::move(onChange)),
      _runner(&models::collectCustomProfileIssues, [this](models::CustomProfileIssues issues) { _set(std::move(issues)); }) {}

void CustomProfileIssuesChecker::recheck(std::optional<models::CustomCheckInput> input) {
  _runner.cancel();
  if (!input) {
    _set({});
    return;
  }
  if (models::customCheckWork(*input) < models::kCustomCheckInlineLimit) {
    _set(models::collectCustomProfileIssues(*input));
    return;
  }
  _runner.submit(std::move(*input));
}

void CustomProfileIssuesChecker::_set(models::CustomProfileIssues issues) {
  if (issues == _issues) return;
  _issues = std::move(issues);
  if (_onChange) _onChange(_issues);
}

QCoro::Task<models::CustomIssues> checkGroupIssues(models::ProxyGroup group, models::CustomProfileData data) {
  models::GroupCheckInput input{.data = std::move(data), .group = std::move(group)};
  if (models::CustomProfileFacts(input.data).groupWork() < models::kCustomCheckInlineLimit)
    co_return models::groupIssuesOf(input);
  co_return co_await async::runInBackground(&models::groupIssuesOf, std::move(input));
}

ProxyGroupIssueCheck::ProxyGroupIssueCheck(Callback onIssues) : _onIssues(std::move(onIssues)) {}

ProxyGroupIssueCheck::~ProxyGroupIssueCheck() = default;

std::int64_t ProxyGroupIssueCheck::_workOf(const models::CustomProfileData& data) {
  // Snapshots share their lists, so an unchanged one compares by identity.
  if (!_work || !(_work->first == data)) _work.emplace(data, models::CustomProfileFacts(data).groupWork());
  return _work->second;
}

void ProxyGroupIssueCheck::schedule(models::ProxyGroup group, models::CustomProfileData data) {
  if (_workOf(data) < models::kCustomCheckInlineLimit) {
    cancel();
    models::CustomIssues issues = models::collectGroupIssues(group, data);
    if (_onIssues) _onIssues(std::move(issues));
    return;
  }
  if (!_check)
    _check = std::make_unique<LatestCompute<models::GroupCheckInput, models::CustomIssues>>(
        &models::groupIssuesOf, [this](models::CustomIssues issues) {
          if (_onIssues) _onIssues(std::move(issues));
        });
  _check->submit(models::GroupCheckInput{.data = std::move(data), .group = std::move(group)});
}

void ProxyGroupIssueCheck::cancel() {
  if (_check) _check->cancel();
}

}  // namespace korvel::common
