#include "korvel_app/providers/config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/microtask.h"

namespace korvel::providers {
namespace {

using models::ExternalControllerStatus;
using models::GeneralOverrideKey;
using models::Mode;
using models::PatchClashConfig;
using models::TunAuthorizationState;

// Sets the build's panel mode for one test.
class PanelMode {
 public:
  explicit PanelMode(bool on) : _previous(setPanelModeBuild(on)) {}
  ~PanelMode() { setPanelModeBuild(_previous); }

 private:
  bool _previous;
};

PatchClashConfig withMode(Mode mode) { return PatchClashConfig{}.with(&PatchClashConfig::mode, mode); }

TEST(PatchNormalization, OnlyAPanelBuildTurnsDirectIntoRule) {
  struct Case {
    bool panel;
    Mode stored;
    Mode expected;
  };
  for (const auto& c : std::vector<Case>{{true, Mode::direct, Mode::rule},
                                         {true, Mode::global, Mode::global},
                                         {false, Mode::direct, Mode::direct}}) {
    EXPECT_EQ(normalizePatchClashConfig(withMode(c.stored), c.panel).mode, c.expected);
  }
}

TEST(ConfigNotifiers, ThePatchNotifierNormalisesWhatItStores) {
  PanelMode panel(true);
  container::ProviderContainer container;
  int heard = 0;
  auto subscription = container.listen(patchClashConfigProvider, [&](const PatchClashConfig&) { ++heard; });
  auto patch = container.read(patchClashConfigProvider.notifier());

  patch->updateState([](const PatchClashConfig& p) { return p.with(&PatchClashConfig::mode, Mode::direct); });
  EXPECT_EQ(container.read(patchClashConfigProvider).mode, Mode::rule);
  EXPECT_EQ(heard, 0);  // already rule: nothing new was stored

  patch->setValue(withMode(Mode::global));
  patch->setValue(withMode(Mode::direct));
  EXPECT_EQ(container.read(patchClashConfigProvider).mode, Mode::rule);
  EXPECT_EQ(heard, 2);

  setPanelModeBuild(false);
  patch->setValue(withMode(Mode::direct));
  EXPECT_EQ(container.read(patchClashConfigProvider).mode, Mode::direct);
}

TEST(ConfigNotifiers, AnEqualCopyNotifiesNobody) {
  container::ProviderContainer container;
  int heard = 0;
  auto subscription = container.listen(appSettingProvider, [&](const models::AppSettingProps&) { ++heard; });
  container.read(appSettingProvider.notifier())->updateState([](const models::AppSettingProps& s) {
    return s.with(&models::AppSettingProps::openLogs, s.openLogs);
  });
  EXPECT_EQ(heard, 0);
}

TEST(ConfigNotifiers, ASeededNotifierKeepsItsMethodsAndARebuildStartsAtTheSeedAgain) {
  const auto seed = models::AppSettingProps{}.with(&models::AppSettingProps::openLogs, true);
  container::ProviderContainer container({seededWith(appSettingProvider, seed)});
  EXPECT_EQ(container.read(appSettingProvider), seed);

  container.read(appSettingProvider.notifier())->setValue(seed.with(&models::AppSettingProps::openLogs, false));
  EXPECT_FALSE(container.read(appSettingProvider).openLogs);

  container.invalidate(appSettingProvider);
  EXPECT_EQ(container.read(appSettingProvider), seed);
}

TEST(ConfigNotifiers, TheConfigurationJoinsTheElevenSections) {
  container::ProviderContainer container;
  auto config = [&] { return container.read(configProvider); };
  auto subscription = container.listen(configProvider, [](const models::Config&) {});
  EXPECT_EQ(config(), (models::Config{.themeProps = models::ThemeProps{},
                                      .patchClashConfig = normalizePatchClashConfig(PatchClashConfig{})}));

  container.read(currentProfileIdProvider.notifier())->setValue(7);
  container.read(excludeSSIDsProvider.notifier())->setValue(List<std::string>({"home"}));
  container.read(windowSettingProvider.notifier())->setValue({.width = 800, .height = 600});
  async::drainMicrotasks();
  EXPECT_EQ(config().currentProfileId, 7);
  EXPECT_EQ(config().excludeSSIDs, List<std::string>({"home"}));
  EXPECT_EQ(config().windowProps.width, 800);
}

// ---- what reaches the core ----

TEST(CoreParameters, OverrideKeysGateThreeFieldsOfTheUpdate) {
  PatchClashConfig patch;
  patch.ipv6 = true;
  patch.tcpConcurrent = false;
  patch.unifiedDelay = false;

  const auto none = updateParamsOf(patch, {}, {});
  EXPECT_EQ(none.ipv6, std::nullopt);
  EXPECT_EQ(none.tcpConcurrent, std::nullopt);
  EXPECT_EQ(none.unifiedDelay, std::nullopt);
  const Json json = none.toJson();
  EXPECT_TRUE(json.at("ipv6").is_null() && json.at("tcp-concurrent").is_null() && json.at("unified-delay").is_null());

  patch.generalOverrideKeys = Set<GeneralOverrideKey>({GeneralOverrideKey::ipv6});
  const auto onlyIpv6 = updateParamsOf(patch, {}, {});
  EXPECT_EQ(onlyIpv6.ipv6, true);
  EXPECT_EQ(onlyIpv6.tcpConcurrent, std::nullopt);
  EXPECT_EQ(onlyIpv6.geoXUrl.size(), 4u);
  EXPECT_TRUE(onlyIpv6.geoXUrl.contains("geosite"));
}

TEST(CoreParameters, TheGeneralOverridesHoldOnlyTheOverriddenKeysInOrder) {
  using K = GeneralOverrideKey;
  PatchClashConfig patch;
  patch.ipv6 = true;
  patch.unifiedDelay = true;
  patch.tcpConcurrent = false;
  EXPECT_EQ(generalOverridesJson(patch), Json::object());

  patch.generalOverrideKeys = Set<K>({K::testUrl, K::ipv6});
  EXPECT_EQ(generalOverridesJson(patch).dump(), R"({"ipv6":true})");

  // Declaration order, whatever the set's order.
  patch.generalOverrideKeys = Set<K>({K::geodataLoader, K::ipv6, K::tcpConcurrent, K::unifiedDelay});
  EXPECT_EQ(generalOverridesJson(patch).dump(),
            R"({"unified-delay":true,"tcp-concurrent":false,"ipv6":true,"geodata-loader":")" +
                std::string(records::enumWireName(patch.geodataLoader)) + R"("})");
}

