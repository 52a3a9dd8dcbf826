#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

#include "korvel_app/models/config.h"
#include "korvel_app/models/tests/damage_log.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

Config decodeConfig(const char* json) { return Config::strictFromJson(Json::parse(json)); }

// ---- defaults ----

TEST(Config, AnEmptyDocumentDiffersFromTheDefaultOnlyInHotKeys) {
  const Config empty = decodeStoredConfig(Json::object());
  const Config fresh = decodeStoredConfig(std::nullopt);
  EXPECT_EQ(fresh, defaultConfig());
  EXPECT_NE(empty, fresh);
  EXPECT_TRUE(empty.hotKeyActions.empty());
  EXPECT_EQ(empty.with(&Config::hotKeyActions, fresh.hotKeyActions), fresh);

  EXPECT_FALSE(empty.currentProfileId.has_value());
  EXPECT_FALSE(empty.davProps.has_value());
  EXPECT_EQ(empty.windowProps, WindowProps{});
  EXPECT_EQ(empty.themeProps.primaryColor, kDefaultPrimaryColor);
  EXPECT_EQ(empty.patchClashConfig.tun.device, "Vornix");
  EXPECT_EQ(empty.patchClashConfig.mixedPort, 17890);
  // The stored form of a configuration without a patch gets the patch's own repairs.
  EXPECT_EQ(empty.patchClashConfig, PatchClashConfig{});
}

TEST(Config, DefaultConfigurationJsonForm) {
  const Json json = defaultConfig().toJson();
  ASSERT_EQ(json["hotKeyActions"].size(), 5u);
  const char* actions[] = {"view", "start", "mode", "proxy", "delayTest"};
  const std::int64_t keys[] = {0x00070019, 0x00070016, 0x00070010, 0x00070013, 0x00070007};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(json["hotKeyActions"][i]["action"], actions[i]);
    EXPECT_EQ(json["hotKeyActions"][i]["key"], keys[i]);
    EXPECT_EQ(json["hotKeyActions"][i]["modifiers"], (Json{"control", "alt"}));
  }
  EXPECT_TRUE(json["davProps"].is_null());
  EXPECT_TRUE(json.contains("windowGeometry"));
  EXPECT_FALSE(json.contains("windowProps"));
  EXPECT_EQ(json["themeProps"]["systemFontFamily"], nullptr);
  EXPECT_EQ(json["appSettingProps"].size(), 32u);
  EXPECT_EQ(Config::strictFromJson(json), defaultConfig());
  EXPECT_EQ(decodeStoredConfig(json), defaultConfig());
}

TEST(Config, DefaultLists) {
  const AppSettingProps app;
  EXPECT_EQ(app.dashboardWidgets.size(), 10u);
  EXPECT_EQ(app.dashboardWidgets[5], DashboardWidget::intranetIp);
  EXPECT_EQ(app.userAgents, (List<std::string>{"clash-verge/v2.4.2", "ClashforWindows/0.19.23"}));
  ASSERT_EQ(app.filters.size(), 11u);
  EXPECT_EQ(app.filters[0].label, "Hong Kong");
  EXPECT_EQ(app.filters[10].label, "Website & Notices");

  const NetworkProps network;
  ASSERT_EQ(network.bypassDomain.size(), 17u);
  EXPECT_EQ(network.bypassDomain[5], "localhost");
  EXPECT_EQ(network.bypassDomain[13], "172.2*");
  EXPECT_EQ(network.bypassDomain[16], "192.168.*");
  EXPECT_EQ(ThemeProps{}.primaryColors.size(), 8u);
}

TEST(Config, DefaultFiltersMatchProxyNames) {
  auto matches = [](const Filter& filter, const char* name) {
    const QRegularExpression re(QString::fromStdString(filter.regex));
    EXPECT_TRUE(re.isValid()) << filter.regex;
    return re.match(QString::fromUtf8(name)).hasMatch();
  };
  const Filter& hongKong = AppSettingProps{}.filters[0];
  EXPECT_TRUE(matches(hongKong, "HK 01"));
  EXPECT_TRUE(matches(hongKong, "Hongkong-2"));
  EXPECT_TRUE(matches(hongKong, "🇭🇰 Premium"));
  EXPECT_FALSE(matches(hongKong, "Shanghai"));
  EXPECT_FALSE(matches(hongKong, "Thkx"));
  for (const auto& filter : AppSettingProps{}.filters) (void)matches(filter, "");
}

