#pragma once

// The TUN settings as override entries: one group, shown for all profiles as the "TUN"
// section of the network page (`TunSection`) and for one profile as a page of its own
// (`TunView`). Only seven keys are offered; the others still travel when stored or imported.

#include <cstdint>
#include <memory>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/screens/settings/override/override_view.h"

namespace korvel::screens {

namespace detail {
using TunOverrideSpecPtr = std::shared_ptr<const OverrideSpec<models::TunOverrideKey, models::ProfileTun>>;
// The group for all profiles, stored in the patch configuration.
TunOverrideSpecPtr patchTunOverrideSpec();
// The group for one profile, stored in its overrides.
TunOverrideSpecPtr profileTunOverrideSpec(std::int64_t profileId);
}  // namespace detail

// The network page's "TUN" section: "Bypass private addresses", then the entries for all
// profiles.
class TunSection final : public OverrideSection {
 public:
  explicit TunSection(container::ProviderContainer& container, QWidget* parent = nullptr);
};

// One profile's TUN page.
class TunView final : public OverrideView {
 public:
  TunView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
};

}  // namespace korvel::screens
