#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/models/rule.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(Enumerations, TextFormsAndWireNames) {
  EXPECT_EQ(records::textOf(CoreStatus::connected), "CoreStatus.connected");
  EXPECT_EQ(records::textOf(ProxyField::ipVersion), "ProxyField.ipVersion");
  EXPECT_EQ(records::enumWireName(DnsMode::fakeIp), "fake-ip");
  EXPECT_EQ(records::enumWireName(IpVersion::ipv6Prefer), "ipv6-prefer");
  EXPECT_EQ(records::enumWireName(ProfileType::custom), "custom");
  EXPECT_EQ(records::enumWireName(ExternalControllerStatus::close), "");
  EXPECT_EQ(records::enumWireName(ExternalControllerStatus::open), "127.0.0.1:9090");
  EXPECT_EQ(records::enumWireName(CoreMethod::proxyTestDelay), "proxy.testDelay");
  EXPECT_EQ(records::enumFromWire<CoreMethod>("mitm.body"), CoreMethod::mitmBody);
  EXPECT_EQ(records::enumFromWire<DnsMode>("fakeIp"), std::nullopt);
  EXPECT_EQ(records::enumWireName(RuleTarget::REJECT_DROP), "REJECT-DROP");
  EXPECT_EQ(records::enumWireName(RuleTarget::DIRECT), "DIRECT");
  EXPECT_EQ(records::enumFromWire<RuleTarget>("PASS-RULE"), RuleTarget::PASS_RULE);
  EXPECT_EQ(records::enumFromWire<RuleTarget>("PASS_RULE"), std::nullopt);
}

TEST(Enumerations, AValueWithoutStoredFormIsNeverWritten) {
  EXPECT_EQ(records::textOf(LogLevel::none), "LogLevel.none");
  EXPECT_FALSE(records::enumHasWireName(LogLevel::none));
  EXPECT_TRUE(records::enumHasWireName(LogLevel::silent));
  EXPECT_EQ(records::enumFromWire<LogLevel>("none"), std::nullopt);
  EXPECT_EQ(records::enumFromWire<LogLevel>(""), std::nullopt);
  EXPECT_THROW((void)Log{.logLevel = LogLevel::none}.toJson(), std::logic_error);
  EXPECT_THROW((void)records::encodeValue(Map<LogLevel, int>{{LogLevel::none, 1}}), std::logic_error);
  EXPECT_EQ(Log{.logLevel = LogLevel::silent}.toJson().at("LogLevel"), "silent");
  // The log view offers only the levels a line can have.
  const auto& options = logFacets().front().presets;
  EXPECT_EQ(std::vector<std::string>(options.begin(), options.end()),
            (std::vector<std::string>{"debug", "info", "warning", "error", "silent"}));
}

TEST(CarriedConstants, ServicesAndTheirProbeStatuses) {
  EXPECT_EQ(records::enumWireName(ServiceTarget::disneyPlus), "disney-plus");
  EXPECT_EQ(records::enumFromWire<ServiceTarget>("prime-video"), ServiceTarget::primeVideo);
  EXPECT_EQ(serviceLabel(ServiceTarget::chatgpt), "ChatGPT");
  EXPECT_EQ(serviceIconName(ServiceTarget::chatgpt), "openai");
  EXPECT_EQ(serviceLabel(ServiceTarget::bilibili), "Bilibili");
  EXPECT_EQ(serviceProbeStatusOf("disallowed-isp"), ServiceProbeStatus::disallowedIsp);
  EXPECT_EQ(serviceProbeStatusOf("coming-soon"), ServiceProbeStatus::comingSoon);
  for (const char* unknown : {"comingSoon", "", "AVAILABLE", "partial"})
    EXPECT_EQ(serviceProbeStatusOf(unknown), ServiceProbeStatus::failed) << unknown;
}

TEST(CarriedConstants, DashboardCardsOfferedOnTheDesktop) {
  for (DashboardWidget widget : records::enumValues<DashboardWidget>()) {
    const auto platforms = dashboardWidgetPlatforms(widget);
    const bool onMac = std::find(platforms.begin(), platforms.end(), SupportPlatform::MacOS) != platforms.end();
    EXPECT_EQ(onMac, widget != DashboardWidget::vpnButton) << records::enumName(widget);
  }
}

