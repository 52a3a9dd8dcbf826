#include "korvel_app/providers/actions/common.h"

#include <QDir>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/update.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "platform/base/describe_error.h"
#include "platform/http/http_error.h"

namespace korvel::providers {

const container::NotifierProvider<CommonAction> commonActionProvider("commonActionProvider");

namespace {

QCoro::Task<std::optional<models::Traffic>> loggedTraffic(QCoro::Task<models::Traffic> call) {
  std::exception_ptr failure;
  try {
    co_return co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  common::commonPrint().log("updateTraffic error: " + describeError(failure), core::coreFailureLogLevel(failure));
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<> CommonAction::toggleRunning() {
  const bool start = !ref().read(isStartProvider);
  const bool initialize = start && !ref().read(initProvider);
  auto setup = ref().read(setupActionProvider.notifier());
  GlobalState& state = *ref().read(actionEnvironmentProvider)->state;
  auto running = state.safeRun<void>([setup, start, initialize]() -> QCoro::Task<> {
    auto updating = setup->updateStatus(start, initialize);
    co_await std::move(updating);
  });
  co_await std::move(running);
}

void CommonAction::updateSpeedStatistics() {
  ref().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.showTrayTitle = !settings.showTrayTitle;
    return settings;
  });
}

void CommonAction::updateMonochromeTrayIcon() {
  ref().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.monochromeTrayIcon = !settings.monochromeTrayIcon;
    return settings;
  });
}

void CommonAction::cycleMode() {
  ref().read(patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig patch) {
    switch (patch.mode) {
      case models::Mode::rule: patch.mode = models::Mode::global; break;
      case models::Mode::global: patch.mode = models::Mode::direct; break;
      case models::Mode::direct: patch.mode = models::Mode::rule; break;
    }
    return patch;
  });
}

void CommonAction::openLatestReleasePage() {
  const auto host = ref().read(desktopHostProvider);
  if (host->openUrl) host->openUrl(common::latestReleasePageUrl());
}

QCoro::Task<> CommonAction::pollTraffic() {
  if (_polling) co_return;
  _polling = true;
  const container::MountedFlag alive = mountedFlag();
  // Released on every way out, unless the action is gone.
  struct Release {
    CommonAction* action;
    const container::MountedFlag& alive;
    ~Release() {
      if (alive) action->_polling = false;
    }
  } release{this, alive};

  const bool onlyProxy = ref().read(appSettingProvider).onlyStatisticsProxy;
  auto handler = readCoreHandler(ref());
  // Both calls are on their way before either is awaited.
  auto currentCall = handler->getCurrentTraffic(onlyProxy);
  auto totalCall = handler->getTotalTraffic(onlyProxy);
  auto current = loggedTraffic(std::move(currentCall));
  auto total = loggedTraffic(std::move(totalCall));
  const std::optional<models::Traffic> currentTraffic = co_await std::move(current);
  const std::optional<models::Traffic> totalTraffic = co_await std::move(total);
  if (!alive) co_return;
  if (currentTraffic) ref().read(trafficsProvider.notifier())->add(*currentTraffic);
  if (totalTraffic) ref().read(totalTrafficProvider.notifier())->setValue(*totalTraffic);
}

}  // namespace korvel::providers

// ---- the application update ----

namespace korvel::providers {

namespace {

constexpr std::int64_t kUpdateUnknownTotalStep = 1LL << 20;

std::string updateFlowText(const ActionEnvironment& environment, std::string_view key, std::string english) {
  return common::localizedText(environment.state->texts(), key, {}, std::move(english));
}

bool isUpdateCancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const http::HttpClientException& error) {
    return error.type() == http::HttpClientErrorType::cancel;
  } catch (...) {
  }
  return false;
}

}  // namespace

std::int64_t updateProgressStep(std::int64_t total) { return total < 1 ? kUpdateUnknownTotalStep : total / 100; }

bool isUpdateProgressDue(std::int64_t received, std::int64_t lastPublished, std::int64_t total) {
  return received - lastPublished >= updateProgressStep(total) || received == total;
}

QCoro::Task<> CommonAction::checkForUpdate() {
  if (ref().read(loadingProvider(models::LoadingTag::checkUpdate))) co_return;
  const auto environment = ref().read(actionEnvironmentProvider);
  GlobalState& state = *environment->state;
  common::Request& request = environment->request ? *environment->request : common::request();
  const std::string version = state.packageInfo().version;
  const container::MountedFlag alive = mountedFlag();
  auto checking = state.loadingRun<std::optional<common::Release>>(
      [&request, version]() { return request.checkForUpdate(version); }, models::LoadingTag::checkUpdate, false,
      updateFlowText(*environment, "checkUpdate", "Check for updates"));
  const std::optional<std::optional<common::Release>> release = co_await std::move(checking);
  if (!release || !alive) co_return;
  co_await promptUpdate(*release, true);
}

QCoro::Task<bool> CommonAction::autoCheckForUpdate() {
  if (!ref().read(appSettingProvider).autoCheckUpdate) co_return false;
  const auto environment = ref().read(actionEnvironmentProvider);
  common::Request& request = environment->request ? *environment->request : common::request();
  const container::MountedFlag alive = mountedFlag();
  std::optional<common::Release> release;
  try {
    auto checking = request.checkForUpdate(environment->state->packageInfo().version);
    release = co_await std::move(checking);
  } catch (...) {
    common::commonPrint().log("checkForUpdate failed: " + describeError(std::current_exception()),
                              models::LogLevel::warning);
    co_return false;
  }
  if (!alive) co_return false;
  const bool found = release.has_value();
  co_await promptUpdate(std::move(release), false);
  co_return found;
}

