#pragma once

// The user's configuration in the container: one notifier per section of `Config`, so that
// a follower of one section is not disturbed by changes of another, and `configProvider`
// joining them again. Also the providers through which changes of the patch configuration
// reach the core: `updateParamsProvider` (what "config.update" carries) and
// `setupPatchProvider` (what only a full re-apply carries).

#include <cstdint>
#include <optional>
#include <string>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace korvel::providers {

// ---- the panel build's mode rule ----

// Whether this build runs as the service's panel client, where the direct mode is not
// offered. The start-up sets it once from the build's panel configuration, before the
// container is made; false until then.
bool panelModeBuild();
// Returns the previous setting.
bool setPanelModeBuild(bool panelMode);

// The one normalisation of the patch configuration: in a panel build a direct mode becomes
// rule mode; otherwise the patch comes back unchanged.
models::PatchClashConfig normalizePatchClashConfig(const models::PatchClashConfig& patch, bool panelMode);
models::PatchClashConfig normalizePatchClashConfig(const models::PatchClashConfig& patch);
// The modes a user may pick, in the order they are shown: rule, global and direct, less direct
// in a panel build (which would store it as rule).
List<models::Mode> offeredModes();

// ---- the eleven section notifiers ----

class AppSetting : public StateNotifier<models::AppSettingProps> {
 public:
  models::AppSettingProps build() override { return {}; }
};

class WindowSetting : public StateNotifier<models::WindowProps> {
 public:
  models::WindowProps build() override { return {}; }
};

class VpnSetting : public StateNotifier<models::VpnProps> {
 public:
  models::VpnProps build() override { return {}; }
};

class NetworkSetting : public StateNotifier<models::NetworkProps> {
 public:
  models::NetworkProps build() override { return {}; }
};

class ThemeSetting : public StateNotifier<models::ThemeProps> {
 public:
  models::ThemeProps build() override { return {}; }
};

class CurrentProfileId : public StateNotifier<std::optional<std::int64_t>> {
 public:
  std::optional<std::int64_t> build() override { return std::nullopt; }
};

class DavSetting : public StateNotifier<std::optional<models::DAVProps>> {
 public:
  std::optional<models::DAVProps> build() override { return std::nullopt; }
};

class HotKeyActions : public StateNotifier<List<models::HotKeyAction>> {
 public:
  List<models::HotKeyAction> build() override { return {}; }
};

class ProxiesStyleSetting : public StateNotifier<models::ProxiesStyleProps> {
 public:
  models::ProxiesStyleProps build() override { return {}; }
};

namespace detail {

// Normalises every value it stores (see normalizePatchClashConfig). updateState compares the
// builder's raw result with the state before it stores.
class PatchClashConfig : public StateNotifier<models::PatchClashConfig> {
 public:
  models::PatchClashConfig build() override { return normalizePatchClashConfig(models::PatchClashConfig{}); }
  void setValue(models::PatchClashConfig next) override { setState(normalizePatchClashConfig(next)); }
};

}  // namespace detail

class ExcludeSSIDs : public StateNotifier<List<std::string>> {
 public:
  List<std::string> build() override { return {}; }
};

using container::Lifetime;

// The providers are defined in config.cpp; all are auto-dispose but windowSettingProvider.

extern const container::NotifierProvider<AppSetting> appSettingProvider;
// Kept: the window geometry outlives every view that shows it.
extern const container::NotifierProvider<WindowSetting> windowSettingProvider;
extern const container::NotifierProvider<VpnSetting> vpnSettingProvider;
extern const container::NotifierProvider<NetworkSetting> networkSettingProvider;
extern const container::NotifierProvider<ThemeSetting> themeSettingProvider;
extern const container::NotifierProvider<CurrentProfileId> currentProfileIdProvider;
extern const container::NotifierProvider<DavSetting> davSettingProvider;
extern const container::NotifierProvider<HotKeyActions> hotKeyActionsProvider;
extern const container::NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider;
extern const container::NotifierProvider<detail::PatchClashConfig> patchClashConfigProvider;
extern const container::NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider;

// The eleven sections joined; what is saved under "config".
extern const container::Provider<models::Config> configProvider;

// The container's start-up overrides of the eleven sections, in their order, from the
// loaded configuration (the patch normalised).
std::vector<container::Override> buildConfigOverrides(const models::Config& config);

// ---- what reaches the core ----

// The core's own options as the settings give them.
models::CoreOptions coreOptionsOf(const models::PatchClashConfig& patch, const models::AppSettingProps& settings);

// The URL map keyed by the geo databases' wire names (lives with the configuration build).
using models::geoXUrlToJson;

// The arguments of "config.update" from a patch, the proxy credentials and the core options.
// IPv6, TCP concurrency and unified delay travel only when the patch overrides them.
models::UpdateParams updateParamsOf(const models::PatchClashConfig& patch, const List<std::string>& credentials,
                                    const models::CoreOptions& options);

// The general-override section in the core's keys (lives with the configuration build).
using models::generalOverridesJson;

// The patch as the core is to receive it: in safe mode TUN off and the controller closed;
// otherwise TUN only when authorised, and the controller only with a secret.
models::PatchClashConfig effectivePatchConfig(const models::PatchClashConfig& patch, bool safeMode,
                                              models::TunAuthorizationState tunAuthorization);

// The patch with every field that "config.update" carries set to a fixed value, so that it
// changes only when a field that needs a full re-apply changes.
models::PatchClashConfig setupPatchProjection(const models::PatchClashConfig& patch);

// What a full re-apply depends on besides the profile.
struct SetupPatch {
  bool appendSystemDns = false;
  bool bypassPrivateRoute = false;
  models::PatchClashConfig patchConfig;
  KORVEL_RECORD(SetupPatch, appendSystemDns, bypassPrivateRoute, patchConfig)
};

// Watches only the test URL and capture flag of the patch and two app settings.
extern const container::Provider<models::CoreOptions> coreOptionsProvider;

// The change signal of the live settings: it changes only when what "config.update" would
// carry changes. The values sent are rebuilt at sending time from the effective patch.
extern const container::Provider<models::UpdateParams> updateParamsProvider;

// Changes only when a field that needs a full re-apply changes.
extern const container::Provider<SetupPatch> setupPatchProvider;

}  // namespace korvel::providers
