#include "korvel_app/startup/xboard_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QByteArray>

#include "korvel_app/startup/crash_reporting.h"
#include "korvel_app/startup/tests/recording_reporter.h"
#include "korvel_app/common/preferences.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::startup {
namespace {

std::string base64Of(int bytes) { return QByteArray(bytes, 'k').toBase64().toStdString(); }

TEST(XboardConfig, MirrorsAreSplitAtCommasTrimmedAndEmptyOnesDropped) {
  XboardBuildSettings settings;
  settings.bootstrapMirrors = " https://a.example/x ,, https://b.example/y,  ,https://c.example/z ";
  EXPECT_EQ(buildXboardConfig(settings).bootstrapUrls,
            (std::vector<std::string>{"https://a.example/x", "https://b.example/y", "https://c.example/z"}));
  settings.bootstrapMirrors = "";
  EXPECT_TRUE(buildXboardConfig(settings).bootstrapUrls.empty());
}

TEST(XboardConfig, OnlyAValidBase64KeyOfExactly32BytesIsTaken) {
  struct Case {
    std::string text;
    bool present;
  };
  const Case cases[] = {
      {base64Of(32), true},   {base64Of(31), false}, {base64Of(33), false},
      {"not base64 at all!", false}, {"", false},
  };
  for (const Case& c : cases) {
    XboardBuildSettings settings;
    settings.bootstrapKeyBase64 = c.text;
    const XboardConfig config = buildXboardConfig(settings);
    EXPECT_EQ(config.bootstrapKey.has_value(), c.present) << c.text;
    EXPECT_FALSE(config.subscriptionKey.has_value());
  }
  XboardBuildSettings settings;
  settings.bootstrapKeyBase64 = base64Of(32);
  EXPECT_EQ(buildXboardConfig(settings).bootstrapKey->front(), 'k');
}

TEST(XboardConfig, OnlyAPlainHttpBaseOnThisMachineTakesHttp) {
  struct Case {
    const char* base;
    bool loopbackHttp;
  };
  for (const Case& c : {Case{"http://127.0.0.1:8787", true}, Case{" http://localhost:9/ ", true}, Case{"http://[::1]:80", true},
                        Case{"https://127.0.0.1:8787", false}, Case{"http://panel.example.com", false},
                        Case{"http://10.0.0.1", false}, Case{"", false}}) {
    XboardConfig config = XboardConfig::placeholder();
    config.apiBaseUrl = c.base;
    EXPECT_EQ(config.apiOnLoopbackHttp(), c.loopbackHttp) << c.base;
  }
}

TEST(XboardConfig, ThisBuildRunsThePanelWithItsKeyAndMirrors) {
  const XboardConfig config = buildXboardConfig();
  EXPECT_TRUE(config.panelEnabled);
  EXPECT_EQ(config.appName, "Vornix");
  EXPECT_EQ(config.userAgent, "Vornix/0.1.0 korvel");
  EXPECT_EQ(config.flavorId, "brand_a");
  EXPECT_EQ(config.brandColor, 0xFFD92E1Au);
  EXPECT_FALSE(config.sdkLogging);
  EXPECT_TRUE(config.apiBaseUrl.starts_with("https://")) << config.apiBaseUrl;
  EXPECT_EQ(config.apiBaseUrl, config.subscriptionBaseUrl);
  EXPECT_EQ(config.bootstrapUrls.size(), 4u);
  for (const std::string& url : config.bootstrapUrls)
    EXPECT_TRUE(url.starts_with("https://") && url.ends_with("/data/vnx/config.json")) << url;
  EXPECT_TRUE(config.bootstrapKey.has_value());
  EXPECT_FALSE(config.subscriptionKey.has_value()) << "encrypted subscriptions open with the bootstrap key";
}

using testing::RecordingReporter;

TEST(XboardConfig, ThePlaceholderStandsUntilTheEarlyStartMakesTheBuildsCurrent) {
  XboardConfig::setCurrent(XboardConfig::placeholder());
  EXPECT_FALSE(XboardConfig::current().panelEnabled);
  EXPECT_EQ(XboardConfig::current().appName, "MyClient");

  auto reporter = std::make_shared<RecordingReporter>();
  setCrashReporter(reporter);
  XboardBuildSettings settings = buildSettings();
  settings.values.crashReportDsn = "";
  korvel::testing::TempDir dir;
  common::Preferences preferences(common::Preferences::openerAt(dir.filePath("preferences.json")));
  korvel::testing::runUntilComplete(startEarlyCrashReporting(buildXboardConfig(settings), &preferences));
  EXPECT_TRUE(reporter->enabled) << "reporting is on while the switch was never set";
  ASSERT_TRUE(preferences.store()->setBool(kCrashReportingEnabledKey, false));
  korvel::testing::runUntilComplete(startEarlyCrashReporting(buildXboardConfig(settings), &preferences));
  EXPECT_FALSE(reporter->enabled);
  setCrashReporter(nullptr);

  EXPECT_TRUE(XboardConfig::current().panelEnabled);
  ASSERT_TRUE(reporter->started);
  EXPECT_EQ(reporter->started->crashReportDsn, "");
  EXPECT_EQ(crashReleaseName(XboardConfig::current().flavorId), "brand_a@0.0.1+57");
  XboardConfig::setCurrent(XboardConfig::placeholder());
}

}  // namespace
}  // namespace korvel::startup
