#pragma once

// Watch-only readings of the database that the derived state takes: the number of a
// profile's proxy groups.

#include <cstdint>
#include <string>

#include "platform/async/stream.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// How many proxy groups a profile has; the profile list shows it.
extern const container::StreamProviderFamily<std::int64_t, std::int64_t> profileGroupsCountProvider;

}  // namespace korvel::providers
