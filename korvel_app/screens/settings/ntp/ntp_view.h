#pragma once

// One profile's NTP settings (the core's own time client) as override entries, with a quick
// edit of all entries as YAML. There is no form for all profiles: the patch holds no NTP.

#include <cstdint>
#include <memory>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/screens/settings/override/override_view.h"

namespace korvel::screens {

namespace detail {
std::shared_ptr<const OverrideSpec<models::NtpOverrideKey, models::Ntp>> ntpOverrideSpec(std::int64_t profileId);
}  // namespace detail

class NtpView final : public OverrideView {
 public:
  NtpView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
};

}  // namespace korvel::screens
