#pragma once

// What one configuration build hands the setup step.

#include <optional>
#include <string>

#include "korvel_app/models/core.h"
#include "korvel_app/providers/global_state.h"

namespace korvel::providers {

struct SetupBuild {
  // Present when the profile's own document stays with the core; the overlay is `yaml`.
  std::optional<models::SetupBase> base;
  AppliedConfigCounts counts;
  std::string md5;   // lower-case hexadecimal; identifies the applied configuration
  std::string yaml;  // the whole configuration without a base, else the overlay
};

}  // namespace korvel::providers