TEST(Config, RoundTripsEveryGroup) {
  Config config = defaultConfig();
  config.currentProfileId = 42;
  config.appSettingProps.locale = "en";
  config.appSettingProps.tabAnimation = TabAnimation::slide;
  config.appSettingProps.tableColumnWidths = {{"connections", {{"host", 180.5}}}};
  config.appSettingProps.recordGroupings = {{"requests", "host"}};
  config.davProps = DAVProps{.uri = "https://dav.example.test", .user = "me"};
  config.networkProps.authentication = AuthenticationProps{.enable = true, .username = "u", .password = "p"};
  config.vpnProps.accessControlProps.acceptList = {"com.example"};
  config.themeProps = ThemeProps{.primaryColors = {0xFF000000}, .liquidGlass = LiquidGlassMode::ultra,
                                 .textScale = {.enable = true, .scale = 1.25}, .fontFamily = "Menlo"};
  config.proxiesStyleProps = ProxiesStyleProps{.iconStyle = ProxiesIconStyle::hidden, .cardType = ProxyCardType::compact};
  config.windowProps = WindowProps{.width = 1024, .height = 700, .top = 10, .left = 20, .scale = 2};
  config.patchClashConfig.mixedPort = 7890;
  config.excludeSSIDs = {"Office"};

  const Json json = config.toJson();
  EXPECT_EQ(Config::strictFromJson(json), config);
  EXPECT_EQ(Config::strictFromJson(Json::parse(json.dump())), config);
}

TEST(Config, TheTextScaleIsStoredAsItsFlagAndFactor) {
  EXPECT_EQ(TextScale({.enable = true, .scale = 1.2}).toJson().dump(), R"({"enable":true,"scale":1.2})");
  EXPECT_EQ(TextScale({.enable = true, .scale = 1.2}).toString(), "TextScale(enable: true, scale: 1.2)");
  EXPECT_EQ(TextScale{}.toString(), "TextScale(enable: false, scale: 1.0)");
}

TEST(Config, GroupsStoredAsNullTakeTheirDefaults) {
  const Config config = decodeConfig(R"({"hotKeyActions": null, "themeProps": null, "windowGeometry": null,
                                   "patchClashConfig": null, "davProps": null})");
  EXPECT_TRUE(config.hotKeyActions.empty());
  EXPECT_EQ(config.themeProps, defaultThemeProps());
  EXPECT_EQ(config.patchClashConfig, PatchClashConfig{});
}

TEST(Config, ThemePrimaryColourOnlyDefaultsWithTheWholeTheme) {
  EXPECT_FALSE(decodeConfig(R"({"themeProps": {}})").themeProps.primaryColor.has_value());
  EXPECT_EQ(decodeConfig(R"({})").themeProps.primaryColor, kDefaultPrimaryColor);
  EXPECT_EQ(decodeConfig(R"({"themeProps": {"primaryColor": 4278221567.7}})").themeProps.primaryColor, 4278221567);
}

// ---- readers of older shapes ----

TEST(AppSettingProps, ReadsTheKeysOfOlderVersions) {
  const auto props = AppSettingProps::fromJson(
      Json::parse(R"({"isAnimateToPage": true, "showLabel": false, "customUserAgent": " MyAgent/1 "})"));
  EXPECT_EQ(props.tabAnimation, TabAnimation::slide);
  EXPECT_FALSE(props.sidebarExpanded);
  EXPECT_EQ(props.userAgents, (List<std::string>{"clash-verge/v2.4.2", "ClashforWindows/0.19.23", "MyAgent/1"}));

  struct Case {
    const char* json;
    TabAnimation tab;
    bool sidebar;
    std::size_t agents;
  };
  const Case cases[] = {
      {R"({"isAnimateToPage": false})", TabAnimation::fade, true, 2},
      {R"({"isAnimateToPage": "yes"})", TabAnimation::fade, true, 2},
      {R"({"isAnimateToPage": true, "tabAnimation": "fade"})", TabAnimation::fade, true, 2},
      {R"({"showLabel": false, "sidebarExpanded": true})", TabAnimation::fade, true, 2},
      {R"({"customUserAgent": "   "})", TabAnimation::fade, true, 2},
      {R"({"customUserAgent": "clash-verge/v2.4.2"})", TabAnimation::fade, true, 2},
      {R"({"customUserAgent": 7})", TabAnimation::fade, true, 2},
      {R"({"customUserAgent": "Mine/2", "userAgents": ["Only/1"]})", TabAnimation::fade, true, 1},
      {R"({"userAgents": null})", TabAnimation::fade, true, 2},
  };
  for (const auto& c : cases) {
    const auto p = AppSettingProps::fromJson(Json::parse(c.json));
    EXPECT_EQ(p.tabAnimation, c.tab) << c.json;
    EXPECT_EQ(p.sidebarExpanded, c.sidebar) << c.json;
    EXPECT_EQ(p.userAgents.size(), c.agents) << c.json;
  }
  EXPECT_THROW((void)AppSettingProps::fromJson(Json::parse(R"({"showLabel": 1})")), records::DecodeError);
}