QCoro::Task<> CommonAction::promptUpdate(std::optional<common::Release> release, bool isUser) {
  const auto environment = ref().read(actionEnvironmentProvider);
  if (!release) {
    if (isUser && environment->showMessage) {
      auto showing = environment->showMessage(updateFlowText(*environment, "checkUpdate", "Check for updates"),
                                              updateFlowText(*environment, "checkUpdateError", "The app is already up to date"));
      co_await std::move(showing);
    }
    co_return;
  }
  if (!environment->offerUpdate) co_return;
  const std::optional<std::string> suffix = common::resolveSelfUpdateSuffix();
  UpdateOffer offer{
      .tag = release->tagName,
      .body = release->body,
      .confirmText = suffix ? updateFlowText(*environment, "update", "Update") : updateFlowText(*environment, "goDownload", "Download"),
      .cancelText = isUser ? std::nullopt
                           : std::optional(updateFlowText(*environment, "noLongerRemind", "Don't remind me again"))};
  const container::MountedFlag alive = mountedFlag();
  auto asking = environment->offerUpdate(std::move(offer));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!alive) co_return;
  if (answer == true) {
    if (!suffix) {
      openLatestReleasePage();
      co_return;
    }
    const std::string appName = environment->state->packageInfo().appName;
    co_await downloadUpdate(release->tagName, common::releaseAssetName(appName, release->tagName, *suffix));
  } else if (answer == false && !isUser) {
    ref().read(appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
      settings.autoCheckUpdate = false;
      return settings;
    });
  }
}

QCoro::Task<> CommonAction::downloadUpdate(std::string tag, std::string fileName) {
  const auto download = ref().read(updateDownloadStateProvider.notifier());
  if (download->value()) co_return;
  const auto environment = ref().read(actionEnvironmentProvider);
  common::Request& request = environment->request ? *environment->request : common::request();
  const http::CancelToken token;
  const std::uint64_t id = ++_updateDownloads;
  _updateToken = token;
  download->setValue(models::UpdateDownloading{.version = tag});
  if (environment->showBanner)
    environment->showBanner(updateFlowText(*environment, "updateDownloadStarted",
                                       "Downloading the update. Follow its progress on the dashboard."),
                            brisel::BannerLevel::info, {});
  const container::MountedFlag alive = mountedFlag();
  std::exception_ptr failure;
  try {
    if (environment->clearUpdateDownloads) environment->clearUpdateDownloads();
    if (!environment->updateDir) throw std::runtime_error("No update directory");
    const QString directory = environment->updateDir();
    if (!QDir().mkpath(directory)) throw std::runtime_error("Cannot create " + directory.toStdString());
    auto published = std::make_shared<std::int64_t>(0);
    auto onProgress = [download, published, tag](std::int64_t received, std::int64_t total) {
      if (!isUpdateProgressDue(received, *published, total)) return;
      *published = received;
      download->setValue(models::UpdateDownloading{.version = tag, .received = received, .total = total});
    };
    auto downloading = request.downloadVerifiedRelease(token, directory, fileName, std::move(onProgress), tag);
    co_await std::move(downloading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (_updateDownloads == id) _updateToken.reset();
  if (!failure) {
    download->setValue(models::UpdateReady{.version = tag});
    if (environment->showBanner)
      environment->showBanner(updateFlowText(*environment, "updateReadyTip", "The update has downloaded. Tap to install it."),
                              brisel::BannerLevel::success, [this, alive] {
                                if (alive) installUpdate();
                              });
    co_return;
  }
  download->setValue(std::nullopt);
  if (environment->clearUpdateDownloads) environment->clearUpdateDownloads();
  if (token.isCancelled() || isUpdateCancellation(failure)) co_return;
  common::commonPrint().log("Update download failed: " + describeError(failure), models::LogLevel::warning);
  co_await showUpdateFailure(common::localizedErrorText(failure, environment->state->texts()));
}

void CommonAction::cancelUpdateDownload() {
  if (_updateToken) _updateToken->cancel();
}

void CommonAction::installUpdate() {
  const std::optional<models::UpdateDownload> download = ref().read(updateDownloadStateProvider);
  if (!download || !std::holds_alternative<models::UpdateReady>(*download)) return;
  // Nothing here installs a package by itself: the release page lets the user do it.
  openLatestReleasePage();
}

void CommonAction::discardUpdate() {
  const auto download = ref().read(updateDownloadStateProvider.notifier());
  const std::optional<models::UpdateDownload> current = download->value();
  if (!current || !std::holds_alternative<models::UpdateReady>(*current)) return;
  download->setValue(std::nullopt);
  const auto environment = ref().read(actionEnvironmentProvider);
  if (environment->clearUpdateDownloads) environment->clearUpdateDownloads();
}

QCoro::Task<> CommonAction::showUpdateFailure(std::string message) {
  const auto environment = ref().read(actionEnvironmentProvider);
  if (!environment->confirm) co_return;
  const container::MountedFlag alive = mountedFlag();
  auto asking = environment->confirm({.title = updateFlowText(*environment, "updateFailed", "Update failed"),
                                      .message = std::move(message),
                                      .confirmText = updateFlowText(*environment, "goDownload", "Download")});
  const std::optional<bool> answer = co_await std::move(asking);
  if (alive && answer == true) openLatestReleasePage();
}

}  // namespace korvel::providers
