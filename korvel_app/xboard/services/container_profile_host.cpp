#include "korvel_app/xboard/services/container_profile_host.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "korvel_app/database/profiles.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"

namespace korvel::xboard {

QCoro::Task<List<models::Profile>> ContainerProfileHost::profiles() {
  co_return List<models::Profile>(_container.read(providers::profilesProvider));
}

std::filesystem::path ContainerProfileHost::profilePath(std::int64_t id) const {
  const auto environment = _container.read(providers::actionEnvironmentProvider);
  return models::profileFilePath(environment->dataDir().toStdString(), id);
}

QCoro::Task<std::optional<std::string>> ContainerProfileHost::validate(std::string path, std::string ageSecretKey) {
  auto checking = providers::prepareProfileFile(_container.read(providers::coreHandlerProvider), std::move(path),
                                                std::move(ageSecretKey));
  co_return co_await std::move(checking);
}

QCoro::Task<void> ContainerProfileHost::upsertProfileRow(models::Profile profile) {
  auto notifier = _container.read(providers::profilesProvider.notifier());
  std::vector<models::Profile> next = notifier->state().toVector();
  const auto same = std::find_if(next.begin(), next.end(), [&](const auto& p) { return p.id == profile.id; });
  if (same != next.end()) {
    *same = profile;
  } else {
    const auto place = std::lower_bound(next.begin(), next.end(), profile, [](const auto& a, const auto& b) {
      return database::ProfilesDao::compare(a, b) < 0;
    });
    next.insert(place, profile);
  }
  // Awaited, so that a busy database reaches the caller's retry.
  auto writing = notifier->optimisticWrite(List<models::Profile>(std::move(next)),
                                           [notifier, id = profile.id] { return notifier->saveRows({id}); });
  co_await std::move(writing);
}

QCoro::Task<void> ContainerProfileHost::deleteProfileRow(std::int64_t id) {
  auto notifier = _container.read(providers::profilesProvider.notifier());
  auto removing = notifier->remove(id);
  co_await std::move(removing);
}

std::optional<std::int64_t> ContainerProfileHost::currentProfileId() const {
  return _container.read(providers::currentProfileIdProvider);
}

void ContainerProfileHost::setCurrentProfileId(std::optional<std::int64_t> id) {
  _container.read(providers::currentProfileIdProvider.notifier())->setValue(id);
}

void ContainerProfileHost::applyChangedProfile() {
  _container.read(providers::setupActionProvider.notifier())->applyChangedProfile();
}

bool ContainerProfileHost::proxyRunning() const { return _container.read(providers::isStartProvider); }

QCoro::Task<void> ContainerProfileHost::stopProxy() {
  auto stopping = _container.read(providers::setupActionProvider.notifier())->updateStatus(false);
  co_await std::move(stopping);
}

void ContainerProfileHost::report(std::exception_ptr error, std::string where) {
  SentryBootstrap::captureError(error, {}, where);
}

}  // namespace korvel::xboard
