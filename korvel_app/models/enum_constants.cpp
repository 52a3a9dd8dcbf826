#include "korvel_app/models/enum_constants.h"

#include <algorithm>
#include <vector>

#include <array>

namespace korvel::models {

namespace {

// One entry per value, in declaration order.
template <class E, class T, std::size_t N>
const T& entryOf(const std::array<T, N>& table, E value) {
  static_assert(N == records::enumValues<E>().size(), "one entry per enumeration value");
  return table[records::enumIndex(value)];
}

struct ServiceTexts {
  std::string_view label;
  std::string_view iconName;
};

constexpr std::array<ServiceTexts, 13> kServices{{
    {"Google", "google"},
    {"GitHub", "github"},
    {"YouTube", "youtube"},
    {"ChatGPT", "openai"},
    {"Claude", "claude"},
    {"Gemini", "gemini"},
    {"Netflix", "netflix"},
    {"Disney+", "disneyplus"},
    {"Prime Video", "primevideo"},
    {"Spotify", "spotify"},
    {"TikTok", "tiktok"},
    {"Discord", "discord"},
    {"Bilibili", "bilibili"},
}};

constexpr std::array kAllPlatforms{SupportPlatform::Linux, SupportPlatform::MacOS, SupportPlatform::Windows};

// The VPN card belongs to mobile systems, which this build has none of.
constexpr std::array<std::span<const SupportPlatform>, 11> kWidgetPlatforms{{
    kAllPlatforms,  // currentOutbound
    kAllPlatforms,  // networkSpeed
    kAllPlatforms,  // outboundMode
    {},             // vpnButton
    kAllPlatforms,  // networkTakeover
    kAllPlatforms,  // serviceStatus
    kAllPlatforms,  // profiles
    kAllPlatforms,  // proxyGroups
    kAllPlatforms,  // connectionStats
    kAllPlatforms,  // intranetIp
    kAllPlatforms,  // memoryInfo
}};

constexpr std::array<std::string_view, 1> kBlockQuic{"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"};
constexpr std::array<std::string_view, 1> kBlockStun{"AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP"};
constexpr std::array<std::string_view, 1> kBlockDot{"DST-PORT,853,REJECT"};
constexpr std::array<std::string_view, 5> kBlockLoopback{
    "IP-CIDR,127.0.0.0/8,REJECT,no-resolve", "IP-CIDR,0.0.0.0/32,REJECT,no-resolve",
    "IP-CIDR6,::1/128,REJECT,no-resolve", "IP-CIDR6,::/128,REJECT,no-resolve",
    "AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT"};
constexpr std::array<std::string_view, 2> kLanDirect{"GEOSITE,private,DIRECT", "GEOIP,LAN,DIRECT,no-resolve"};
constexpr std::array<std::string_view, 2> kSystemServicesDirect{"GEOSITE,apple,DIRECT", "GEOSITE,microsoft,DIRECT"};
constexpr std::array<std::string_view, 3> kBittorrentDirect{
    "GEOSITE,category-public-tracker,DIRECT", "GEOSITE,category-pt,DIRECT",
    R"(PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\.exe)?$,DIRECT)"};

constexpr std::array<double, 3> kEditorFontPoints{14, 16, 18};

struct PresetConstants {
  std::string_view titleKey;
  std::span<const std::string_view> lines;
};

constexpr std::array<PresetConstants, 7> kPresets{{
    {"rulePresetBlockQuic", kBlockQuic},
    {"rulePresetBlockStun", kBlockStun},
    {"rulePresetBlockDot", kBlockDot},
    {"rulePresetBlockLoopback", kBlockLoopback},
    {"rulePresetLanDirect", kLanDirect},
    {"rulePresetSystemServicesDirect", kSystemServicesDirect},
    {"rulePresetBittorrentDirect", kBittorrentDirect},
}};

constexpr std::array<TutorialPackageInfo, 11> kPackages{{
    {"windows-amd64-exe", "windows", "amd64", "exe"},
    {"windows-arm64-exe", "windows", "arm64", "exe"},
    {"macos-amd64-dmg", "macos", "amd64", "dmg"},
    {"macos-arm64-dmg", "macos", "arm64", "dmg"},
    {"android-arm64-v8a-apk", "android", "arm64-v8a", "apk"},
    {"android-armeabi-v7a-apk", "android", "armeabi-v7a", "apk"},
    {"linux-amd64-appimage", "linux", "amd64", "appimage"},
    {"linux-arm64-appimage", "linux", "arm64", "appimage"},
    {"linux-amd64-deb", "linux", "amd64", "deb"},
    {"linux-arm64-deb", "linux", "arm64", "deb"},
    {"linux-amd64-rpm", "linux", "amd64", "rpm"},
}};

}  // namespace

std::string_view serviceLabel(ServiceTarget target) { return entryOf(kServices, target).label; }
std::string_view serviceIconName(ServiceTarget target) { return entryOf(kServices, target).iconName; }

ServiceProbeStatus serviceProbeStatusOf(std::string_view identifier) {
  return records::enumFromWire<ServiceProbeStatus>(identifier).value_or(ServiceProbeStatus::failed);
}

std::span<const SupportPlatform> dashboardWidgetPlatforms(DashboardWidget widget) {
  return entryOf(kWidgetPlatforms, widget);
}

bool dashboardWidgetOfferedOn(DashboardWidget widget, SupportPlatform platform) {
  const auto platforms = dashboardWidgetPlatforms(widget);
  return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

List<DashboardWidget> mergeDashboardWidgets(const List<DashboardWidget>& visible, const List<DashboardWidget>& stored,
                                            SupportPlatform platform) {
  std::vector<DashboardWidget> merged = visible.toVector();
  std::size_t at = 0;
  for (DashboardWidget widget : stored) {
    if (!dashboardWidgetOfferedOn(widget, platform)) {
      // Shown nowhere here: it stays where the walk has got to. A visible list that names it
      // anyway (it should not) keeps it once.
      if (std::find(merged.begin(), merged.end(), widget) != merged.end()) continue;
      merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), widget);
      ++at;
      continue;
    }
    const auto found = std::find(merged.begin(), merged.end(), widget);
    if (found != merged.end()) at = std::size_t(found - merged.begin()) + 1;
  }
  return List<DashboardWidget>(std::move(merged));
}

double editorFontPointSize(EditorFontSize size) { return entryOf(kEditorFontPoints, size); }

std::string_view rulePresetTitleKey(RulePreset preset) { return entryOf(kPresets, preset).titleKey; }
std::span<const std::string_view> rulePresetRuleLines(RulePreset preset) { return entryOf(kPresets, preset).lines; }

const TutorialPackageInfo& tutorialPackageInfo(TutorialPackage package) { return entryOf(kPackages, package); }

}  // namespace korvel::models
