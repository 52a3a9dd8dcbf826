#pragma once

// When the panel is asked whether a newer build exists: on the user's request, once in the
// asynchronous start-up pass, at most once a day when the proxy comes up or the application
// resumes, and again after a failure once the panel endpoint changed. One check per endpoint
// controller runs at a time; whoever asks meanwhile shares it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/app_update_model.h"
#include "platform/async/clock.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::panelkit {
class XBoardSDK;
}

namespace korvel::xboard {

class EndpointRaceController;

inline constexpr const char* kUpdateApiNotReady = "API is not ready";
inline constexpr std::chrono::hours kStartupUpdateSpacing{24};

// The build number of this build (a build setting), the one an offered update must exceed.
std::int64_t buildNumber();
// "macos", "linux" or "windows": the system this build runs on, the package the panel is asked for.
std::string runningPlatformName();

struct XbUpdateSettings {
  std::int64_t buildNumber = xboard::buildNumber();
  std::string platform = runningPlatformName();
  // "arm64" or "x64"; empty: from `uname -m`.
  std::function<QCoro::Task<std::string>()> processor;
  // Where the start-up check's day is measured.
  const async::Clock* clock = &async::Clock::system();
};

// Trimmed, trailing slashes gone (never into the scheme's "://").
std::string normalizedBaseUrl(std::string_view url);

class XbUpdateService {
 public:
  // The user's check; never reuses the cached answer of an automatic one.
  static QCoro::Task<panelkit::UpdateCheckResult> check(std::shared_ptr<panelkit::XBoardSDK> sdk,
                                                        std::shared_ptr<EndpointRaceController> controller);
  // The user's check with the container's library and race controller, publishing an offered
  // update (with its prompt) or clearing the one held; a failure changes nothing. Nothing runs
  // before the library is there.
  static QCoro::Task<void> checkAndPublish(container::ProviderContainer& container);

  // The automatic check, publishing what it finds in availableUpdateProvider. With `startup`,
  // nothing while another such check runs or within 24 h of the last successful one.
  static QCoro::Task<void> runAutomatic(container::ProviderContainer& container, bool startup);
  static QCoro::Task<void> runAutomaticAfterRace(container::ProviderContainer& container) {
    return runAutomatic(container, false);
  }

  // The panel endpoint changed: the controller's cached answer is dropped, and a check that
  // failed on another endpoint runs again.
  static void apiEndpointChanged(container::ProviderContainer& container);
  // Runs a failed automatic check again when none runs and the endpoint now in use is another one.
  static void retryAutomaticIfDue(container::ProviderContainer& container);

  // A check for the controller is under way.
  static bool isChecking(const std::shared_ptr<EndpointRaceController>& controller);

  // The library's base address; nothing while it is not initialised.
  static std::optional<std::string> sdkBaseUrl(const panelkit::XBoardSDK* sdk);
  // The controller has a current endpoint and it is `base`.
  static bool isRaceControlled(const EndpointRaceController* controller, std::string_view base);

  static void configure(XbUpdateSettings settings);
  // Forgets every flight, automatic state and the start-up clock (tests).
  static void reset();
};

}  // namespace korvel::xboard
