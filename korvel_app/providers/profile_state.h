#pragma once

// What the profile list and the set-up read of the profiles: the list with the current id,
// a profile's extension type, and the declarations of the configuration a profile loads and
// of its set-up state, which the configuration pipeline and the actions compute.

#include <cstdint>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "platform/container/providers.h"

namespace korvel::providers {

extern const container::Provider<models::ProfilesState> profilesStateProvider;
// The profile's extension type; standard without such a profile.
extern const container::ProviderFamily<models::ExtendType, std::int64_t> extendTypeProvider;

// Auto. The configuration content of a profile, as the editor reads it.
extern const container::FutureProviderFamily<models::ClashConfig, std::int64_t> clashConfigProvider;
// Auto. Everything that goes into a profile's core configuration besides the settings.
extern const container::FutureProviderFamily<models::SetupState, std::int64_t> setupStateProvider;

}  // namespace korvel::providers
