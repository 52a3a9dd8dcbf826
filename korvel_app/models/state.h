#pragma once

// States that the provider graph derives for views and background tasks.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/resources.h"
#include "platform/records/record.h"

class QWidget;

namespace korvel::models {

// Test URL -> proxy name -> delay in milliseconds (absent while nothing is recorded).
using DelayMap = Map<std::string, Map<std::string, std::optional<std::int64_t>>>;
// Group name -> the member the user chose.
using SelectedMap = Map<std::string, std::string>;

// Wraps a selected part of a larger state (typically a collection) so that a selection
// compares it deeply and rebuilds only when the content changes.
template <class T>
struct SelectValue {
  using RecordTypeArgs = records::TypeList<T>;
  T value{};
  KORVEL_TEMPLATE_RECORD(SelectValue, value)
};

// Where a selection finally leads through nested groups: the proxy reached and the test
// URL of the last group passed on the way.
struct SelectedProxyState {
  std::string proxyName;
  bool group = false;
  std::optional<std::string> testUrl;
  KORVEL_RECORD(SelectedProxyState, proxyName, group, testUrl)
};

// The latency a proxy row shows: 0 while nothing is recorded.
struct DelayState {
  std::int64_t delay = 0;
  bool group = false;
  KORVEL_RECORD(DelayState, delay, group)
};

// Input of the background task that builds and orders the proxy groups.
struct ComputeGroupsState {
  ProxiesData proxiesData;
  ProxiesSortType sortType = ProxiesSortType::none;
  DelayMap delayMap;
  SelectedMap selectedMap;
  std::string defaultTestUrl;
  KORVEL_RECORD(ComputeGroupsState, proxiesData, sortType, delayMap, selectedMap, defaultTestUrl)
};

// ---- profiles, set-up and migration ----

// All profiles in stored order, and the current one.
struct ProfilesState {
  List<Profile> profiles;
  std::optional<std::int64_t> currentProfileId;
  KORVEL_RECORD(ProfilesState, profiles, currentProfileId)
};

// A traffic-inspection module as a configuration build takes it. Inspection is switched off
// in this build, so no source carries anything yet.
struct MitmModuleSource {
  KORVEL_RECORD(MitmModuleSource)
};

// Everything that goes into one profile's core configuration besides the user's settings.
struct SetupState {
  std::optional<std::int64_t> profileId;              // absent when asked without a profile
  std::optional<std::int64_t> profileLastUpdateDate;  // milliseconds since the epoch
  ProfileType profileType = ProfileType::file;
  ExtendType extendType = ExtendType::standard;
  List<Rule> rules;             // custom profiles
  List<ProxyGroup> proxyGroups;  // custom profiles
  List<Rule> addedRules;        // subscription and file profiles of the standard extension type
  std::optional<Script> script;
  ProfileOverrides overrides;
  List<ClashProvider> clashProviders;        // custom profiles
  Map<std::string, std::int64_t> profileProviders;
  List<CustomProxy> appProxies;              // custom profiles
  Map<std::int64_t, std::string> proxyDialers;  // custom proxy id -> dialer target
  std::optional<std::string> matchTarget;
  Constant<List<MitmModuleSource>> mitmModules;  // nothing fills it in this build
  KORVEL_RECORD(SetupState, profileId, profileLastUpdateDate, profileType, extendType, rules, proxyGroups, addedRules,
                script, overrides, clashProviders, profileProviders, appProxies, proxyDialers, matchTarget, mitmModules)
};

// The complete input of the background build of a core configuration. `authentication`
// holds "user:password" entries.
struct MakeRealProfileState {
  std::string profilesPath;
  std::int64_t profileId = 0;
  Map<std::string, AnyValue> rawConfig;
  PatchClashConfig realPatchConfig;
  ProfileOverrides overrides;
  bool bypassPrivateRoute = false;
  bool keepEmptyDnsOverrides = false;
  bool appendSystemDns = false;
  List<ProxyGroup> proxyGroups;
  List<Rule> rules;
  List<Rule> addedRules;
  std::string defaultUA;
  List<Secret<std::string>> authentication;
  Map<std::string, AnyValue> injectedProxyProviders;
  Map<std::string, AnyValue> injectedRuleProviders;
  std::optional<std::string> matchTarget;
  bool safeMode = false;
  List<MitmModuleSource> mitmModules;
  KORVEL_RECORD(MakeRealProfileState, profilesPath, profileId, rawConfig, realPatchConfig, overrides,
                bypassPrivateRoute, keepEmptyDnsOverrides, appendSystemDns, proxyGroups, rules, addedRules, defaultUA,
                authentication, injectedProxyProviders, injectedRuleProviders, matchTarget, safeMode, mitmModules)
};

// A rule that a profile switched off.
struct DisabledRule {
  std::int64_t profileId = 0;
  std::int64_t ruleId = 0;
  KORVEL_RECORD(DisabledRule, profileId, ruleId)
};

// What a migration of stored settings, or a restore, carries into the database.
struct MigrationData {
  std::optional<Map<std::string, AnyValue>> configMap;
  List<Rule> rules;
  List<Script> scripts;
  List<Profile> profiles;
  List<DisabledRule> disabledRules;
  List<ProxyGroup> proxyGroups;
  List<ClashProvider> clashProviders;
  List<CustomProxy> customProxies;
  List<ProxyDialer> proxyDialers;
  List<MitmModule> mitmModules;
  // False when the source carried no records at all (an archive without its database copy):
  // empty lists then mean nothing to write, not tables to empty.
  bool holdsRecords = true;
  KORVEL_RECORD(MigrationData, configMap, rules, scripts, profiles, disabledRules, proxyGroups, clashProviders,
                customProxies, proxyDialers, mitmModules, holdsRecords)
};

// ---- application update ----

// An application update on its way down: the bytes received and the total (0 while unknown).
struct UpdateDownloading {
  std::string version;
  std::int64_t received = 0;
  std::int64_t total = 0;
  KORVEL_RECORD(UpdateDownloading, version, received, total)
};

// A downloaded application update, ready to install.
struct UpdateReady {
  std::string version;
  KORVEL_RECORD(UpdateReady, version)
};

using UpdateDownload = std::variant<UpdateDownloading, UpdateReady>;

// ---- navigation ----

// Builds a page's view inside `parent`, which owns it.
using PageBuilder = Callback<QWidget*(QWidget* parent)>;

// One entry of the main navigation; built in code, never stored.
struct NavigationItem {
  std::string glyph;  // the name of the kit glyph the entry shows
  PageLabel label = PageLabel::dashboard;
  PageBuilder builder;
  Constant<std::optional<std::string>> path;  // no entry has a route path
  List<NavigationItemMode> modes;             // where it is listed; empty: nowhere
  KORVEL_RECORD(NavigationItem, glyph, label, builder, path, modes)
};

struct NavigationItemsState {
  List<NavigationItem> value;
  KORVEL_RECORD(NavigationItemsState, value)
};

// The entries the tools page lists.
struct MoreToolsSelectorState {
  List<NavigationItem> navigationItems;
  KORVEL_RECORD(MoreToolsSelectorState, navigationItems)
};

struct NavigationState {
  PageLabel pageLabel = PageLabel::dashboard;
  List<NavigationItem> navigationItems;  // the entries for the current width
  ViewMode viewMode = ViewMode::mobile;
  std::optional<std::string> locale;
  std::int64_t currentIndex = 0;  // of the entry whose label is pageLabel; 0 when none
  KORVEL_RECORD(NavigationState, pageLabel, navigationItems, viewMode, locale, currentIndex)
};

// ---- proxies and groups ----

struct GroupsState {
  List<Group> value;
  KORVEL_RECORD(GroupsState, value)
};

struct ProxiesListState {
  List<Group> groups;
  Set<std::string> currentUnfoldSet;  // names of the unfolded groups
  ProxyCardType proxyCardType = ProxyCardType::standard;
  KORVEL_RECORD(ProxiesListState, groups, currentUnfoldSet, proxyCardType)
};

struct ProxiesTabState {
  List<Group> groups;
  std::optional<std::string> currentGroupName;
  ProxyCardType proxyCardType = ProxyCardType::standard;
  KORVEL_RECORD(ProxiesTabState, groups, currentGroupName, proxyCardType)
};

struct ProxiesTabControllerState {
  List<std::string> groupNames;
  std::optional<std::string> currentGroupName;
  KORVEL_RECORD(ProxiesTabControllerState, groupNames, currentGroupName)
};

// ---- tray, dashboard and settings ----

// The input of the tray menu. `suspended` is false whenever `isStart` is.
struct TrayState {
  Mode mode = Mode::rule;
  std::int64_t port = 0;
  bool autoLaunch = false;
  bool systemProxy = false;
  bool tunEnable = false;
  bool isStart = false;
  bool suspended = false;
  List<Group> groups;
  SelectedMap selectedMap;
  bool showTrayTitle = false;
  bool monochromeTrayIcon = false;
  bool safeMode = false;
  Map<HotAction, HotKeyAction> hotKeys;
  KORVEL_RECORD(TrayState, mode, port, autoLaunch, systemProxy, tunEnable, isStart, suspended, groups, selectedMap,
                showTrayTitle, monochromeTrayIcon, safeMode, hotKeys)
};

struct TrayTitleState {
  Traffic traffic;  // the newest sample; zero while there is none
  bool showTrayTitle = false;
  KORVEL_RECORD(TrayTitleState, traffic, showTrayTitle)
};

// The input of the system-proxy manager. `bassDomain` holds the bypass domains.
struct ProxyState {
  bool isStart = false;  // running and not suspended
  bool systemProxy = false;
  List<std::string> bassDomain;
  std::int64_t port = 0;
  KORVEL_RECORD(ProxyState, isStart, systemProxy, bassDomain, port)
};

struct SystemProxySelectorState {
  bool systemProxy = false;
  List<std::string> bypassDomain;
  KORVEL_RECORD(SystemProxySelectorState, systemProxy, bypassDomain)
};

struct DashboardState {
  List<DashboardWidget> dashboardWidgets;
  KORVEL_RECORD(DashboardState, dashboardWidgets)
};

// The theme page's colour picker. `isDefault`: the built-in colours, in their order, with
// the vivid style.
struct ThemeColorsSelectorState {
  std::optional<std::int64_t> primaryColor;  // ARGB
  List<std::int64_t> primaryColors;
  ColorStyle colorStyle = ColorStyle::vivid;
  bool isDefault = false;
  KORVEL_RECORD(ThemeColorsSelectorState, primaryColor, primaryColors, colorStyle, isDefault)
};

}  // namespace korvel::models