TEST(AppSettingProps, MigratesDashboardItems) {
  using enum DashboardWidget;
  struct Case {
    const char* stored;
    std::vector<DashboardWidget> widgets;  // empty: the platform default list
  };
  const Case cases[] = {
      {R"(["networkSpeed", "systemProxyButton", "tunButton", "outboundModeV2", "networkDetection", "trafficUsage",
           "intranetIp"])", {}},
      {R"(["trafficUsage", "connections", "requests"])", {currentOutbound, networkSpeed, connectionStats}},
      {R"(["runTime"])", {currentOutbound}},
      {R"(["nothingKnown"])", {}},
      {R"([])", {}},
      {R"(["currentOutbound", "tunButton", "systemProxyButton", "memoryInfo", "nothingKnown"])",
       {currentOutbound, networkTakeover, memoryInfo}},
      {R"(["profiles", "currentOutbound", "profiles"])", {profiles, currentOutbound}},
      {R"(["memoryInfo", "dnsQueries"])", {currentOutbound, memoryInfo, connectionStats}},
  };
  for (const auto& c : cases) {
    const auto props = AppSettingProps::fromJson(Json{{"dashboardWidgets", Json::parse(c.stored)}});
    const List<DashboardWidget> expected = c.widgets.empty() ? platformDefaultDashboardWidgets() : c.widgets;
    EXPECT_EQ(props.dashboardWidgets, expected) << c.stored;
  }
  EXPECT_EQ(AppSettingProps::fromJson(Json{{"dashboardWidgets", nullptr}}).dashboardWidgets,
            platformDefaultDashboardWidgets());
  EXPECT_THROW((void)AppSettingProps::fromJson(Json::parse(R"({"dashboardWidgets": ["profiles", 3]})")),
               records::DecodeError);
}

TEST(ThemeProps, ReadsOlderNames) {
  struct Case {
    const char* json;
    ColorStyle style;
    LiquidGlassMode glass;
  };
  const Case cases[] = {
      {R"({"schemeVariant": "neutral"})", ColorStyle::soft, LiquidGlassMode::none},
      {R"({"schemeVariant": "tonalSpot"})", ColorStyle::soft, LiquidGlassMode::none},
      {R"({"schemeVariant": "monochrome"})", ColorStyle::monochrome, LiquidGlassMode::none},
      {R"({"schemeVariant": "vibrant"})", ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"schemeVariant": "neutral", "colorStyle": "tinted"})", ColorStyle::tinted, LiquidGlassMode::none},
      {R"({"liquidGlass": true})", ColorStyle::vivid, LiquidGlassMode::standard},
      {R"({"liquidGlass": false})", ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"liquidGlass": "ultra"})", ColorStyle::vivid, LiquidGlassMode::ultra},
  };
  for (const auto& c : cases) {
    const auto theme = ThemeProps::fromJson(Json::parse(c.json));
    EXPECT_EQ(theme.colorStyle, c.style) << c.json;
    EXPECT_EQ(theme.liquidGlass, c.glass) << c.json;
  }
}

