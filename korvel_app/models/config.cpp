#include "korvel_app/models/config.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "korvel_app/models/dav_password.h"
#include "korvel_app/models/lenient.h"
#include "platform/base/strings.h"
#include "platform/records/json.h"

namespace korvel::models {

// ---- defaults ----

List<DashboardWidget> platformDefaultDashboardWidgets() {
  using enum DashboardWidget;
  static const List<DashboardWidget> value = {currentOutbound, networkSpeed, outboundMode, vpnButton, networkTakeover,
                                              intranetIp,      serviceStatus, profiles,    proxyGroups, connectionStats};
  return value;
}

List<std::string> defaultUserAgents() {
  static const List<std::string> value = {"clash-verge/v2.4.2", "ClashforWindows/0.19.23"};
  return value;
}

List<Filter> defaultFilters() {
  static const List<Filter> value = {
      {"Hong Kong", R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)"},
      {"Taiwan", R"((?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan)"},
      {"Japan", R"((?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka)"},
      {"Singapore", R"((?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore)"},
      {"United States",
       R"((?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\s*states)"},
      {"South Korea", R"((?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul)"},
      {"United Kingdom", R"((?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\s*kingdom|britain|london)"},
      {"Remaining Traffic", R"((?i)剩余|剩餘|已用|流量\s*[:：]|traffic|remaining)"},
      {"Expiry Date", R"((?i)到期|过期|過期|有效期|expir)"},
      {"Traffic Reset", R"((?i)重置|reset)"},
      {"Website & Notices",
       R"((?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z]))"},
  };
  return value;
}

List<std::string> defaultBypassDomain() {
  static const List<std::string> value = {
      "*bilibili.com", "*hdslb.com", "*taobao.com", "iat-api.xfyun.cn", "*alicdn.com",
      "localhost",     "*.local",    "127.*",       "10.*",             "172.16.*",
      "172.17.*",      "172.18.*",   "172.19.*",    "172.2*",           "172.30.*",
      "172.31.*",      "192.168.*"};
  return value;
}

List<std::int64_t> defaultPrimaryColors() {
  static const List<std::int64_t> value = {0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                           0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
  return value;
}

ThemeProps defaultThemeProps() { return ThemeProps{.primaryColor = kDefaultPrimaryColor}; }

List<HotKeyAction> defaultHotKeyActions() {
  static const List<HotKeyAction> value = [] {
    const Set<KeyboardModifier> modifiers = {KeyboardModifier::control, KeyboardModifier::alt};
    auto binding = [&](HotAction action, std::int64_t key) {
      return HotKeyAction{.action = action, .key = key, .modifiers = modifiers};
    };
    return List<HotKeyAction>{binding(HotAction::view, 0x00070019), binding(HotAction::start, 0x00070016),
                              binding(HotAction::mode, 0x00070010), binding(HotAction::proxy, 0x00070013),
                              binding(HotAction::delayTest, 0x00070007)};
  }();
  return value;
}

HotKeyAction hotKeyActionFor(const List<HotKeyAction>& bindings, HotAction action) {
  for (const auto& b : bindings)
    if (b.action == action) return b;
  return HotKeyAction{.action = action};
}

List<std::string> AuthenticationProps::credentials() const {
  if (!enable || username.empty()) return {};
  return {username + ":" + password.reveal()};
}

Config defaultConfig() {
  Config config;
  config.hotKeyActions = defaultHotKeyActions();
  return config;
}

namespace {

const Json* present(const Json& doc, std::string_view key) {
  auto it = doc.find(key);
  return it == doc.end() || it->is_null() ? nullptr : &*it;
}

// One field read by the generic rules; a failure names the key.
template <class T>
T field(const Json& doc, std::string_view key, T whenAbsent) {
  const Json* value = present(doc, key);
  if (!value) return whenAbsent;
  try {
    return records::decodeValue<T>(*value);
  } catch (const records::DecodeError& e) {
    throw e.within(key);
  }
}

// A group that repairs itself: it must at least be an object.
template <class R>
R leniently(const Json& doc, std::string_view key, std::string_view label, R whenAbsent) {
  const Json* value = present(doc, key);
  if (!value) return whenAbsent;
  if (!value->is_object()) records::throwWrongType(*value, "Map", key);
  return decodeDiscardingDamaged([](const Json& j) { return R::fromJson(j); }, *value, label);
}

// ---- dashboard items of older versions ----

std::optional<DashboardWidget> resolveDashboardItem(std::string_view text) {
  static constexpr std::pair<std::string_view, DashboardWidget> kOldNames[] = {
      {"networkDetection", DashboardWidget::intranetIp},   {"outboundModeV2", DashboardWidget::outboundMode},
      {"systemProxyButton", DashboardWidget::networkTakeover}, {"tunButton", DashboardWidget::networkTakeover},
      {"connections", DashboardWidget::connectionStats},   {"requests", DashboardWidget::connectionStats},
      {"dnsQueries", DashboardWidget::connectionStats},    {"trafficUsage", DashboardWidget::networkSpeed},
  };
  for (const auto& [old, widget] : kOldNames)
    if (old == text) return widget;
  return records::enumFromWire<DashboardWidget>(text);
}

// Cards that older versions had and this one dropped.
bool isRemovedDashboardItem(std::string_view text) {
  static constexpr std::string_view kRemoved[] = {"runTime", "overrideDnsButton", "overrideNtpButton"};
  return std::find(std::begin(kRemoved), std::end(kRemoved), text) != std::end(kRemoved);
}

List<DashboardWidget> withoutRepeats(const std::vector<DashboardWidget>& items) {
  std::vector<DashboardWidget> out;
  for (auto w : items)
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  return out;
}

List<DashboardWidget> migrateDashboardWidgets(const Json& stored) {
  if (!stored.is_array()) records::throwWrongType(stored, "List", "dashboardWidgets");
  std::vector<std::string> texts;
  texts.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!stored[i].is_string())
      records::throwWrongType(stored[i], "String", "dashboardWidgets.[" + std::to_string(i) + "]");
    texts.push_back(stored[i].get<std::string>());
  }
  std::vector<DashboardWidget> resolved;
  for (const auto& t : texts)
    if (auto w = resolveDashboardItem(t)) resolved.push_back(*w);

  if (std::find(texts.begin(), texts.end(), "currentOutbound") != texts.end()) return withoutRepeats(resolved);

  // A layout from before the current-outbound item existed.
  std::set<std::string> layout;
  for (const auto& t : texts) layout.insert(t == "outboundModeV2" ? "outboundMode" : t);
  static const std::set<std::string> kOldDefault = {"networkSpeed", "systemProxyButton", "tunButton",   "outboundMode",
                                                    "networkDetection", "trafficUsage", "intranetIp"};
  if (layout == kOldDefault) return platformDefaultDashboardWidgets();
  if (resolved.empty()) {
    const bool hadRemoved = std::any_of(texts.begin(), texts.end(), isRemovedDashboardItem);
    if (!hadRemoved) return platformDefaultDashboardWidgets();
  }
  resolved.insert(resolved.begin(), DashboardWidget::currentOutbound);
  return withoutRepeats(resolved);
}

// The names of a current stored list (one that holds currentOutbound) that holds names this
// build does not know, each kept once in its place; nothing otherwise.
List<std::string> storedDashboardWidgetNamesOf(const Json& stored) {
  std::vector<std::string> names;
  bool current = false;
  bool unknown = false;
  for (const Json& item : stored) {
    const std::string& text = item.get_ref<const std::string&>();
    current = current || text == "currentOutbound";
    const std::optional<DashboardWidget> known = resolveDashboardItem(text);
    // A card an older version had is dropped, not kept.
    if (!known && isRemovedDashboardItem(text)) continue;
    unknown = unknown || !known;
    const std::string name = known ? std::string(records::enumName(*known)) : text;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // A list of known names alone is all in the widgets.
  if (!current || !unknown) return {};
  return List<std::string>(std::move(names));
}

// The names to write: the known cards in their order, and each unknown stored name after the
// known card it followed (at the start when none did).
std::vector<std::string> withUnknownDashboardWidgets(const List<DashboardWidget>& widgets,
                                                     const List<std::string>& stored) {
  std::vector<std::string> names;
  for (DashboardWidget widget : widgets) names.emplace_back(records::enumName(widget));
  std::size_t at = 0;
  for (const std::string& name : stored) {
    const bool known = records::enumFromName<DashboardWidget>(name).has_value();
    const auto found = std::find(names.begin(), names.end(), name);
    if (!known) {
      if (found != names.end()) continue;
      names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), name);
      ++at;
    } else if (found != names.end()) {
      at = std::size_t(found - names.begin()) + 1;
    }
  }
  return names;
}

