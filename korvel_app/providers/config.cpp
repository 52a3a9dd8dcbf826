#include "korvel_app/providers/config.h"

#include <utility>
#include <vector>

namespace korvel::providers {

KORVEL_RECORD_IMPL(SetupPatch)

namespace {

bool& panelModeFlag() {
  static bool panelMode = false;
  return panelMode;
}

}  // namespace

bool panelModeBuild() { return panelModeFlag(); }

bool setPanelModeBuild(bool panelMode) { return std::exchange(panelModeFlag(), panelMode); }

models::PatchClashConfig normalizePatchClashConfig(const models::PatchClashConfig& patch, bool panelMode) {
  if (panelMode && patch.mode == models::Mode::direct) return patch.with(&models::PatchClashConfig::mode, models::Mode::rule);
  return patch;
}

models::PatchClashConfig normalizePatchClashConfig(const models::PatchClashConfig& patch) {
  return normalizePatchClashConfig(patch, panelModeBuild());
}

List<models::Mode> offeredModes() {
  if (panelModeBuild()) return {models::Mode::rule, models::Mode::global};
  return {models::Mode::rule, models::Mode::global, models::Mode::direct};
}

std::vector<container::Override> buildConfigOverrides(const models::Config& config) {
  std::vector<container::Override> overrides;
  overrides.reserve(11);
  overrides.push_back(seededWith(appSettingProvider, config.appSettingProps));
  overrides.push_back(seededWith(windowSettingProvider, config.windowProps));
  overrides.push_back(seededWith(vpnSettingProvider, config.vpnProps));
  overrides.push_back(seededWith(networkSettingProvider, config.networkProps));
  overrides.push_back(seededWith(themeSettingProvider, config.themeProps));
  overrides.push_back(seededWith(currentProfileIdProvider, config.currentProfileId));
  overrides.push_back(seededWith(davSettingProvider, config.davProps));
  overrides.push_back(seededWith(hotKeyActionsProvider, config.hotKeyActions));
  overrides.push_back(seededWith(proxiesStyleSettingProvider, config.proxiesStyleProps));
  overrides.push_back(seededWith(patchClashConfigProvider, normalizePatchClashConfig(config.patchClashConfig)));
  overrides.push_back(seededWith(excludeSSIDsProvider, config.excludeSSIDs));
  return overrides;
}

// ---- what reaches the core ----

models::CoreOptions coreOptionsOf(const models::PatchClashConfig& patch, const models::AppSettingProps& settings) {
  // Inspection capture is never asked of the core while inspection is switched off.
  return models::CoreOptions{
      .testUrl = patch.testUrl, .skipCertVerify = !settings.checkCertificate, .delayTestTimeout = settings.delayTestTimeout};
}

models::UpdateParams updateParamsOf(const models::PatchClashConfig& patch, const List<std::string>& credentials,
                                    const models::CoreOptions& options) {
  using models::GeneralOverrideKey;
  const auto& keys = patch.generalOverrideKeys;
  std::vector<Secret<std::string>> authentication;
  authentication.reserve(credentials.size());
  for (const auto& entry : credentials) authentication.emplace_back(entry);
  return models::UpdateParams{
      .tun = patch.tun,
      .mixedPort = patch.mixedPort,
      .allowLan = patch.allowLan,
      .findProcessMode = patch.findProcessMode,
      .mode = patch.mode,
      .logLevel = patch.logLevel,
      .ipv6 = keys.contains(GeneralOverrideKey::ipv6) ? std::optional<bool>(patch.ipv6) : std::nullopt,
      .tcpConcurrent =
          keys.contains(GeneralOverrideKey::tcpConcurrent) ? std::optional<bool>(patch.tcpConcurrent) : std::nullopt,
      .externalController = patch.externalController,
      .secret = patch.secret,
      .unifiedDelay =
          keys.contains(GeneralOverrideKey::unifiedDelay) ? std::optional<bool>(patch.unifiedDelay) : std::nullopt,
      .authentication = List<Secret<std::string>>(std::move(authentication)),
      .geoAutoUpdate = patch.geoAutoUpdate,
      .geoUpdateInterval = patch.geoUpdateInterval,
      .geoXUrl = geoXUrlToJson(patch.geoXUrl),
      .options = options,
  };
}

models::PatchClashConfig effectivePatchConfig(const models::PatchClashConfig& patch, bool safeMode,
                                              models::TunAuthorizationState tunAuthorization) {
  using models::ExternalControllerStatus;
  if (safeMode) {
    return patch.update(&models::PatchClashConfig::tun, [](const models::Tun& tun) { return tun.with(&models::Tun::enable, false); })
        .with(&models::PatchClashConfig::externalController, ExternalControllerStatus::close);
  }
  const bool tunOn = patch.tun.enable && tunAuthorization == models::TunAuthorizationState::authorized;
  // A controller is never opened without a secret.
  const auto controller = patch.secret.empty() ? ExternalControllerStatus::close : patch.externalController;
  return patch.update(&models::PatchClashConfig::tun, [&](const models::Tun& tun) { return tun.with(&models::Tun::enable, tunOn); })
      .with(&models::PatchClashConfig::externalController, controller);
}

models::PatchClashConfig setupPatchProjection(const models::PatchClashConfig& patch) {
  const models::PatchClashConfig defaults;
  models::PatchClashConfig projection = patch;
  projection.mixedPort = defaults.mixedPort;
  projection.mode = defaults.mode;
  projection.allowLan = defaults.allowLan;
  projection.logLevel = defaults.logLevel;
  projection.ipv6 = defaults.ipv6;
  projection.findProcessMode = defaults.findProcessMode;
  projection.unifiedDelay = defaults.unifiedDelay;
  projection.tcpConcurrent = defaults.tcpConcurrent;
  // "config.update" carries only the TUN switch, device and stack; the rest of the TUN
  // section (addresses, MTU, congestion controller) still needs a re-apply.
  projection.tun.enable = defaults.tun.enable;
  projection.tun.device = defaults.tun.device;
  projection.tun.stack = defaults.tun.stack;
  projection.geoXUrl = defaults.geoXUrl;
  projection.externalController = defaults.externalController;
  projection.secret = defaults.secret;
  projection.geoAutoUpdate = defaults.geoAutoUpdate;
  projection.geoUpdateInterval = defaults.geoUpdateInterval;
  projection.testUrl = defaults.testUrl;
  projection.mitm.capture = false;
  return projection;
}

namespace {

models::Config buildConfig(container::Ref ref) {
  return models::Config{
      .currentProfileId = ref.watch(currentProfileIdProvider),
      .hotKeyActions = ref.watch(hotKeyActionsProvider),
      .appSettingProps = ref.watch(appSettingProvider),
      .davProps = ref.watch(davSettingProvider),
      .networkProps = ref.watch(networkSettingProvider),
      .vpnProps = ref.watch(vpnSettingProvider),
      .themeProps = ref.watch(themeSettingProvider),
      .proxiesStyleProps = ref.watch(proxiesStyleSettingProvider),
      .windowProps = ref.watch(windowSettingProvider),
      .patchClashConfig = ref.watch(patchClashConfigProvider),
      .excludeSSIDs = ref.watch(excludeSSIDsProvider),
  };
}

models::CoreOptions buildCoreOptions(container::Ref ref) {
  const auto patch = ref.watch(patchClashConfigProvider.select(
      [](const models::PatchClashConfig& p) { return std::make_pair(p.mitm.capture, p.testUrl); }));
  const auto settings = ref.watch(appSettingProvider.select(
      [](const models::AppSettingProps& s) { return std::make_pair(s.checkCertificate, s.delayTestTimeout); }));
  models::PatchClashConfig testUrlOnly;
  testUrlOnly.testUrl = patch.second;
  models::AppSettingProps certificateAndTimeout;
  certificateAndTimeout.checkCertificate = settings.first;
  certificateAndTimeout.delayTestTimeout = settings.second;
  return coreOptionsOf(testUrlOnly, certificateAndTimeout);
}

models::UpdateParams buildUpdateParams(container::Ref ref) {
  const auto authentication =
      ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.authentication; }));
  const auto options = ref.watch(coreOptionsProvider);
  const auto fromPatch = ref.watch(patchClashConfigProvider.select(
      [](const models::PatchClashConfig& p) { return updateParamsOf(p, {}, {}); }));
  return fromPatch
      .with(&models::UpdateParams::authentication,
            updateParamsOf(models::PatchClashConfig{}, authentication.credentials(), {}).authentication)
      .with(&models::UpdateParams::options, options);
}

