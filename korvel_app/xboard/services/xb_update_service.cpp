#include "korvel_app/xboard/services/xb_update_service.h"

#include <QProcess>
#include <QSysInfo>
#include <qcoro/qcoroprocess.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "panelkit/src/adapters/xboard/xboard_app_version_adapter.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/container/container.h"

#ifndef KORVEL_XB_BUILD_NUMBER
#define KORVEL_XB_BUILD_NUMBER 57
#endif

namespace korvel::xboard {

namespace {

using panelkit::UpdateAvailable;
using panelkit::UpdateCheckFailed;
using panelkit::UpdateCheckResult;
using panelkit::UpdateNotAvailable;
using Controller = EndpointRaceController;

void logLine(LogSeverity severity, const std::string& line) { platformLog(severity, "[XbUpdateService] " + line); }

struct UpdateFlight {
  async::Completer<UpdateCheckResult> result;
  // The base address the request went to; set before it is sent.
  std::optional<std::string> base;
};

struct StartupSuccess {
  UpdateCheckResult result;
  std::string base;
  // Since the answer came.
  async::Stopwatch age;
};

struct AutomaticUpdateState {
  int running = 0;
  bool failed = false;
  bool startupPending = false;
  std::optional<std::string> failedBase;
  std::optional<StartupSuccess> lastSuccess;
};

// Values per controller that go with it: entries of controllers that are gone are dropped.
template <class V>
class PerController {
 public:
  std::shared_ptr<V> find(const std::shared_ptr<Controller>& controller) {
    std::erase_if(_entries, [](const auto& entry) { return entry.first.expired(); });
    for (const auto& [key, value] : _entries)
      if (!key.owner_before(controller) && !controller.owner_before(key)) return value;
    return nullptr;
  }
  std::shared_ptr<V> findOrAdd(const std::shared_ptr<Controller>& controller) {
    if (auto found = find(controller)) return found;
    return _entries.emplace_back(controller, std::make_shared<V>()).second;
  }
  void put(const std::shared_ptr<Controller>& controller, std::shared_ptr<V> value) {
    remove(controller);
    _entries.emplace_back(controller, std::move(value));
  }
  void remove(const std::shared_ptr<Controller>& controller) {
    std::erase_if(_entries, [&](const auto& entry) {
      return entry.first.expired() || (!entry.first.owner_before(controller) && !controller.owner_before(entry.first));
    });
  }
  void clear() { _entries.clear(); }

 private:
  std::vector<std::pair<std::weak_ptr<Controller>, std::shared_ptr<V>>> _entries;
};

struct Statics {
  XbUpdateSettings settings;
  PerController<UpdateFlight> inFlight;
  PerController<AutomaticUpdateState> automatic;
  bool startupRunning = false;
  std::optional<async::Stopwatch> lastStartup;
};

Statics& statics() {
  static Statics s;
  return s;
}

UpdateCheckResult notReady() {
  return UpdateCheckFailed{std::make_exception_ptr(std::logic_error(kUpdateApiNotReady)), true};
}

bool sameBase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && normalizedBaseUrl(*a) == normalizedBaseUrl(*b);
}

QCoro::Task<std::string> unameProcessor() {
  try {
    QProcess process;
    process.start(QStringLiteral("uname"), {QStringLiteral("-m")});
    const bool finished = co_await qCoro(process).waitForFinished();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) co_return "x64";
    const QString machine = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().toLower();
    co_return machine == QLatin1String("aarch64") || machine == QLatin1String("arm64") ? "arm64" : "x64";
  } catch (...) {
    co_return "x64";
  }
}

QCoro::Task<std::optional<panelkit::AppUpdateModel>> askPanel(panelkit::XBoardSDK& sdk, const std::string& processor) {
  const XbUpdateSettings& settings = statics().settings;
  auto asking = sdk.appVersionAdapter()->fetchLatest(processor, settings.buildNumber, settings.platform);
  co_return co_await std::move(asking);
}