TEST(CarriedConstants, EditorFontSizesGrowInTheirOrder) {
  // The highlighter lays text out at 14 points when it is given no size.
  EXPECT_EQ(editorFontPointSize(EditorFontSize::standard), 14);
  EXPECT_LT(editorFontPointSize(EditorFontSize::standard), editorFontPointSize(EditorFontSize::large));
  EXPECT_LT(editorFontPointSize(EditorFontSize::large), editorFontPointSize(EditorFontSize::extraLarge));
}

TEST(CarriedConstants, RulePresetLinesAreRuleLines) {
  EXPECT_EQ(rulePresetTitleKey(RulePreset::systemServicesDirect), "rulePresetSystemServicesDirect");
  EXPECT_EQ(rulePresetRuleLines(RulePreset::blockLoopback).size(), 5u);
  for (RulePreset preset : records::enumValues<RulePreset>()) {
    EXPECT_FALSE(rulePresetRuleLines(preset).empty()) << records::enumName(preset);
    for (std::string_view line : rulePresetRuleLines(preset)) {
      const auto parsed = models::Rule::parse(line, 0);
      EXPECT_EQ(parsed.value(), line);
      EXPECT_EQ(parsed.payloadError(), std::nullopt) << line;
    }
  }
}

TEST(CarriedConstants, DownloadPackagesNameTheirSlots) {
  EXPECT_EQ(tutorialPackageInfo(TutorialPackage::android64).architecture, "arm64-v8a");
  EXPECT_EQ(tutorialPackageInfo(TutorialPackage::linuxX64).format, "appimage");
  std::set<std::string_view> slotIds;
  for (TutorialPackage package : records::enumValues<TutorialPackage>()) {
    const TutorialPackageInfo& info = tutorialPackageInfo(package);
    EXPECT_EQ(info.slotId,
              std::string(info.platform) + "-" + std::string(info.architecture) + "-" + std::string(info.format));
    slotIds.insert(info.slotId);
  }
  EXPECT_EQ(slotIds.size(), records::enumValues<TutorialPackage>().size());
}

TEST(Enumerations, LongRegistersKeepOneNamePerValue) {
  auto distinct = [](const auto& names) { return std::set<std::string_view>(names.begin(), names.end()).size(); };
  EXPECT_EQ(records::enumValues<ProxyField>().size(), 85u);
  EXPECT_EQ(distinct(records::enumInfo<ProxyField>().names), 85u);
  EXPECT_EQ(records::enumName(ProxyField::h2Host), "h2Host");
  EXPECT_EQ(records::enumValues<CoreMethod>().size(), 57u);
  EXPECT_EQ(distinct(records::enumWireNames<CoreMethod>()), 57u);
  EXPECT_EQ(records::enumValues<DnsOverrideKey>().size(), 31u);
}

// The exact messages of strict decoding, which reach the user through damage warnings and
// core error texts.
struct EnumFailure {
  const char* what;
  std::function<void()> decode;
  const char* message;
};

class StrictEnumDecoding : public ::testing::TestWithParam<EnumFailure> {};

