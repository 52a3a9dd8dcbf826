#include "korvel_app/screens/settings/about/update_entry.h"

#include <optional>
#include <string>
#include <utility>

#include "korvel_app/common/request.h"
#include "korvel_app/common/update.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/global_state.h"
#include "platform/container/container.h"

namespace korvel::screens::detail {

QCoro::Task<> startUpdateCheck(container::ProviderContainer& container) {
  auto checking = container.read(providers::commonActionProvider.notifier())->checkForUpdate();
  co_await std::move(checking);
}

QCoro::Task<> startUpdateDownloadTest(container::ProviderContainer& container) {
  if (container.read(providers::loadingProvider(models::LoadingTag::checkUpdate))) co_return;
  const std::optional<std::string> suffix =
      common::resolveSelfUpdateSuffix ? common::resolveSelfUpdateSuffix() : std::nullopt;
  if (!suffix || container.read(providers::updateDownloadStateProvider)) co_return;
  const auto environment = container.read(providers::actionEnvironmentProvider);
  providers::GlobalState& state = environment->state ? *environment->state : providers::globalState();
  common::Request& request = environment->request ? *environment->request : common::request();
  // Newer or not: the download itself is what is tried.
  auto asking = state.loadingRun<common::Release>([&request] { return request.latestRelease(); },
                                                  models::LoadingTag::checkUpdate, false,
                                                  l10n::currentAppLocalizations().updateDownloadTest().toStdString());
  const std::optional<common::Release> release = co_await std::move(asking);
  if (!release) co_return;
  const std::string fileName = common::releaseAssetName(state.packageInfo().appName, release->tagName, *suffix);
  auto downloading = container.read(providers::commonActionProvider.notifier())->downloadUpdate(release->tagName, fileName);
  co_await std::move(downloading);
}

}  // namespace korvel::screens::detail