UpdateCheckResult resultOf(const std::optional<panelkit::AppUpdateModel>& model) {
  const std::int64_t build = statics().settings.buildNumber;
  logLine(LogSeverity::info,
          "response: info=" + (model ? "versionCode=" + std::to_string(model->versionCode) : std::string("null")));
  if (!model) return UpdateNotAvailable{};
  const bool newer = model->versionCode > build;
  logLine(LogSeverity::info, "compare: " + std::to_string(model->versionCode) + " > " + std::to_string(build) + " = " +
                                 (newer ? "true" : "false"));
  if (!newer) return UpdateNotAvailable{};
  return UpdateAvailable{*model};
}

// The controller is held only between awaits: its hooks reach the panel module, which may go
// while a check waits.
QCoro::Task<UpdateCheckResult> checkBody(std::shared_ptr<panelkit::XBoardSDK> sdk, std::weak_ptr<Controller> weak,
                                         std::shared_ptr<UpdateFlight> flight) {
  try {
    const auto controlled = [&weak](const std::optional<std::string>& base) {
      const std::shared_ptr<Controller> controller = weak.lock();
      return base && XbUpdateService::isRaceControlled(controller.get(), *base);
    };
    if (const auto controller = weak.lock(); controller && !controller->currentApi()) {
      auto waiting = controller->ready();
      co_await std::move(waiting);
    }
    const std::optional<std::string> base = XbUpdateService::sdkBaseUrl(sdk.get());
    if (!controlled(base)) co_return notReady();
    const XbUpdateSettings& settings = statics().settings;
    auto probing = settings.processor ? settings.processor() : unameProcessor();
    const std::string processor = co_await std::move(probing);
    // Asked again: the controller and its endpoint may have changed meanwhile.
    if (!controlled(base) || !sameBase(XbUpdateService::sdkBaseUrl(sdk.get()), base)) co_return notReady();
    logLine(LogSeverity::info, "currentCode=" + std::to_string(settings.buildNumber) + " platform=" + settings.platform +
                                   " abi=" + processor);
    flight->base = *base;
    std::exception_ptr failure;
    try {
      co_return resultOf(co_await askPanel(*sdk, processor));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!controlled(base)) co_return UpdateCheckFailed{failure, false};
    logLine(LogSeverity::warning, "first attempt failed (" + describeError(failure) + "), trying failover...");
    if (const auto controller = weak.lock(); controller && sameBase(XbUpdateService::sdkBaseUrl(sdk.get()), base)) {
      auto failingOver = controller->failOverApi();
      co_await std::move(failingOver);
    }
    const std::optional<std::string> next = XbUpdateService::sdkBaseUrl(sdk.get());
    if (sameBase(next, base) || !controlled(next)) co_return UpdateCheckFailed{failure, false};
    flight->base = *next;
    co_return resultOf(co_await askPanel(*sdk, processor));
  } catch (...) {
    logLine(LogSeverity::warning, "check failed: " + describeError(std::current_exception()));
    co_return UpdateCheckFailed{std::current_exception(), false};
  }
}

// Runs the check body for `flight` and completes it; the registration goes when it still points here.
QCoro::Task<void> fly(std::shared_ptr<panelkit::XBoardSDK> sdk, std::weak_ptr<Controller> weak,
                      std::shared_ptr<UpdateFlight> flight) {
  auto body = checkBody(sdk, weak, flight);
  UpdateCheckResult result = co_await std::move(body);
  if (const auto controller = weak.lock(); controller && statics().inFlight.find(controller) == flight)
    statics().inFlight.remove(controller);
  flight->result.complete(std::move(result));
}

std::shared_ptr<UpdateFlight> joinOrStart(const std::shared_ptr<panelkit::XBoardSDK>& sdk,
                                          const std::shared_ptr<Controller>& controller) {
  if (auto running = statics().inFlight.find(controller)) return running;
  auto flight = std::make_shared<UpdateFlight>();
  statics().inFlight.put(controller, flight);
  async::detach(fly(sdk, controller, flight));
  return flight;
}

