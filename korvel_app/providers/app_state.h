#pragma once

// The application's one provider container and the start-up values it is made with: the
// live-state notifiers start from the initial application state, the configuration notifiers
// from the loaded configuration.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/app.h"
#include "platform/async/clock.h"
#include "platform/container/fixed_list.h"
#include "platform/container/providers.h"

namespace korvel::providers {

namespace detail {

// The initial application state, built once at start-up; each field seeds one notifier and
// is not consulted again.
struct AppState {
  bool init = false;
  models::PageLabel currentPageLabel = models::PageLabel::dashboard;
  List<Package> packages;
  std::int64_t sortNum = 0;
  Size viewSize;
  double sideWidth = 0;
  models::DelayMap delayDataSource;
  List<models::Group> groups;
  Brightness systemBrightness = Brightness::dark;
  std::optional<std::int64_t> runTime;
  List<models::ExternalProvider> providers;
  std::optional<std::string> localIp;
  container::FixedList<models::TrackerInfo> requests{kRequestsCapacity};
  std::int64_t version = 0;
  container::FixedList<models::Log> logs{kLogsCapacity};
  container::FixedList<models::Traffic> traffics{kTrafficsCapacity};
  models::Traffic totalTraffic;
  models::TunAuthorizationState authorizedTunEnable = models::TunAuthorizationState::none;
  SystemUiOverlayStyle systemUiOverlayStyleState;
  models::CoreStatus coreStatus = models::CoreStatus::connecting;

  bool operator==(const AppState&) const = default;
};

}  // namespace detail

// The initial state with the operating system's major version and its appearance at start.
detail::AppState makeInitialAppState(std::int64_t systemVersion, Brightness platformBrightness);

// The twenty start-up overrides of the live state, in their fixed order. The buffers the
// notifiers first hold are the very ones of `state`.
std::vector<container::Override> buildAppStateOverrides(const detail::AppState& state);

// The application's container: the live-state overrides followed by those of the
// configuration (31, no provider twice). Later subsystems that seed providers of their own
// add them to `extra`.
std::unique_ptr<container::ProviderContainer> createAppContainer(const detail::AppState& state,
                                                                 const models::Config& config,
                                                                 std::vector<container::Override> extra = {},
                                                                 async::Clock* clock = nullptr);

}  // namespace korvel::providers