TEST_P(StrictEnumDecoding, FailsWithTheExactText) {
  try {
    GetParam().decode();
    FAIL() << "decoded " << GetParam().what;
  } catch (const records::DecodeError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictEnumDecoding,
    ::testing::Values(
        EnumFailure{"DnsMode", [] { (void)records::decodeValue<DnsMode>(Json("fakeIp")); },
                    "`fakeIp` is not one of the supported values: normal, fake-ip, redir-host, hosts"},
        EnumFailure{"Dns enhanced mode", [] { (void)Dns::fromJson(Json{{"enhanced-mode", "fakeip"}}); },
                    "`fakeip` is not one of the supported values: normal, fake-ip, redir-host, hosts"},
        EnumFailure{"patch mode", [] { (void)PatchClashConfig::fromJson(Json{{"mode", "script"}}); },
                    "`script` is not one of the supported values: rule, global, direct"},
        EnumFailure{"patch log level as a number", [] { (void)PatchClashConfig::fromJson(Json{{"log-level", 3}}); },
                    "`3` is not one of the supported values: debug, info, warning, error, silent"},
        EnumFailure{"TUN stack", [] { (void)Tun::fromJson(Json{{"stack", "lwip"}}); },
                    "`lwip` is not one of the supported values: gvisor, system, mixed, mips"},
        EnumFailure{"geodata loader", [] { (void)PatchClashConfig::fromJson(Json{{"geodata-loader", "fast"}}); },
                    "`fast` is not one of the supported values: standard, memconservative"},
        EnumFailure{"controller",
                    [] { (void)PatchClashConfig::fromJson(Json{{"external-controller", "0.0.0.0:9090"}}); },
                    "`0.0.0.0:9090` is not one of the supported values: , 127.0.0.1:9090"},
        EnumFailure{"hot-key action missing", [] { (void)HotKeyAction::fromJson(Json::object()); },
                    "A value must be provided. Supported values: start, view, mode, proxy, tun, ruleMode, "
                    "globalMode, directMode, delayTest, updateProfiles, copyEnv, exit"},
        EnumFailure{"hot-key action null", [] { (void)HotKeyAction::fromJson(Json{{"action", nullptr}}); },
                    "A value must be provided. Supported values: start, view, mode, proxy, tun, ruleMode, "
                    "globalMode, directMode, delayTest, updateProfiles, copyEnv, exit"},
        EnumFailure{"keyboard modifier",
                    [] { (void)HotKeyAction::fromJson(Json{{"action", "view"}, {"modifiers", {"cmd"}}}); },
                    "`cmd` is not one of the supported values: alt, capsLock, control, fn, meta, shift"},
        EnumFailure{"log level of a log line", [] { (void)Log::fromJson(Json{{"LogLevel", "trace"}}); },
                    "`trace` is not one of the supported values: debug, info, warning, error, silent"},
        EnumFailure{"the program's own log level", [] { (void)Log::fromJson(Json{{"LogLevel", "none"}}); },
                    "`none` is not one of the supported values: debug, info, warning, error, silent"},
        EnumFailure{"an empty log level", [] { (void)PatchClashConfig::fromJson(Json{{"log-level", ""}}); },
                    "`` is not one of the supported values: debug, info, warning, error, silent"}),
    [](const ::testing::TestParamInfo<EnumFailure>& info) { return "Case" + std::to_string(info.index); });

// Every override key addresses a value of its section's JSON form (a dotted key an entry of
// a nested map), so projections never look up a key that is not there.
template <class E>
std::vector<std::string> missingPaths(const Json& section) {
  std::vector<std::string> missing;
  for (E key : records::enumValues<E>()) {
    const std::string wire(wireKey(key));
    const auto dot = wire.find('.');
    const bool found = dot == std::string::npos
                           ? section.contains(wire)
                           : section.contains(wire.substr(0, dot)) && section[wire.substr(0, dot)].is_object();
    if (!found) missing.push_back(wire);
  }
  return missing;
}

TEST(Enumerations, OverrideKeysAddressTheirSections) {
  EXPECT_TRUE(missingPaths<DnsOverrideKey>(Dns{}.toJson()).empty());
  EXPECT_TRUE(missingPaths<NtpOverrideKey>(Ntp{}.toJson()).empty());
  EXPECT_TRUE(missingPaths<SnifferOverrideKey>(Sniffer{}.toCoreMap()).empty());
  EXPECT_TRUE(missingPaths<GeneralOverrideKey>(PatchClashConfig{}.toJson()).empty());
  // The TUN keys are the ProfileTun keys, in the same order.
  std::vector<std::string> tunKeys;
  const Json profileTun = ProfileTun{}.toJson();
  for (const auto& [key, value] : profileTun.items()) tunKeys.push_back(key);
  std::vector<std::string> wireKeys;
  for (TunOverrideKey key : records::enumValues<TunOverrideKey>()) wireKeys.emplace_back(wireKey(key));
  EXPECT_EQ(tunKeys, wireKeys);
  // Five DNS keys address the fallback filter's own fields.
  for (auto key : {DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::fallbackFilterGeoipCode,
                   DnsOverrideKey::fallbackFilterGeosite, DnsOverrideKey::fallbackFilterIpcidr,
                   DnsOverrideKey::fallbackFilterDomain}) {
    const std::string wire(wireKey(key));
    EXPECT_TRUE(FallbackFilter{}.toJson().contains(wire.substr(wire.find('.') + 1))) << wire;
  }
}

}  // namespace
}  // namespace korvel::models