TEST(CoreParameters, UpdateParamsCarryTheCredentialsAndCoreOptions) {
  container::ProviderContainer container;
  auto subscription = container.listen(updateParamsProvider, [](const models::UpdateParams&) {});
  container.read(networkSettingProvider.notifier())->updateState([](models::NetworkProps n) {
    n.authentication = {.enable = true, .username = "me", .password = Secret<std::string>()};
    return n;
  });
  container.read(appSettingProvider.notifier())->updateState([](models::AppSettingProps s) {
    s.checkCertificate = false;
    s.delayTestTimeout = 3000;
    return s;
  });
  async::drainMicrotasks();
  const auto params = container.read(updateParamsProvider);
  ASSERT_EQ(params.authentication.size(), 1u);
  EXPECT_EQ(params.authentication[0].reveal(), "me:");
  EXPECT_TRUE(params.options.skipCertVerify);
  EXPECT_EQ(params.options.delayTestTimeout, 3000);
  EXPECT_FALSE(params.toJson().at("options").at("mitm-capture").get<bool>());
}

TEST(CoreParameters, TheEffectivePatchOpensOnlyWhatIsAllowed) {
  struct Case {
    std::string name;
    bool tunEnabled;
    bool safeMode;
    TunAuthorizationState authorization;
    std::string secret;
    bool expectedTun;
    ExternalControllerStatus expectedController;
  };
  const std::vector<Case> cases = {
      {"safe mode", true, true, TunAuthorizationState::authorized, "s", false, ExternalControllerStatus::close},
      {"not authorised", true, false, TunAuthorizationState::none, "s", false, ExternalControllerStatus::open},
      {"asking", true, false, TunAuthorizationState::unauthorized, "s", false, ExternalControllerStatus::open},
      {"authorised", true, false, TunAuthorizationState::authorized, "s", true, ExternalControllerStatus::open},
      {"TUN off", false, false, TunAuthorizationState::authorized, "s", false, ExternalControllerStatus::open},
      {"no secret", false, false, TunAuthorizationState::none, "", false, ExternalControllerStatus::close},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchClashConfig patch;
    patch.tun.enable = c.tunEnabled;
    patch.externalController = ExternalControllerStatus::open;
    patch.secret = c.secret;
    const auto effective = effectivePatchConfig(patch, c.safeMode, c.authorization);
    EXPECT_EQ(effective.tun.enable, c.expectedTun);
    EXPECT_EQ(effective.externalController, c.expectedController);
    EXPECT_EQ(effective.secret.reveal(), c.secret);  // never touched
  }
}

TEST(CoreParameters, TheSetupProjectionIgnoresWhatTheUpdateCarries) {
  using Change = std::function<void(PatchClashConfig&)>;
  const PatchClashConfig base;
  const std::vector<std::pair<std::string, Change>> live = {
      {"mixed port", [](auto& p) { p.mixedPort = 7777; }},
      {"mode", [](auto& p) { p.mode = Mode::global; }},
      {"log level", [](auto& p) { p.logLevel = models::LogLevel::debug; }},
      {"TUN switch", [](auto& p) { p.tun.enable = true; }},
      {"TUN stack", [](auto& p) { p.tun.stack = models::TunStack::gvisor; }},
      {"secret", [](auto& p) { p.secret = "x"; }},
      {"test URL", [](auto& p) { p.testUrl = "http://t"; }},
      {"capture", [](auto& p) { p.mitm.capture = true; }},
  };
  for (const auto& [name, change] : live) {
    SCOPED_TRACE(name);
    PatchClashConfig changed = base;
    change(changed);
    EXPECT_EQ(setupPatchProjection(changed), setupPatchProjection(base));
  }
  const std::vector<std::pair<std::string, Change>> setupOnly = {
      {"DNS", [](auto& p) { p.dns.enable = true; }},
      {"socks port", [](auto& p) { p.socksPort = 1080; }},
      {"hosts", [](auto& p) { p.hosts = Map<std::string, std::string>({{"a", "1.1.1.1"}}); }},
      {"TUN MTU", [](auto& p) { p.tun.mtu = 1500; }},
      {"override keys", [](auto& p) { p.generalOverrideKeys = Set<GeneralOverrideKey>({GeneralOverrideKey::ipv6}); }},
  };
  for (const auto& [name, change] : setupOnly) {
    SCOPED_TRACE(name);
    PatchClashConfig changed = base;
    change(changed);
    EXPECT_FALSE(setupPatchProjection(changed) == setupPatchProjection(base));
  }
}

}  // namespace
}  // namespace korvel::providers
