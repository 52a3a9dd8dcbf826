#pragma once

// Arguments and results of the core calls, and the events the core pushes. On the wire they
// use the core's hyphenated keys ("selected-map"), except VpnOptions, which keeps its field
// names. Integers accept any JSON number and keep its integer part; a missing or null value
// reads as the field's default, and a field listed in KORVEL_REQUIRED fails the reading when
// it is missing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "platform/records/record.h"

namespace korvel::models {

// ---- events ----

// One event as the core pushes it: its type and its data, not yet decoded. "data" is kept as
// it came.
struct CoreEvent {
  CoreEventType type = CoreEventType::log;
  AnyValue data;
  KORVEL_JSON_RECORD(CoreEvent, type, data)
  KORVEL_REQUIRED(type)
};

// ---- set-up and settings ----

// Arguments of "core.init".
struct InitParams {
  std::string homeDir;  // where the core keeps its files
  std::int64_t version = 0;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(InitParams, homeDir, version)
};

// A profile file the core already knows and the application's patch over it (YAML text).
struct SetupBase {
  std::string path;
  std::string overlay;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(SetupBase, path, overlay)
};

// Options sent with every set-up and settings update.
struct CoreOptions {
  std::string testUrl;
  bool skipCertVerify = false;
  std::int64_t delayTestTimeout = 0;  // milliseconds
  Constant<bool> mitmCapture;         // never set by any part of the system
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(CoreOptions, testUrl, skipCertVerify, delayTestTimeout, mitmCapture)
};

// Arguments of "config.setup". Without a base the "base" key is left out.
struct SetupParams {
  std::optional<SetupBase> base;
  Map<std::string, std::string> selectedMap;
  CoreOptions options;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(SetupParams, base, selectedMap, options)
};

// Arguments of "config.update": the settings the core changes without a new configuration.
// "tun" travels as the TUN switch's patch form (enable, device, stack, auto-route).
struct UpdateParams {
  Tun tun;
  std::int64_t mixedPort = 0;
  bool allowLan = false;
  FindProcessMode findProcessMode = FindProcessMode::off;
  Mode mode = Mode::rule;
  LogLevel logLevel = LogLevel::info;
  std::optional<bool> ipv6;
  std::optional<bool> tcpConcurrent;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  Secret<std::string> secret;
  std::optional<bool> unifiedDelay;
  List<Secret<std::string>> authentication;  // "user:password" entries
  bool geoAutoUpdate = false;
  std::int64_t geoUpdateInterval = 0;
  Map<std::string, std::string> geoXUrl;
  CoreOptions options;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"geoXUrl", "geox-url"}};
  KORVEL_JSON_RECORD(UpdateParams, tun, mixedPort, allowLan, findProcessMode, mode, logLevel, ipv6, tcpConcurrent,
                     externalController, secret, unifiedDelay, authentication, geoAutoUpdate, geoUpdateInterval,
                     geoXUrl, options)
};

// The listener options the set-up action reads before starting the listener.
struct VpnOptions {
  bool enable = false;
  std::int64_t port = 0;
  bool ipv6 = false;
  bool dnsHijacking = false;
  AccessControlProps accessControlProps;
  bool allowBypass = false;
  bool systemProxy = false;
  List<std::string> bypassDomain;
  std::string stack;
  List<std::string> routeAddress;
  std::int64_t mtu = 0;
  std::string congestionController;
  KORVEL_JSON_RECORD(VpnOptions, enable, port, ipv6, dnsHijacking, accessControlProps, allowBypass, systemProxy,
                     bypassDomain, stack, routeAddress, mtu, congestionController)
};

// ---- profiles and proxies ----

// Result of "profile.base": a profile's configuration as the core read it, with counts.
struct ProfileBase {
  Map<std::string, AnyValue> config;
  std::string digest;
  List<std::string> matchRules;
  std::int64_t proxies = 0;
  std::int64_t proxyGroups = 0;
  std::int64_t rules = 0;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ProfileBase, config, digest, matchRules, proxies, proxyGroups, rules)
  KORVEL_REQUIRED(config, digest)
};

// Result of "proxy.list": every proxy and group by name, and the names in the core's order.
struct ProxiesData {
  Map<std::string, AnyValue> proxies;
  List<std::string> all;
  KORVEL_JSON_RECORD(ProxiesData, proxies, all)
  KORVEL_REQUIRED(proxies, all)
};

// Arguments of "proxy.select".
struct ChangeProxyParams {
  std::string groupName;
  std::string proxyName;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ChangeProxyParams, groupName, proxyName)
};

// Result of "proxy.select": a non-empty message means the core refused the selection;
// `changed` tells the caller to reset connections.
struct ChangeProxyResult {
  std::string message;
  bool changed = false;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ChangeProxyResult, message, changed)
};

// Arguments of "proxy.testDelay".
struct TestDelayParams {
  std::string proxyName;
  std::string testUrl;
  std::int64_t timeout = 0;  // milliseconds
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(TestDelayParams, proxyName, testUrl, timeout)
};

// A proxy or rule provider as the core reports it ("provider.list", "provider.get"). The
// core sends the subscription figures under "Upload", "Download", "Total" and "Expire";
// they are written back under the record's own keys, and either form reads.
struct ExternalProvider {
  std::string name;
  std::string type;
  std::optional<std::string> path;
  std::int64_t count = 0;
  std::optional<SubscriptionInfo> subscriptionInfo;
  std::string vehicleType;
  DateTime updateAt;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ExternalProvider, name, type, path, count, subscriptionInfo, vehicleType, updateAt)
  KORVEL_REQUIRED(name, type, count, vehicleType, updateAt)

  // The key under which the providers view tracks an update of this provider.
  std::string updatingKey() const { return "provider_" + name; }
};