TEST(ProxiesStyleProps, AcceptsOldNamesAndNeverFailsOnThem) {
  struct Case {
    Json icon;
    Json card;
    ProxiesIconStyle iconStyle;
    ProxyCardType cardType;
  };
  const Case cases[] = {
      {"standard", "expand", ProxiesIconStyle::filled, ProxyCardType::loose},
      {"icon", "shrink", ProxiesIconStyle::plain, ProxyCardType::standard},
      {"none", "min", ProxiesIconStyle::hidden, ProxyCardType::compact},
      {"hidden", "compact", ProxiesIconStyle::hidden, ProxyCardType::compact},
      {3, 3, ProxiesIconStyle::filled, ProxyCardType::standard},
      {nullptr, "unknown", ProxiesIconStyle::filled, ProxyCardType::standard},
  };
  for (const auto& c : cases) {
    const auto style = ProxiesStyleProps::fromJson(Json{{"iconStyle", c.icon}, {"cardType", c.card}, {"type", "tab"}});
    EXPECT_EQ(style.iconStyle, c.iconStyle) << c.icon << " " << c.card;
    EXPECT_EQ(style.cardType, c.cardType) << c.icon << " " << c.card;
    EXPECT_EQ(style.type, ProxiesType::tab);
  }
  EXPECT_THROW((void)ProxiesStyleProps::fromJson(Json{{"layout", "wide"}}), records::DecodeError);
}

TEST(Config, RewritesLegacyRouteModeAndTestUrl) {
  const Config bypass = decodeConfig(R"({"networkProps": {"routeMode": "bypassPrivate"},
                                   "patchClashConfig": {"tun": {"route-address": ["1.0.0.0/8"]}}})");
  EXPECT_TRUE(bypass.networkProps.bypassPrivateRoute);
  EXPECT_TRUE(bypass.patchClashConfig.tun.routeAddress.empty());

  const Config global = decodeConfig(R"({"networkProps": {"routeMode": "config"},
                                   "patchClashConfig": {"tun": {"route-address": ["1.0.0.0/8"]}}})");
  EXPECT_FALSE(global.networkProps.bypassPrivateRoute);
  EXPECT_EQ(global.patchClashConfig.tun.routeAddress, (List<std::string>{"1.0.0.0/8"}));

  const Config already = decodeConfig(R"({"networkProps": {"routeMode": "bypassPrivate", "bypassPrivateRoute": false},
                                    "patchClashConfig": {"tun": {"route-address": ["1.0.0.0/8"]}}})");
  EXPECT_FALSE(already.networkProps.bypassPrivateRoute);
  EXPECT_EQ(already.patchClashConfig.tun.routeAddress.size(), 1u);

  const Config moved = decodeConfig(R"({"appSettingProps": {"testUrl": "https://example.test/204"}})");
  EXPECT_EQ(moved.patchClashConfig.testUrl, "https://example.test/204");
  EXPECT_TRUE(moved.patchClashConfig.generalOverrideKeys.contains(GeneralOverrideKey::testUrl));

  const Config kept = decodeConfig(R"({"appSettingProps": {"testUrl": "https://old.test"},
                                 "patchClashConfig": {"test-url": "https://new.test"}})");
  EXPECT_EQ(kept.patchClashConfig.testUrl, "https://new.test");
  EXPECT_EQ(decodeConfig(R"({"appSettingProps": {"testUrl": ""}})").patchClashConfig.testUrl, kDefaultTestUrl);
}

TEST(Config, LegacyOverrideDnsSwitch) {
  const Config on = decodeConfig(R"({"overrideDns": true, "patchClashConfig": {"dns": {}}})");
  EXPECT_EQ(on.patchClashConfig.dnsOverrideKeys.toVector(),
            (std::vector<DnsOverrideKey>{DnsOverrideKey::listen, DnsOverrideKey::ipv6, DnsOverrideKey::preferH3,
                                         DnsOverrideKey::enhancedMode, DnsOverrideKey::fakeIpFilter,
                                         DnsOverrideKey::defaultNameserver, DnsOverrideKey::nameserver,
                                         DnsOverrideKey::fallback, DnsOverrideKey::proxyServerNameserver}));
  EXPECT_TRUE(decodeConfig(R"({"overrideDns": false, "patchClashConfig": {"dns": {}}})")
                  .patchClashConfig.dnsOverrideKeys.empty());
  EXPECT_TRUE(decodeConfig(R"({"overrideDns": "yes", "patchClashConfig": {"dns": {}}})")
                  .patchClashConfig.dnsOverrideKeys.empty());
  EXPECT_EQ(decodeConfig(R"({"patchClashConfig": {"dns": {}}})").patchClashConfig.dnsOverrideKeys.size(), 20u);
}

// ---- lenient reading of the stored document ----