bool isFailure(const UpdateCheckResult& result) { return std::holds_alternative<UpdateCheckFailed>(result); }

void retryIfDue(container::ProviderContainer& container, panelkit::XBoardSDK* sdk,
                const std::shared_ptr<Controller>& controller, const std::shared_ptr<AutomaticUpdateState>& state) {
  if (!state->failed || state->running > 0) return;
  const std::optional<std::string> base = XbUpdateService::sdkBaseUrl(sdk);
  if (!base || !XbUpdateService::isRaceControlled(controller.get(), *base) || sameBase(base, state->failedBase)) return;
  async::detach(XbUpdateService::runAutomatic(container, state->startupPending));
}

}  // namespace

std::int64_t buildNumber() { return KORVEL_XB_BUILD_NUMBER; }

std::string runningPlatformName() {
  const QString kernel = QSysInfo::kernelType();
  if (kernel == QLatin1String("darwin")) return "macos";
  if (kernel == QLatin1String("winnt")) return "windows";
  if (kernel == QLatin1String("linux")) return "linux";
  return kernel.toStdString();
}

std::string normalizedBaseUrl(std::string_view url) {
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.remove_prefix(1);
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.remove_suffix(1);
  const std::size_t scheme = url.find("://");
  const std::size_t floor = scheme == std::string_view::npos ? 0 : scheme + 3;
  while (url.size() > floor && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

QCoro::Task<UpdateCheckResult> XbUpdateService::check(std::shared_ptr<panelkit::XBoardSDK> sdk,
                                                      std::shared_ptr<Controller> controller) {
  if (!controller || !sdk) co_return notReady();
  if (auto state = statics().automatic.find(controller)) state->lastSuccess.reset();
  const std::shared_ptr<UpdateFlight> flight = joinOrStart(sdk, controller);
  const std::weak_ptr<Controller> weak = controller;
  controller.reset();
  UpdateCheckResult result = co_await flight->result;
  controller = weak.lock();
  const std::optional<std::string> base = sdkBaseUrl(sdk.get());
  if (!isFailure(result) && base && isRaceControlled(controller.get(), *base) && sameBase(base, flight->base)) {
    if (auto state = statics().automatic.find(controller)) {
      state->failed = false;
      state->startupPending = false;
    }
  }
  co_return result;
}

namespace {

// An offered update is published with its prompt; any other answer clears the one held.
void publishAnswer(container::ProviderContainer& container, const UpdateCheckResult& result) {
  AvailableUpdate& available = *container.read(availableUpdateProvider.notifier());
  if (const auto* update = std::get_if<UpdateAvailable>(&result))
    available.publish(std::make_shared<const panelkit::AppUpdateModel>(update->update));
  else
    available.clear();
}

}  // namespace

QCoro::Task<void> XbUpdateService::checkAndPublish(container::ProviderContainer& container) {
  std::shared_ptr<panelkit::XBoardSDK> sdk = container.read(xboardSdkProvider);
  std::shared_ptr<Controller> controller = container.read(injectedRaceControllerProvider);
  if (!sdk || !controller) co_return;
  const std::function<bool()> standing = container.standing();
  const UpdateCheckResult result = co_await check(std::move(sdk), std::move(controller));
  if (!standing() || isFailure(result)) co_return;
  publishAnswer(container, result);
}

QCoro::Task<void> XbUpdateService::runAutomatic(container::ProviderContainer& container, bool startup) {
  Statics& s = statics();
  if (startup && (s.startupRunning || (s.lastStartup && s.lastStartup->elapsed() < kStartupUpdateSpacing))) co_return;
  const std::shared_ptr<panelkit::XBoardSDK> sdk = container.read(xboardSdkProvider);
  std::shared_ptr<Controller> controller = container.read(injectedRaceControllerProvider);
  if (!sdk || !controller) co_return;
  const std::weak_ptr<Controller> weak = controller;
  if (startup) s.startupRunning = true;
  const std::shared_ptr<AutomaticUpdateState> state = s.automatic.findOrAdd(controller);
  // The container may go while the check waits (the application ending).
  const std::function<bool()> standing = container.standing();
  ++state->running;
  state->startupPending = state->startupPending || startup;
  std::exception_ptr failure;
  try {
    UpdateCheckResult result = UpdateNotAvailable{};
    std::optional<std::string> usedBase;
    const std::optional<std::string> current = sdkBaseUrl(sdk.get());
    // An answer a day old no longer stands in: kept for ever, it would answer every daily
    // check and the panel would not be asked again.
    if (controller->started() && state->lastSuccess && state->lastSuccess->age.elapsed() < kStartupUpdateSpacing &&
        sameBase(current, state->lastSuccess->base) && isRaceControlled(controller.get(), *current)) {
      result = state->lastSuccess->result;
      usedBase = state->lastSuccess->base;
    } else {
      state->lastSuccess.reset();
      const std::shared_ptr<UpdateFlight> flight = joinOrStart(sdk, controller);
      controller.reset();
      result = co_await flight->result;
      usedBase = flight->base;
      controller = weak.lock();
    }
    const std::optional<std::string> now = sdkBaseUrl(sdk.get());
    if (!standing() || !controller) {
      // Nothing to publish to: counted as failed, for whoever asks again.
      state->failed = true;
      state->failedBase = usedBase;
    } else if (isFailure(result) || !sameBase(now, usedBase) || !isRaceControlled(controller.get(), *now)) {
      state->failed = true;
      state->failedBase = usedBase;
      state->lastSuccess.reset();
    } else {
      state->failed = false;
      state->startupPending = false;
      if (controller->started() && !(state->lastSuccess && sameBase(usedBase, state->lastSuccess->base) &&
                                     state->lastSuccess->age.elapsed() < kStartupUpdateSpacing))
        state->lastSuccess = StartupSuccess{result, *usedBase, async::Stopwatch(*s.settings.clock)};
      publishAnswer(container, result);
      if (startup) s.lastStartup.emplace(*s.settings.clock);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  --state->running;
  if (startup) s.startupRunning = false;
  if (standing() && controller) retryIfDue(container, sdk.get(), controller, state);
  if (failure) std::rethrow_exception(failure);
}

void XbUpdateService::apiEndpointChanged(container::ProviderContainer& container) {
  const std::shared_ptr<Controller> controller = container.read(injectedRaceControllerProvider);
  if (!controller) return;
  if (auto state = statics().automatic.find(controller)) state->lastSuccess.reset();
  retryAutomaticIfDue(container);
}

void XbUpdateService::retryAutomaticIfDue(container::ProviderContainer& container) {
  const std::shared_ptr<panelkit::XBoardSDK> sdk = container.read(xboardSdkProvider);
  const std::shared_ptr<Controller> controller = container.read(injectedRaceControllerProvider);
  if (!sdk || !controller) return;
  if (auto state = statics().automatic.find(controller)) retryIfDue(container, sdk.get(), controller, state);
}

bool XbUpdateService::isChecking(const std::shared_ptr<Controller>& controller) {
  return statics().inFlight.find(controller) != nullptr;
}

std::optional<std::string> XbUpdateService::sdkBaseUrl(const panelkit::XBoardSDK* sdk) {
  if (!sdk || !sdk->isInitialized()) return std::nullopt;
  return sdk->httpService().baseUrl();
}

bool XbUpdateService::isRaceControlled(const Controller* controller, std::string_view base) {
  return controller && controller->currentApi() && normalizedBaseUrl(*controller->currentApi()) == normalizedBaseUrl(base);
}

void XbUpdateService::configure(XbUpdateSettings settings) { statics().settings = std::move(settings); }

void XbUpdateService::reset() {
  Statics& s = statics();
  s.inFlight.clear();
  s.automatic.clear();
  s.startupRunning = false;
  s.lastStartup.reset();
}

}  // namespace korvel::xboard