// ---- legacy rewrites of the whole document ----

// An old "routeMode" of the network settings becomes "bypassPrivateRoute"; bypassing the
// private ranges also empties the patch's TUN route addresses.
void migrateRouteMode(Json& doc) {
  auto network = doc.find("networkProps");
  if (network == doc.end() || !network->is_object()) return;
  auto routeMode = network->find("routeMode");
  if (routeMode == network->end() || network->contains("bypassPrivateRoute")) return;
  const bool bypass = *routeMode == Json("bypassPrivate");
  (*network)["bypassPrivateRoute"] = bypass;
  if (!bypass) return;
  auto patch = doc.find("patchClashConfig");
  if (patch == doc.end() || !patch->is_object()) return;
  auto tun = patch->find("tun");
  if (tun == patch->end() || !tun->is_object()) return;
  (*tun)["route-address"] = Json::array();
}

// An old "testUrl" of the app settings moves to the patch unless the patch has its own.
void migrateTestUrl(Json& doc) {
  auto app = doc.find("appSettingProps");
  if (app == doc.end() || !app->is_object()) return;
  auto testUrl = app->find("testUrl");
  if (testUrl == app->end() || !testUrl->is_string() || testUrl->get_ref<const std::string&>().empty()) return;
  auto patch = doc.find("patchClashConfig");
  if (patch == doc.end()) {
    doc["patchClashConfig"] = Json{{"test-url", *testUrl}};
    return;
  }
  if (!patch->is_object() || patch->contains("test-url")) return;
  (*patch)["test-url"] = *testUrl;
}

