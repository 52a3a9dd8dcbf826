#pragma once

// Five general core settings that, once added, replace the profile's own for every profile:
// the "Core" section of the general page. No per-profile form and no quick edit.

#include <memory>
#include <optional>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/screens/settings/override/override_view.h"

namespace korvel::screens {

namespace detail {
std::shared_ptr<const OverrideSpec<models::GeneralOverrideKey, models::PatchClashConfig>> generalOverrideSpec();
// The test URL's check: a URL with scheme http, https or ftp and a host.
std::optional<QString> validateTestUrl(const std::optional<QString>& text, const l10n::AppLocalizations& texts);
}  // namespace detail

// The section "Core": `leading` rows, then the general entries and their add row.
OverrideSection* generalOverrideSection(container::ProviderContainer& container, std::vector<QWidget*> leading);

}  // namespace korvel::screens
