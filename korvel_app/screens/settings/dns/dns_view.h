#pragma once

// The core's DNS section as override entries. For all profiles the page offers the eleven
// keys that every URL and file profile can take from the patch; for one profile it offers all
// 31, with a quick edit of the entries as YAML.

#include <cstdint>
#include <memory>

#include <QString>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/screens/settings/override/override_view.h"

namespace korvel::screens {

namespace detail {

using DnsOverrideSpecPtr = std::shared_ptr<const OverrideSpec<models::DnsOverrideKey, models::Dns>>;
using DnsEntryState = providers::OverrideEntryState<models::DnsOverrideKey, models::Dns>;

// The group for all profiles, stored in the patch configuration.
DnsOverrideSpecPtr patchDnsOverrideSpec();
// The group for one profile, stored in its overrides.
DnsOverrideSpecPtr profileDnsOverrideSpec(std::int64_t profileId);

// The patch target's read, write and description.
DnsEntryState patchDns(const models::PatchClashConfig& config);
models::PatchClashConfig setPatchDns(const models::PatchClashConfig& config, const DnsEntryState& state);
QString patchDnsDescription(const l10n::AppLocalizations& texts);

// The core's name of a DNS mode ("fake-ip").
QString enhancedModeValue(models::DnsMode mode);

}  // namespace detail

class DnsView final : public OverrideView {
 public:
  // For all profiles.
  explicit DnsView(container::ProviderContainer& container, QWidget* parent = nullptr);
  // For one profile.
  DnsView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
};

}  // namespace korvel::screens