bool needsLegacyRewrite(const Json& doc) {
  if (auto network = doc.find("networkProps"); network != doc.end() && network->is_object()) {
    if (network->contains("routeMode") && !network->contains("bypassPrivateRoute")) return true;
  }
  if (auto app = doc.find("appSettingProps"); app != doc.end() && app->is_object()) {
    if (app->contains("testUrl")) return true;
  }
  return false;
}

}  // namespace

// ---- records with their own reading ----

KORVEL_RECORD_JSON_IMPL(Filter)
KORVEL_RECORD_JSON_IMPL(AuthenticationProps)
KORVEL_RECORD_JSON_IMPL(NetworkProps)
KORVEL_RECORD_JSON_IMPL(AccessControlProps)
KORVEL_RECORD_JSON_IMPL(VpnProps)
KORVEL_RECORD_JSON_IMPL(TextScale)
KORVEL_RECORD_JSON_IMPL(WindowProps)
KORVEL_RECORD_JSON_IMPL(HotKeyAction)
KORVEL_RECORD_IMPL(AppSettingProps)
KORVEL_RECORD_IMPL(DAVProps)
KORVEL_RECORD_IMPL(ThemeProps)
KORVEL_RECORD_IMPL(ProxiesStyleProps)
KORVEL_RECORD_IMPL(Config)

Json AppSettingProps::toJson() const {
  Json json = records::recordToJson(*this);
  json.erase("storedDashboardWidgetNames");
  json["dashboardWidgets"] = withUnknownDashboardWidgets(dashboardWidgets, storedDashboardWidgetNames);
  return json;
}

AppSettingProps AppSettingProps::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  Json doc = json;

  if (!doc.contains("tabAnimation")) {
    auto old = doc.find("isAnimateToPage");
    if (old != doc.end() && old->is_boolean()) doc["tabAnimation"] = old->get<bool>() ? "slide" : "fade";
  }
  if (!doc.contains("sidebarExpanded")) {
    if (auto old = doc.find("showLabel"); old != doc.end()) doc["sidebarExpanded"] = *old;
  }
  if (!doc.contains("userAgents")) {
    auto old = doc.find("customUserAgent");
    if (old != doc.end() && old->is_string()) {
      const std::string agent(trimmed(old->get_ref<const std::string&>()));
      const auto defaults = defaultUserAgents();
      if (!agent.empty() && std::find(defaults.begin(), defaults.end(), agent) == defaults.end()) {
        std::vector<std::string> agents = defaults.toVector();
        agents.push_back(agent);
        doc["userAgents"] = agents;
      }
    }
  }
  std::optional<List<DashboardWidget>> widgets;
  List<std::string> storedNames;
  doc.erase("storedDashboardWidgetNames");
  if (auto stored = doc.find("dashboardWidgets"); stored != doc.end()) {
    if (!stored->is_null()) {
      widgets = migrateDashboardWidgets(*stored);
      storedNames = storedDashboardWidgetNamesOf(*stored);
    }
    doc.erase(stored);
  }

  AppSettingProps props = records::recordFromJson<AppSettingProps>(doc);
  if (widgets) props.dashboardWidgets = std::move(*widgets);
  props.storedDashboardWidgetNames = std::move(storedNames);
  return props;
}

Json ThemeProps::toJson() const { return records::recordToJson(*this); }

ThemeProps ThemeProps::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  const bool oldScheme = !json.contains("colorStyle") && json.contains("schemeVariant");
  auto glass = json.find("liquidGlass");
  const bool oldGlass = glass != json.end() && glass->is_boolean();
  if (!oldScheme && !oldGlass) return records::recordFromJson<ThemeProps>(json);

  Json doc = json;
  if (oldScheme) {
    const Json& variant = doc["schemeVariant"];
    if (variant == Json("monochrome")) doc["colorStyle"] = "monochrome";
    else if (variant == Json("tonalSpot") || variant == Json("neutral")) doc["colorStyle"] = "soft";
  }
  if (oldGlass) doc["liquidGlass"] = glass->get<bool>() ? "standard" : "none";
  return records::recordFromJson<ThemeProps>(doc);
}

