#pragma once

// The user's configuration: one record per settings area, assembled into `Config`, which is
// stored as one JSON document under the preferences key "config".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::models {

// A named regular expression the settings keep in a list.
struct Filter {
  std::string label;
  std::string regex;
  KORVEL_JSON_RECORD(Filter, label, regex)
  KORVEL_REQUIRED(label, regex)
};

List<DashboardWidget> platformDefaultDashboardWidgets();
List<std::string> defaultUserAgents();
List<Filter> defaultFilters();
List<std::string> defaultBypassDomain();
List<std::int64_t> defaultPrimaryColors();
inline constexpr std::int64_t kDefaultPrimaryColor = 0xFF007AFF;

// General behaviour, dashboard, tray, editor and list settings. Reading also accepts the
// keys of older versions ("isAnimateToPage", "showLabel", "customUserAgent") and the old
// names of dashboard items.
struct AppSettingProps {
  std::optional<std::string> locale;
  List<DashboardWidget> dashboardWidgets = platformDefaultDashboardWidgets();
  bool onlyStatisticsProxy = false;
  bool showNotificationStopAction = true;
  bool autoLaunch = false;
  bool silentLaunch = false;
  bool autoRun = false;
  bool openLogs = false;
  bool closeConnections = true;
  RequestFeed requestFeed = RequestFeed::live;
  std::int64_t delayTestTimeout = 8000;
  TabAnimation tabAnimation = TabAnimation::fade;
  bool floatingNavigationBar = true;
  bool autoCheckUpdate = true;
  bool sidebarExpanded = true;
  std::int64_t acceptedDisclaimerVersion = 0;
  bool minimizeOnExit = true;
  bool hidden = false;
  bool developerMode = false;
  RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
  bool showTrayTitle = true;
  bool monochromeTrayIcon = true;
  bool checkCertificate = true;
  List<std::string> userAgents = defaultUserAgents();
  List<Filter> filters = defaultFilters();
  bool hideIp = false;
  bool editorLineWrap = false;
  EditorFontSize editorFontSize = EditorFontSize::standard;
  List<std::string> serviceOrder;
  List<std::string> disabledServices;
  Map<std::string, Map<std::string, double>> tableColumnWidths;
  Map<std::string, std::string> recordGroupings;
  // The stored card names as read, with those no version of this build knows in their places
  // (a newer version wrote them). They are not shown, and writing puts them back after the
  // known card they followed; never a key of its own.
  List<std::string> storedDashboardWidgetNames;
  KORVEL_JSON_RECORD(AppSettingProps, locale, dashboardWidgets, onlyStatisticsProxy, showNotificationStopAction,
                     autoLaunch, silentLaunch, autoRun, openLogs, closeConnections, requestFeed, delayTestTimeout,
                     tabAnimation, floatingNavigationBar, autoCheckUpdate, sidebarExpanded,
                     acceptedDisclaimerVersion, minimizeOnExit, hidden, developerMode, restoreStrategy, showTrayTitle,
                     monochromeTrayIcon, checkCertificate, userAgents, filters, hideIp, editorLineWrap,
                     editorFontSize, serviceOrder, disabledServices, tableColumnWidths, recordGroupings,
                     storedDashboardWidgetNames)
};

// The WebDAV backup target. The password is a credential of a remote account: it lives in
// secure storage (dav_password.h) and the stored document carries an empty "password",
// whatever this record holds. A password read from an older document is held here only
// until it has been moved there.
struct DAVProps {
  std::string uri;
  std::string user;
  Secret<std::string> password;
  std::string fileName = "backup.zip";
  KORVEL_JSON_RECORD(DAVProps, uri, user, password, fileName)
  KORVEL_REQUIRED(uri, user)
};

// Credentials that the local proxy requires.
struct AuthenticationProps {
  bool enable = false;
  std::string username;
  Secret<std::string> password;
  KORVEL_JSON_RECORD(AuthenticationProps, enable, username, password)

  // "username:password" while enabled with a user name; otherwise nothing.
  List<std::string> credentials() const;
};

struct NetworkProps {
  bool systemProxy = true;
  List<std::string> bypassDomain = defaultBypassDomain();
  bool bypassPrivateRoute = true;
  bool autoSetSystemDns = true;
  bool appendSystemDns = false;
  AuthenticationProps authentication;
  KORVEL_JSON_RECORD(NetworkProps, systemProxy, bypassDomain, bypassPrivateRoute, autoSetSystemDns, appendSystemDns,
                     authentication)
};

// Per-application access control.
struct AccessControlProps {
  bool enable = false;
  AccessControlMode mode = AccessControlMode::rejectSelected;
  List<std::string> acceptList;
  List<std::string> rejectList;
  AccessSortType sort = AccessSortType::none;
  bool isFilterSystemApp = true;
  bool isFilterNonInternetApp = true;
  KORVEL_JSON_RECORD(AccessControlProps, enable, mode, acceptList, rejectList, sort, isFilterSystemApp,
                     isFilterNonInternetApp)
};

