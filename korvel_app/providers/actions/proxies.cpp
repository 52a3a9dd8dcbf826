#include "korvel_app/providers/actions/proxies.h"

#include <exception>
#include <utility>

#include "korvel_app/common/group_ordering.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/background.h"
#include "platform/async/delay.h"
#include "platform/base/describe_error.h"

namespace korvel::providers {

const container::NotifierProvider<ProxiesAction> proxiesActionProvider("proxiesActionProvider");

namespace {

void logFailure(const std::string& what, const std::exception_ptr& failure) {
  common::commonPrint().log(what + describeError(failure), core::coreFailureLogLevel(failure));
}

}  // namespace

QCoro::Task<> ProxiesAction::updateGroups() {
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    async::Clock& clock = ref().container().clock();
    List<models::Group> groups;
    for (int attempt = 1;; ++attempt) {
      auto fetching = _fetchGroups();
      groups = co_await std::move(fetching);
      if (!alive) co_return;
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

}  // namespace korvel::providers