Json ProxiesStyleProps::toJson() const { return records::recordToJson(*this); }

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  // Both accept any value: old names map to the current ones, anything else is the default.
  auto oneOf = [](const Json* value, std::initializer_list<std::string_view> names) {
    if (!value || !value->is_string()) return false;
    const auto& text = value->get_ref<const std::string&>();
    return std::find(names.begin(), names.end(), text) != names.end();
  };
  const Json* icon = present(json, "iconStyle");
  const Json* card = present(json, "cardType");
  const ProxiesIconStyle iconStyle = oneOf(icon, {"plain", "icon"})     ? ProxiesIconStyle::plain
                                     : oneOf(icon, {"hidden", "none"}) ? ProxiesIconStyle::hidden
                                                                       : ProxiesIconStyle::filled;
  const ProxyCardType cardType = oneOf(card, {"loose", "expand"})    ? ProxyCardType::loose
                                 : oneOf(card, {"compact", "min"}) ? ProxyCardType::compact
                                                                   : ProxyCardType::standard;
  ProxiesStyleProps props;
  if (icon || card) {
    Json doc = json;
    doc.erase("iconStyle");
    doc.erase("cardType");
    props = records::recordFromJson<ProxiesStyleProps>(doc);
  } else {
    props = records::recordFromJson<ProxiesStyleProps>(json);
  }
  props.iconStyle = iconStyle;
  props.cardType = cardType;
  return props;
}

Json DAVProps::toJson() const {
  // The password belongs in secure storage alone: no form of it is ever written here.
  return Json{{"uri", uri}, {"user", user}, {"password", std::string()}, {"fileName", fileName}};
}

// A password in the document was written by an older version; it is read so that it can be
// moved to secure storage.
DAVProps DAVProps::fromJson(const Json& json) {
  DAVProps props = records::recordFromJson<DAVProps>(json);
  if (!props.password.empty()) props.password = davPasswordDecode(props.password.reveal());
  return props;
}

// ---- the configuration ----

Json Config::toJson() const { return records::recordToJson(*this); }

Config Config::strictFromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  Json rewritten;
  const Json* doc = &json;
  if (needsLegacyRewrite(json)) {
    rewritten = json;
    migrateRouteMode(rewritten);
    migrateTestUrl(rewritten);
    doc = &rewritten;
  }

  Config config;
  config.currentProfileId = field<std::optional<std::int64_t>>(*doc, "currentProfileId", std::nullopt);
  config.hotKeyActions = field<List<HotKeyAction>>(*doc, "hotKeyActions", {});
  config.appSettingProps = leniently<AppSettingProps>(*doc, "appSettingProps", "app settings", {});
  config.davProps = field<std::optional<DAVProps>>(*doc, "davProps", std::nullopt);
  config.networkProps = field<NetworkProps>(*doc, "networkProps", {});
  config.vpnProps = field<VpnProps>(*doc, "vpnProps", {});
  config.themeProps = leniently<ThemeProps>(*doc, "themeProps", "theme settings", defaultThemeProps());
  config.proxiesStyleProps = field<ProxiesStyleProps>(*doc, "proxiesStyleProps", {});
  config.windowProps = field<WindowProps>(*doc, "windowGeometry", {});
  config.patchClashConfig = field<PatchClashConfig>(*doc, "patchClashConfig", {});
  config.excludeSSIDs = field<List<std::string>>(*doc, "excludeSSIDs", {});
  // The switch as stored, before the rewrites above.
  return migrateLegacyOverrideDns(config, json);
}

Config migrateLegacyOverrideDns(const Config& config, const Json& document) {
  auto it = document.find("overrideDns");
  if (it == document.end()) return config;
  std::vector<DnsOverrideKey> keys;
  if (*it == Json(true)) {
    for (auto key : config.patchClashConfig.dnsOverrideKeys)
      if (legacyOverrideDnsKeys().contains(key)) keys.push_back(key);
  }
  return config.update(&Config::patchClashConfig, [&](const PatchClashConfig& patch) {
    return patch.with(&PatchClashConfig::dnsOverrideKeys, Set<DnsOverrideKey>(std::move(keys)));
  });
}

Config decodeStoredConfig(const std::optional<Json>& document) {
  if (!document) return defaultConfig();
  return decodeDiscardingDamaged([](const Json& j) { return Config::strictFromJson(j); }, *document, "config");
}

}  // namespace korvel::models

KORVEL_MODELS_DEFINE_OWN_JSON_FORM(AppSettingProps)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(DAVProps)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ThemeProps)
KORVEL_MODELS_DEFINE_OWN_JSON_FORM(ProxiesStyleProps)
