#pragma once

// The sync port's view of the running application: the profile list and table, the current
// profile, the profile files under the data directory, the core's validation, the debounced
// application and the proxy's stop, all through the application's provider container.

#include <functional>

#include "korvel_app/xboard/services/profile_sync_port.h"
#include "platform/container/container.h"

namespace korvel::xboard {

class ContainerProfileHost : public ProfileSyncHost {
 public:
  // `alive`: the container still runs (the provider that made the host was not disposed).
  ContainerProfileHost(container::ProviderContainer& container, std::function<bool()> alive)
      : _container(container), _alive(std::move(alive)) {}

  bool alive() const override { return !_alive || _alive(); }
  QCoro::Task<List<models::Profile>> profiles() override;
  std::filesystem::path profilePath(std::int64_t id) const override;
  QCoro::Task<std::optional<std::string>> validate(std::string path, std::string ageSecretKey) override;
  QCoro::Task<void> upsertProfileRow(models::Profile profile) override;
  QCoro::Task<void> deleteProfileRow(std::int64_t id) override;
  // The list follows its own writes and the table's stream.
  void invalidateProfiles() override {}
  std::optional<std::int64_t> currentProfileId() const override;
  void setCurrentProfileId(std::optional<std::int64_t> id) override;
  void applyChangedProfile() override;
  bool proxyRunning() const override;
  QCoro::Task<void> stopProxy() override;
  void report(std::exception_ptr error, std::string where) override;

 private:
  container::ProviderContainer& _container;
  std::function<bool()> _alive;
};

}  // namespace korvel::xboard
