#pragma once

// The panel's build configuration: fixed when the application is built, made current once
// at start-up and read everywhere through XboardConfig::current(); nothing changes it while
// the application runs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace korvel::common {
class Preferences;
}

namespace korvel::startup {

// A 32-byte AES key.
using PanelKey = std::array<std::uint8_t, 32>;

struct XboardConfig {
  // The panel experience: panel shell, welcome dialog in place of the disclaimer, brand
  // migrations, no self-update.
  bool panelEnabled = false;
  std::string appName;
  std::string userAgent;
  std::string apiBaseUrl;
  std::string subscriptionBaseUrl;
  bool sdkLogging = false;
  // Suffix of brand-scoped preference keys, path part of the fallback bootstrap asset,
  // prefix of the crash-report release name.
  std::string flavorId;
  std::uint32_t brandColor = 0xFFD92E1A;
  std::string supportChatWebsiteId;
  // Empty: no crash reporting service.
  std::string crashReportDsn;
  std::vector<std::string> bootstrapUrls;
  // Opens the bootstrap document and encrypted subscriptions and protects the stored panel
  // token; absent when the build's key setting is not a valid 32-byte key.
  std::optional<PanelKey> bootstrapKey;
  // For encrypted subscriptions; absent: bootstrapKey serves.
  std::optional<PanelKey> subscriptionKey;
  // The seven IP-information services of the exit address lookup, in their fixed order (each
  // position has its own answer keys); an empty one is not asked.
  std::vector<std::string> exitIpSourceUrls;

  bool operator==(const XboardConfig&) const = default;

  // The API base is plain http on this machine (the stand-in panel): only then may the panel's
  // requests and downloads go over http, to a loopback host.
  bool apiOnLoopbackHttp() const;

  // What code sees before the start-up makes the build's configuration current: panel off.
  static XboardConfig placeholder();
  // The process-wide current configuration; the placeholder until setCurrent.
  static const XboardConfig& current();
  static void setCurrent(XboardConfig config);
};

// The build settings: every field as the configuration has it, but the bootstrap mirrors as
// one text of URLs separated by commas and the key in standard base64.
struct XboardBuildSettings {
  // Its bootstrap URLs and keys are not read.
  XboardConfig values;
  std::string bootstrapMirrors;
  std::string bootstrapKeyBase64;
};

// The settings this build was configured with (CMake cache values).
XboardBuildSettings buildSettings();

// The configuration of `settings`: mirrors split at commas, trimmed, empty ones dropped; a key
// that is not valid base64 or not exactly 32 bytes is absent. Never fails.
XboardConfig buildXboardConfig(const XboardBuildSettings& settings);
XboardConfig buildXboardConfig();

// The preference that switches crash reporting; true when absent.
inline constexpr const char* kCrashReportingEnabledKey = "xb_sentry_reporting_enabled_v1";

// Makes `config` current and starts crash reporting with it, as early as possible; the switch
// is read from `preferences` (by default the process's). Never fails towards its caller.
QCoro::Task<void> startEarlyCrashReporting(XboardConfig config, common::Preferences* preferences = nullptr);

}  // namespace korvel::startup