TEST(Config, StoredDocumentLosesOnlyWhatIsDamaged) {
  struct Case {
    const char* name;
    const char* json;
    std::function<void(const Config&)> check;
    std::vector<std::string> warnings;  // a line for each damaged group
  };
  const Case cases[] = {
      {"BypassDomainOfTheWrongKind",
       R"({"networkProps": {"systemProxy": false, "bypassDomain": 5}, "currentProfileId": 3})",
       [](const Config& c) {
         EXPECT_EQ(c.networkProps.bypassDomain, defaultBypassDomain());
         EXPECT_FALSE(c.networkProps.systemProxy);
         EXPECT_EQ(c.currentProfileId, 3);
       },
       {"Discarded damaged config values networkProps.bypassDomain: networkProps.bypassDomain: type 'int' is not a "
        "subtype of type 'List'"}},
      {"OneBadFilter",
       R"({"appSettingProps": {"filters": [{"label": "a", "regex": "a"}, {"label": "b", "regex": "b"},
                                           {"label": "c"}, {"label": "d", "regex": "d"}], "hidden": true}})",
       [](const Config& c) {
         ASSERT_EQ(c.appSettingProps.filters.size(), 3u);
         EXPECT_EQ(c.appSettingProps.filters[2].label, "d");
         EXPECT_TRUE(c.appSettingProps.hidden);
       },
       {"Discarded damaged app settings values filters[2]: filters.[2].regex: missing required key \"regex\""}},
      {"DavSettingsWithoutUser",
       R"({"davProps": {"uri": "https://dav.test", "password": "pw"}, "excludeSSIDs": ["Home"]})",
       [](const Config& c) {
         EXPECT_FALSE(c.davProps.has_value());
         EXPECT_EQ(c.excludeSSIDs, (List<std::string>{"Home"}));
       },
       {"Discarded damaged config values davProps: davProps.user: missing required key \"user\""}},
      {"ThemeOfTheWrongKind", R"({"themeProps": "dark", "vpnProps": {"enable": false}})",
       [](const Config& c) {
         EXPECT_EQ(c.themeProps, defaultThemeProps());
         EXPECT_FALSE(c.vpnProps.enable);
       },
       {"Discarded damaged config values themeProps: themeProps: type 'String' is not a subtype of type 'Map'"}},
      {"PatchValueAndDnsValueTogether",
       R"({"patchClashConfig": {"mixed-port": "x", "dns": {"ipv6": "no", "enable": true}, "allow-lan": true}})",
       [](const Config& c) {
         EXPECT_EQ(c.patchClashConfig.mixedPort, 17890);
         EXPECT_TRUE(c.patchClashConfig.allowLan);
         EXPECT_TRUE(c.patchClashConfig.dns.enable);
       },
       {"Discarded damaged config values patchClashConfig.mixed-port: patchClashConfig.mixed-port: type 'String' "
        "is not a subtype of type 'int'",
        "Discarded damaged dns config values ipv6: ipv6: type 'String' is not a subtype of type 'bool'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DamageLog log;
    const Config config = decodeStoredConfig(Json::parse(c.json));
    c.check(config);
    EXPECT_EQ(log.lines(), c.warnings);
  }
}

TEST(Config, ARepairedGroupWarnsForItselfWhenTheRestIsSound) {
  testing::DamageLog log;
  const Config config = decodeStoredConfig(Json::parse(R"({"themeProps": {"pureBlack": 1, "sidebarBlur": true}})"));
  EXPECT_TRUE(config.themeProps.sidebarBlur);
  EXPECT_FALSE(config.themeProps.pureBlack);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Discarded damaged theme settings values pureBlack: pureBlack: type "
                                                  "'int' is not a subtype of type 'bool'"});
}