struct VpnProps {
  bool enable = true;
  bool systemProxy = true;
  bool ipv6 = false;
  bool allowBypass = true;
  bool dnsHijacking = false;
  AccessControlProps accessControlProps;
  KORVEL_JSON_RECORD(VpnProps, enable, systemProxy, ipv6, allowBypass, dnsHijacking, accessControlProps)
};

struct TextScale {
  bool enable = false;
  Real scale = 1.0;
  KORVEL_JSON_RECORD(TextScale, enable, scale)
};

// Appearance. Reading also accepts the old "schemeVariant" and the old boolean
// "liquidGlass".
struct ThemeProps {
  std::optional<std::int64_t> primaryColor;  // ARGB
  List<std::int64_t> primaryColors = defaultPrimaryColors();
  ThemeMode themeMode = ThemeMode::system;
  ColorStyle colorStyle = ColorStyle::vivid;
  bool pureBlack = false;
  bool sidebarBlur = false;
  LiquidGlassMode liquidGlass = LiquidGlassMode::none;
  TextScale textScale;
  std::optional<std::string> fontFamily;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"fontFamily", "systemFontFamily"}};
  KORVEL_JSON_RECORD(ThemeProps, primaryColor, primaryColors, themeMode, colorStyle, pureBlack, sidebarBlur,
                     liquidGlass, textScale, fontFamily)
};

// The theme of a configuration that has none stored: the default with its primary colour.
ThemeProps defaultThemeProps();

// How the proxies page looks. Reading accepts old names of the icon style and card type
// and never fails on those two.
struct ProxiesStyleProps {
  ProxiesType type = ProxiesType::list;
  ProxiesSortType sortType = ProxiesSortType::none;
  ProxiesLayout layout = ProxiesLayout::standard;
  ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
  ProxyCardType cardType = ProxyCardType::standard;
  bool hideTimeoutProxies = false;
  KORVEL_JSON_RECORD(ProxiesStyleProps, type, sortType, layout, iconStyle, cardType, hideTimeoutProxies)
};

// The main window's saved geometry; a width or height of 0 or less means none was saved.
struct WindowProps {
  Real width = 0.0;
  Real height = 0.0;
  std::optional<Real> top;
  std::optional<Real> left;
  std::optional<Real> scale;
  KORVEL_JSON_RECORD(WindowProps, width, height, top, left, scale)
};

// One global hot-key binding. `key` is the USB HID usage of the physical key (page 0x07 in
// the upper 16 bits, the usage id in the lower 16).
struct HotKeyAction {
  HotAction action = HotAction::start;
  std::optional<std::int64_t> key;
  Set<KeyboardModifier> modifiers;
  KORVEL_JSON_RECORD(HotKeyAction, action, key, modifiers)
  KORVEL_REQUIRED(action)
};

// The five bindings of a new installation (view, start, mode, proxy, delay test on
// control+alt with V, S, M, P, D).
List<HotKeyAction> defaultHotKeyActions();

// The binding of `action`: the first stored one, or one with no key and no modifiers.
HotKeyAction hotKeyActionFor(const List<HotKeyAction>& bindings, HotAction action);

// The user's whole persisted configuration.
struct Config {
  std::optional<std::int64_t> currentProfileId;
  List<HotKeyAction> hotKeyActions;
  AppSettingProps appSettingProps;
  std::optional<DAVProps> davProps;
  NetworkProps networkProps;
  VpnProps vpnProps;
  ThemeProps themeProps = defaultThemeProps();
  ProxiesStyleProps proxiesStyleProps;
  WindowProps windowProps;
  PatchClashConfig patchClashConfig;
  List<std::string> excludeSSIDs;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"windowProps", "windowGeometry"}};
  KORVEL_RECORD(Config, currentProfileId, hotKeyActions, appSettingProps, davProps, networkProps, vpnProps, themeProps,
                proxiesStyleProps, windowProps, patchClashConfig, excludeSSIDs)

  Json toJson() const;
  // Reads a stored document of any older shape: rewrites the legacy route mode and test URL,
  // decodes every field (app settings and theme leniently), then applies a legacy
  // "overrideDns" switch. Throws on the first value it cannot read.
  static Config strictFromJson(const Json& json);
  static Config fromJson(const Json& json) { return strictFromJson(json); }
};

// The configuration of a new installation: the defaults with the five default bindings.
Config defaultConfig();

// With nothing stored, the default configuration; otherwise the stored document read
// leniently under the label "config" (damaged values dropped, one warning).
Config decodeStoredConfig(const std::optional<Json>& document);

// Applies the legacy top-level "overrideDns" switch of `document` to the decoded patch.
Config migrateLegacyOverrideDns(const Config& config, const Json& document);

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(AppSettingProps)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(DAVProps)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ThemeProps)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ProxiesStyleProps)
