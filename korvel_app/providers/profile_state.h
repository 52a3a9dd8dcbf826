#pragma once

// What the profile list and the set-up read of the profiles: the list with the current id,
// a profile's extension type, and the declarations of the configuration a profile loads and
// of its set-up state, which the configuration pipeline and the actions compute.

#include <cstdint>
#include <optional>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "platform/container/providers.h"

namespace korvel::providers {

extern const container::Provider<models::ProfilesState> profilesStateProvider;
// The profile's extension type; standard without such a profile.
extern const container::ProviderFamily<models::ExtendType, std::int64_t> extendTypeProvider;

// Auto. The configuration content of a profile, as the editor reads it.
extern const container::FutureProviderFamily<models::ClashConfig, std::int64_t> clashConfigProvider;
// Auto. Everything that goes into a profile's core configuration besides the settings, by
// profile id (none: no profile, every list empty). Rebuilt when the profile, the patch's
// override settings or the profiles usable as providers change; the database rows are read
// once per build.
extern const container::FutureProviderFamily<models::SetupState, std::optional<std::int64_t>> setupStateProvider;
// The setup state of the profile; held (so not disposed) until its value is ready, and read
// fresh from the database when nothing else watches it.
QCoro::Task<models::SetupState> readSetupState(container::ProviderContainer& container,
                                               std::optional<std::int64_t> profileId);

}  // namespace korvel::providers