// Each damaged group of a stored document has its line, the repairs inside included, and a
// damaged override-key list keeps the overrides off.
TEST(Config, EveryDamagedGroupIsReported) {
  const std::string patchLine =
      "Discarded damaged override keys and restored defaults: dns-override-keys: type 'String' is not a subtype of "
      "type 'List'";
  const std::string filterLine =
      "Discarded damaged app settings values filters[1]: filters.[1].regex: missing required key \"regex\"";
  struct Case {
    const char* name;
    const char* json;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"two groups that repair themselves",
       R"({"appSettingProps": {"filters": [{"label": "a", "regex": "a"}, {"label": "b"}]},
           "patchClashConfig": {"dns": {"ipv6": true}, "dns-override-keys": "enable"}})",
       {filterLine, patchLine}},
      {"one of them beside damage the whole document repairs",
       R"({"davProps": {"uri": "https://dav.test"}, "appSettingProps": {"filters": [{"label": "a", "regex": "a"}, {"label": "b"}]},
           "patchClashConfig": {"dns": {"ipv6": true}, "dns-override-keys": "enable"}})",
       {"Discarded damaged config values davProps: davProps.user: missing required key \"user\"", filterLine,
        patchLine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DamageLog log;
    const Config config = decodeStoredConfig(Json::parse(c.json));
    EXPECT_TRUE(config.patchClashConfig.dnsOverrideKeys.empty());
    EXPECT_TRUE(config.patchClashConfig.dns.ipv6);
    EXPECT_EQ(config.appSettingProps.filters.size(), 1u);
    EXPECT_FALSE(config.davProps.has_value());
    EXPECT_EQ(log.lines(), c.warnings);
  }
}

// ---- smaller records ----

TEST(ConfigRecords, SecretsNeverPrint) {
  const DAVProps dav{.uri = "https://dav.test", .user = "me", .password = "pw-123"};
  EXPECT_EQ(dav.toString(), "DAVProps(uri: https://dav.test, user: me, password: ***, fileName: backup.zip)");
  AuthenticationProps auth{.enable = true, .username = "me", .password = "pw-456"};
  EXPECT_EQ(auth.toString(), "AuthenticationProps(enable: true, username: me, password: ***)");
  Config config;
  config.davProps = dav;
  config.networkProps.authentication = auth;
  config.patchClashConfig.secret = "pw-789";
  const std::string text = config.toString();
  for (const char* secret : {"pw-123", "pw-456", "pw-789"}) EXPECT_EQ(text.find(secret), std::string::npos);
}

TEST(ConfigRecords, Credentials) {
  struct Case {
    AuthenticationProps auth;
    List<std::string> credentials;
  };
  const Case cases[] = {
      {{.enable = true, .username = "u", .password = ""}, {"u:"}},
      {{.enable = true, .username = "u", .password = "p"}, {"u:p"}},
      {{.enable = true, .username = "", .password = "p"}, {}},
      {{.enable = false, .username = "u", .password = "p"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.auth.credentials(), c.credentials) << c.auth;
}

TEST(ConfigRecords, HotKeyBindings) {
  const List<HotKeyAction> bindings = {HotKeyAction{.action = HotAction::tun, .key = 1},
                                       HotKeyAction{.action = HotAction::tun, .key = 2}};
  EXPECT_EQ(hotKeyActionFor(bindings, HotAction::tun).key, 1);
  EXPECT_EQ(hotKeyActionFor(bindings, HotAction::exit), HotKeyAction{.action = HotAction::exit});

  const auto a = HotKeyAction::fromJson(Json::parse(R"({"action": "view", "modifiers": ["control", "alt"]})"));
  const auto b = HotKeyAction::fromJson(Json::parse(R"({"action": "view", "modifiers": ["alt", "control"]})"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<HotKeyAction>{}(a), std::hash<HotKeyAction>{}(b));
  EXPECT_EQ(HotKeyAction::fromJson(Json::parse(R"({"action": "view", "key": 25.0})")).key, 25);

  AppSettingProps one;
  AppSettingProps other = one.with(&AppSettingProps::dashboardWidgets,
                                   List<DashboardWidget>{one.dashboardWidgets[1], one.dashboardWidgets[0]});
  EXPECT_NE(one.with(&AppSettingProps::dashboardWidgets,
                     List<DashboardWidget>{one.dashboardWidgets[0], one.dashboardWidgets[1]}),
            other);
}

TEST(ConfigRecords, CopiesClearOptionalFieldsOnly) {
  Config config;
  config.currentProfileId = 5;
  EXPECT_FALSE(config.with(&Config::currentProfileId, std::nullopt).currentProfileId.has_value());
  const auto copy = config.update(&Config::networkProps,
                                  [](const NetworkProps& n) { return n.with(&NetworkProps::systemProxy, false); });
  EXPECT_FALSE(copy.networkProps.systemProxy);
  EXPECT_TRUE(copy.networkProps.bypassDomain.sharesStorageWith(config.networkProps.bypassDomain));
  EXPECT_EQ(copy.with(&Config::networkProps, config.networkProps), config);
}

}  // namespace
}  // namespace korvel::models
