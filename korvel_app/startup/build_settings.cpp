#include "korvel_app/startup/xboard_config.h"

#include "korvel_app/startup/build_values.h"

namespace korvel::startup {

XboardBuildSettings buildSettings() {
  XboardBuildSettings settings;
  XboardConfig& values = settings.values;
  values.panelEnabled = KORVEL_PANEL_ENABLED;
  values.appName = KORVEL_APP_NAME;
  values.userAgent = KORVEL_PANEL_USER_AGENT;
  values.apiBaseUrl = KORVEL_PANEL_BASE_URL;
  values.subscriptionBaseUrl = KORVEL_PANEL_BASE_URL;
  values.sdkLogging = KORVEL_PANEL_SDK_LOGGING;
  values.flavorId = KORVEL_FLAVOR_ID;
  values.brandColor = KORVEL_BRAND_COLOR;
  values.supportChatWebsiteId = KORVEL_SUPPORT_CHAT_ID;
  values.crashReportDsn = KORVEL_CRASH_REPORT_DSN;
  values.exitIpSourceUrls = {KORVEL_EXIT_IP_SOURCE_1, KORVEL_EXIT_IP_SOURCE_2, KORVEL_EXIT_IP_SOURCE_3,
                             KORVEL_EXIT_IP_SOURCE_4, KORVEL_EXIT_IP_SOURCE_5, KORVEL_EXIT_IP_SOURCE_6,
                             KORVEL_EXIT_IP_SOURCE_7};
  settings.bootstrapMirrors = KORVEL_BOOTSTRAP_MIRRORS;
  settings.bootstrapKeyBase64 = KORVEL_BOOTSTRAP_KEY;
  return settings;
}

}  // namespace korvel::startup