// ---- routes and probes ----

// Result of "route.watch".
struct RouteSnapshot {
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(RouteSnapshot, coreEpoch, routeVersion)
};

struct RouteHit {
  std::string host;
  std::string proxy;
  std::string exit;
  KORVEL_JSON_RECORD(RouteHit, host, proxy, exit)
};

// Arguments of "route.check".
struct CheckRoutesParams {
  List<List<RouteHit>> routes;
  KORVEL_JSON_RECORD(CheckRoutesParams, routes)
};

// Result of "route.check": one flag per route asked about.
struct RouteCheck {
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  List<bool> held;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(RouteCheck, coreEpoch, routeVersion, held)
};

// Arguments of "probe.outboundIp": the IP-information sources to ask, in order.
struct OutboundIpParams {
  std::string proxyName;
  List<std::string> urls;
  std::int64_t timeout = 0;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(OutboundIpParams, proxyName, urls, timeout)
};

// Result of "probe.outboundIp": the source that answered and its body. `error` stays absent
// when the core sends none.
struct OutboundIpResult {
  std::string url;
  std::string body;
  std::int64_t delay = 0;
  List<std::string> chains;
  std::optional<std::string> error;
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  List<RouteHit> hits;
  List<RouteHit> nodeHits;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(OutboundIpResult, url, body, delay, chains, error, coreEpoch, routeVersion, hits, nodeHits)
};

// Arguments of "probe.services".
struct ServiceCheckParams {
  std::string proxyName;
  List<std::string> names;
  std::int64_t timeout = 0;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ServiceCheckParams, proxyName, names, timeout)
};

// One element of the result of "probe.services".
struct ServiceCheckItem {
  std::string name;
  std::string status;
  std::string region;
  std::int64_t delay = 0;
  List<std::string> chains;
  std::int64_t checkedAt = 0;
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  List<RouteHit> hits;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(ServiceCheckItem, name, status, region, delay, chains, checkedAt, coreEpoch, routeVersion, hits)
};

// Result of "core.memory", in bytes.
struct CoreMemoryStats {
  std::int64_t rss = 0;
  std::int64_t heapInuse = 0;
  std::int64_t heapIdle = 0;
  std::int64_t stackInuse = 0;
  std::int64_t runtimeOther = 0;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(CoreMemoryStats, rss, heapInuse, heapIdle, stackInuse, runtimeOther)
};

// What the memory views show, in bytes: the application's resident size and the core's, with
// the core's own figures when it reported them. The default value is the one before the first
// reading. Not JSON.
struct MemorySnapshot {
  std::int64_t appRss = 0;
  std::int64_t coreRss = 0;
  std::optional<CoreMemoryStats> coreStats;
  KORVEL_RECORD(MemorySnapshot, appRss, coreRss, coreStats)

  static MemorySnapshot fromStats(std::int64_t appRss, const std::optional<CoreMemoryStats>& stats) {
    return MemorySnapshot{.appRss = appRss, .coreRss = stats ? stats->rss : 0, .coreStats = stats};
  }
};

// ---- traffic inspection ----

struct MitmExchangeSummary {
  std::int64_t id = 0;
  DateTime start;
  bool pending = false;
  std::int64_t duration = 0;  // milliseconds
  std::string method;
  std::string url;
  std::int64_t status = 0;
  std::int64_t requestSize = 0;
  std::int64_t responseSize = 0;
  std::string error;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(MitmExchangeSummary, id, start, pending, duration, method, url, status, requestSize,
                     responseSize, error)
  KORVEL_REQUIRED(id, start)
};

// Result of "mitm.exchanges". `since` is when capture began, absent while it never did.
struct MitmExchangeList {
  bool capturing = false;
  std::optional<DateTime> since;
  List<MitmExchangeSummary> exchanges;
  bool closed = false;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(MitmExchangeList, capturing, since, exchanges, closed)
};

struct MitmAction {
  std::string kind;
  std::string phase;
  std::string detail;
  KORVEL_JSON_RECORD(MitmAction, kind, phase, detail)
  KORVEL_REQUIRED(kind)
};

// Result of "mitm.exchange". Header values are lists of texts; anything else fails.
struct MitmExchange {
  std::int64_t id = 0;
  DateTime start;
  bool pending = false;
  std::int64_t duration = 0;  // milliseconds
  std::int64_t ttfb = 0;      // milliseconds to the first response byte
  std::string method;
  std::string url;
  std::string originalUrl;  // before a rewrite
  std::string proto;
  std::int64_t status = 0;
  std::int64_t requestSize = 0;
  std::int64_t responseSize = 0;
  std::string error;
  std::string connection;
  Map<std::string, List<std::string>> requestHeader;
  Map<std::string, List<std::string>> responseHeader;
  List<MitmAction> actions;
  static constexpr auto kJsonKeyStyle = kKebabJsonKeys;
  KORVEL_JSON_RECORD(MitmExchange, id, start, pending, duration, ttfb, method, url, originalUrl, proto, status,
                     requestSize, responseSize, error, connection, requestHeader, responseHeader, actions)
  KORVEL_REQUIRED(id, start)
};

// Result of "mitm.body": the body in Base64; `truncated` when the core kept only its
// beginning; `encoding` names a content encoding still applied (empty: plain bytes).
struct MitmBody {
  std::string data;
  bool truncated = false;
  std::string encoding;
  KORVEL_JSON_RECORD(MitmBody, data, truncated, encoding)
};

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(SetupParams)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(UpdateParams)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ExternalProvider)