SetupPatch buildSetupPatch(container::Ref ref) {
  return SetupPatch{
      .appendSystemDns =
          ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.appendSystemDns; })),
      .bypassPrivateRoute =
          ref.watch(networkSettingProvider.select([](const models::NetworkProps& n) { return n.bypassPrivateRoute; })),
      .patchConfig = ref.watch(patchClashConfigProvider.select(&setupPatchProjection)),
  };
}

}  // namespace

const container::NotifierProvider<AppSetting> appSettingProvider("appSettingProvider", Lifetime::autoDispose);
const container::NotifierProvider<WindowSetting> windowSettingProvider("windowSettingProvider");
const container::NotifierProvider<VpnSetting> vpnSettingProvider("vpnSettingProvider", Lifetime::autoDispose);
const container::NotifierProvider<NetworkSetting> networkSettingProvider(
    "networkSettingProvider", Lifetime::autoDispose);
const container::NotifierProvider<ThemeSetting> themeSettingProvider("themeSettingProvider", Lifetime::autoDispose);
const container::NotifierProvider<CurrentProfileId> currentProfileIdProvider(
    "currentProfileIdProvider", Lifetime::autoDispose);
const container::NotifierProvider<DavSetting> davSettingProvider("davSettingProvider", Lifetime::autoDispose);
const container::NotifierProvider<HotKeyActions> hotKeyActionsProvider("hotKeyActionsProvider", Lifetime::autoDispose);
const container::NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider(
    "proxiesStyleSettingProvider", Lifetime::autoDispose);
const container::NotifierProvider<detail::PatchClashConfig> patchClashConfigProvider(
    "patchClashConfigProvider", Lifetime::autoDispose);
const container::NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider("excludeSSIDsProvider", Lifetime::autoDispose);
const container::Provider<models::Config> configProvider("configProvider", &buildConfig, Lifetime::autoDispose);
const container::Provider<models::CoreOptions> coreOptionsProvider(
    "coreOptionsProvider", &buildCoreOptions, Lifetime::autoDispose);
const container::Provider<models::UpdateParams> updateParamsProvider(
    "updateParamsProvider", &buildUpdateParams, Lifetime::autoDispose);
const container::Provider<SetupPatch> setupPatchProvider("setupPatchProvider", &buildSetupPatch, Lifetime::autoDispose);

}  // namespace korvel::providers
