#pragma once

// The application's enumerations and the names under which stored documents and the core
// configuration carry their values. Where no wire names are declared, a value is written
// under its own name. Constants that a value carries beyond its wire name live with the
// code that uses them, or in enum_constants.h.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "korvel_app/models/json_form.h"
#include "platform/records/enums.h"

namespace korvel::models {

// ---- override keys ----
// Each value's wire name is its `wireKey`: the core configuration key of the setting. A key
// with a "." addresses an entry of a nested map ("fallback-filter.geoip", "sniff.HTTP").

KORVEL_ENUM(DnsOverrideKey, enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout,
            respectRules, preferH3, cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6,
            fakeIpFilter, fakeIpFilterMode, fakeIpTtl, defaultNameserver, nameserverPolicy, nameserver, fallback,
            fallbackLazyQuery, proxyServerNameserver, proxyServerNameserverPolicy, directNameserver,
            directNameserverFollowPolicy, fallbackFilterGeoip, fallbackFilterGeoipCode, fallbackFilterGeosite,
            fallbackFilterIpcidr, fallbackFilterDomain)
KORVEL_ENUM_WIRE(DnsOverrideKey, "enable", "listen", "listen-routing-mark", "use-hosts", "use-system-hosts", "ipv6",
                 "ipv6-timeout", "respect-rules", "prefer-h3", "cache-algorithm", "cache-max-size", "enhanced-mode",
                 "fake-ip-range", "fake-ip-range6", "fake-ip-filter", "fake-ip-filter-mode", "fake-ip-ttl",
                 "default-nameserver", "nameserver-policy", "nameserver", "fallback", "fallback-lazy-query",
                 "proxy-server-nameserver", "proxy-server-nameserver-policy", "direct-nameserver",
                 "direct-nameserver-follow-policy", "fallback-filter.geoip", "fallback-filter.geoip-code",
                 "fallback-filter.geosite", "fallback-filter.ipcidr", "fallback-filter.domain")

KORVEL_ENUM(NtpOverrideKey, enable, server, port, interval, dialerProxy, writeToSystem)
KORVEL_ENUM_WIRE(NtpOverrideKey, "enable", "server", "port", "interval", "dialer-proxy", "write-to-system")

KORVEL_ENUM(SnifferOverrideKey, enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain,
            skipSrcAddress, skipDstAddress, sniffHttp, sniffTls, sniffQuic)
KORVEL_ENUM_WIRE(SnifferOverrideKey, "enable", "override-destination", "force-dns-mapping", "parse-pure-ip",
                 "force-domain", "skip-domain", "skip-src-address", "skip-dst-address", "sniff.HTTP", "sniff.TLS",
                 "sniff.QUIC")

KORVEL_ENUM(TunOverrideKey, mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack,
            udpTimeout, disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid,
            excludeSrcPort, excludeDstPort)
KORVEL_ENUM_WIRE(TunOverrideKey, "mtu", "congestion-controller", "strict-route", "route-address",
                 "route-exclude-address", "dns-hijack", "udp-timeout", "disable-icmp-forwarding", "gso",
                 "include-interface", "exclude-interface", "include-uid", "exclude-uid", "exclude-src-port",
                 "exclude-dst-port")

KORVEL_ENUM(GeneralOverrideKey, testUrl, unifiedDelay, tcpConcurrent, ipv6, geodataLoader)
KORVEL_ENUM_WIRE(GeneralOverrideKey, "test-url", "unified-delay", "tcp-concurrent", "ipv6", "geodata-loader")

template <class E>
inline constexpr bool kIsOverrideKey =
    std::is_same_v<E, DnsOverrideKey> || std::is_same_v<E, NtpOverrideKey> || std::is_same_v<E, SnifferOverrideKey> ||
    std::is_same_v<E, TunOverrideKey> || std::is_same_v<E, GeneralOverrideKey>;

template <class E>
concept OverrideKey = kIsOverrideKey<E>;

template <OverrideKey E>
constexpr std::string_view wireKey(E key) {
  return records::enumWireName(key);
}

// ---- core configuration, rules and proxies ----

KORVEL_ENUM(Mode, rule, global, direct)
// Levels of log lines, the application's own and the core's. `silent` turns the core's
// output off; `none` never leaves the program.
KORVEL_ENUM(LogLevel, debug, info, warning, error, silent, none)
KORVEL_ENUM_UNWRITTEN(LogLevel, none)
KORVEL_ENUM(FindProcessMode, always, off)
KORVEL_ENUM(InterfaceNameMode, clear, follow, custom)
KORVEL_ENUM(TunStack, gvisor, system, mixed, mips)
KORVEL_ENUM(DnsMode, normal, fakeIp, redirHost, hosts)
KORVEL_ENUM_WIRE(DnsMode, "normal", "fake-ip", "redir-host", "hosts")
KORVEL_ENUM(DnsCacheAlgorithm, lru, arc)
KORVEL_ENUM(FakeIpFilterMode, blacklist, whitelist, rule)
KORVEL_ENUM(GeodataLoader, standard, memconservative)
// The wire name is the resource key under which the download URL is written.
KORVEL_ENUM(GeoResource, MMDB, ASN, GEOIP, GEOSITE)
KORVEL_ENUM_WIRE(GeoResource, "mmdb", "asn", "geoip", "geosite")
// The wire value is the controller's listen address; a closed controller has none.
KORVEL_ENUM(ExternalControllerStatus, close, open)
KORVEL_ENUM_WIRE(ExternalControllerStatus, "", "127.0.0.1:9090")
KORVEL_ENUM(IpVersion, dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer)
KORVEL_ENUM_WIRE(IpVersion, "dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer")

// Kinds of proxy groups. The wire names are the configuration's; the value names are how
// the core's proxy list reports them.
KORVEL_ENUM(GroupType, Selector, URLTest, Fallback, LoadBalance, Relay)
KORVEL_ENUM_WIRE(GroupType, "select", "url-test", "fallback", "load-balance", "relay")

KORVEL_ENUM(LoadBalanceStrategy, consistentHashing, roundRobin, stickySessions)
KORVEL_ENUM_WIRE(LoadBalanceStrategy, "consistent-hashing", "round-robin", "sticky-sessions")

KORVEL_ENUM(RuleAction, DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, DOMAIN_WILDCARD, GEOSITE, IP_CIDR,
            IP_CIDR6, IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
            IN_PORT, IN_TYPE, IN_USER, IN_NAME, REMATCH_NAME, PROCESS_PATH, PROCESS_PATH_REGEX,
            PROCESS_PATH_WILDCARD, PROCESS_NAME, PROCESS_NAME_REGEX, PROCESS_NAME_WILDCARD, UID, NETWORK, DSCP,
            RULE_SET, AND, OR, NOT, SUB_RULE, MATCH)
// The wire names are how rules write the built-in policies.
KORVEL_ENUM(RuleTarget, DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE)
KORVEL_ENUM_WIRE(RuleTarget, "DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE")
KORVEL_ENUM(RulePayloadError, network, numberRange, dscpRange)
KORVEL_ENUM(RulePreset, blockQuic, blockStun, blockDot, blockLoopback, lanDirect, systemServicesDirect,
            bittorrentDirect)
KORVEL_ENUM(RuleProviderBehavior, domain, ipcidr, classical)
KORVEL_ENUM(RuleProviderFormat, yaml, text, mrs)
KORVEL_ENUM(ProviderKind, proxy, rule)
KORVEL_ENUM(MitmList, hostname, urlRewrite, headerRewrite, bodyRewrite, mapLocal, script)
KORVEL_ENUM_WIRE(MitmList, "hostname", "url-rewrite", "header-rewrite", "body-rewrite", "map-local", "script")

// The options a custom proxy can carry.
KORVEL_ENUM(ProxyField, username, password, uuid, psk, key, privateKey, publicKey, privateKeyPassphrase, preSharedKey, authStr, cipher, alterId, protocol, obfs, transport, up, down, network, flow, wsPath, wsHost, wsHeaders, wsMaxEarlyData, wsEarlyDataHeaderName, wsHttpUpgrade, wsHttpUpgradeFastOpen, httpMethod, httpPath, httpHost, httpHeaders, h2Host, h2Path, grpcServiceName, xhttpPath, xhttpHost, mkcpSeed, mkcpHeader, mekyaUrl, headers, tls, sni, servername, alpn, skipCertVerify, clientFingerprint, realityPublicKey, realityShortId, plugin, pluginMode, pluginHost, pluginPath, pluginUsername, pluginPassword, pluginVersion, pluginVersionHint, pluginRestlsScript, pluginKey, pluginCrypt, pluginTls, pluginMux, pluginSkipCertVerify, udpOverTcp, protocolParam, obfsParam, obfsPassword, obfsSecret, obfsMode, obfsHost, version, ports, hopInterval, congestionController, udpRelayMode, reduceRtt, ip, ipv6, allowedIps, dns, remoteDnsResolve, mtu, tfo, mptcp, interfaceName, routingMark, ipVersion)

// Listed alphabetically: nothing depends on their positions.
KORVEL_ENUM(ProxyFieldKind, choice, list, map, number, secret, text, toggle)

// ---- profiles and application settings ----

KORVEL_ENUM(ProfileType, file, url, custom)
KORVEL_ENUM(ExtendType, standard, script)
// How the members of every proxy group are ordered.
KORVEL_ENUM(ProxiesSortType, none, delay, name)
KORVEL_ENUM(ProxiesType, tab, list)
KORVEL_ENUM(ProxiesLayout, loose, standard, tight)
KORVEL_ENUM(ProxyCardType, loose, standard, compact)
KORVEL_ENUM(ProxiesIconStyle, filled, plain, hidden)
KORVEL_ENUM(AccessControlMode, acceptSelected, rejectSelected)
KORVEL_ENUM(AccessSortType, none, name, time)
KORVEL_ENUM(HotAction, start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles,
            copyEnv, exit)
KORVEL_ENUM(KeyboardModifier, alt, capsLock, control, fn, meta, shift)
KORVEL_ENUM(DashboardWidget, currentOutbound, networkSpeed, outboundMode, vpnButton, networkTakeover, serviceStatus,
            profiles, proxyGroups, connectionStats, intranetIp, memoryInfo)
KORVEL_ENUM(SupportPlatform, Linux, MacOS, Windows)
KORVEL_ENUM(EditorFontSize, standard, large, extraLarge)
KORVEL_ENUM(RequestFeed, recent, live)
KORVEL_ENUM(TabAnimation, slide, fade)
KORVEL_ENUM(LiquidGlassMode, none, standard, ultra)
KORVEL_ENUM(RestoreStrategy, compatible, override)
KORVEL_ENUM(RestoreOption, all, onlyProfiles)
KORVEL_ENUM(ChangelogType, breaking, feat, fix, perf, revert, unknown)
KORVEL_ENUM(ThemeMode, system, light, dark)
KORVEL_ENUM(ColorStyle, vivid, tinted, soft, monochrome)

// ---- core control and application state ----

// The wire name of each value is the core's method name.
KORVEL_ENUM(CoreMethod, coreInit, coreInitialized, coreGc, coreMemory, coreCrash, configSetup, configUpdate,
            configValidate, configDecrypt, configRead, profileBase, profileOutbounds, profileBuild, profileClearEffect,
            proxyList, proxySelect, proxyDefinition, proxyTestDelay, proxyValidate, proxyConvert, shareLinkEncode,
            shareLinkDecode, filterValidate, providerList, providerGet, providerUpdate, providerSideLoad, ruleSetDump,
            ruleSetCompile, geoUpdate, trafficCurrent, trafficTotal, trafficReset, connectionList, connectionCount,
            connectionClose, connectionCloseAll, connectionReset, dnsClearCache, networkChanged, logStart, logStop,
            listenerStart, listenerStop, routeWatch, routeCheck, probeOutboundIp, probeServices, mitmCertificate,
            mitmGenerateCertificate, mitmValidate, mitmIssueCertificate, mitmRunScript, mitmExchanges, mitmExchange,
            mitmBody, message)
KORVEL_ENUM_WIRE(CoreMethod, "core.init", "core.initialized", "core.gc", "core.memory", "core.crash", "config.setup",
                 "config.update", "config.validate", "config.decrypt", "config.read", "profile.base",
                 "profile.outbounds", "profile.build", "profile.clearEffect", "proxy.list", "proxy.select",
                 "proxy.definition", "proxy.testDelay", "proxy.validate", "proxy.convert", "shareLink.encode",
                 "shareLink.decode", "filter.validate", "provider.list", "provider.get", "provider.update",
                 "provider.sideLoad", "ruleSet.dump", "ruleSet.compile", "geo.update", "traffic.current",
                 "traffic.total", "traffic.reset", "connection.list", "connection.count", "connection.close",
                 "connection.closeAll", "connection.reset", "dns.clearCache", "network.changed", "log.start",
                 "log.stop", "listener.start", "listener.stop", "route.watch", "route.check", "probe.outboundIp",
                 "probe.services", "mitm.certificate", "mitm.generateCertificate", "mitm.validate",
                 "mitm.issueCertificate", "mitm.runScript", "mitm.exchanges", "mitm.exchange", "mitm.body", "message")

KORVEL_ENUM(CoreEventType, log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged,
            dialerLoop)
KORVEL_ENUM(DnsQueryInitiator, app, rule, direct, proxy, other)
KORVEL_ENUM(CoreStatus, connecting, connected, disconnected)

// Listed alphabetically: nothing depends on their positions.
KORVEL_ENUM(DesktopCorePhase, closed, failed, idle, running, starting, stopping)
KORVEL_ENUM(DesktopTransportState, closed, connected, failed, idle, ready, starting)
KORVEL_ENUM(CoreStartupStage, bindIpc, handshake, resolveLauncher, startProcess)
KORVEL_ENUM(CoreStartupReason, exitedBeforeHandshake, handshakeTimeout, helperStartFailed, ipcBindFailed,
            ipcBindTimeout, ipcHandshakeFailed, launcherResolutionFailed, peerPidMismatch, processCreationFailed,
            sessionMismatch, unexpected)
KORVEL_ENUM(CoreProcessOwner, direct, helper)
KORVEL_ENUM(CoreLifecycleOutcome, applied, coalesced, superseded)
KORVEL_ENUM(SmartAppControlState, unknown)
KORVEL_ENUM(AuthorizeCode, none, success, error)
KORVEL_ENUM(TunAuthorizationState, authorized, none, unauthorized)
KORVEL_ENUM(DelayTestPhase, queued, running)
KORVEL_ENUM(UpdatingScope, core, local)
KORVEL_ENUM(FunctionTag, applyProfile, autoLaunch, changeProxy, coreErrorNotifier, dialerLoopNotifier, dnsQueries,
            loadedProvider, logs, networkChange, requests, savePreferences, suspend, updateConfig, updateDelay,
            updateGroups)
KORVEL_ENUM(QueryTag, proxies)
KORVEL_ENUM(LoadingTag, backup_restore, checkUpdate, iconSets, mitm, profiles, proxies, ruleProviders, scripts)
KORVEL_ENUM(BackupFailure, invalid, newerVersion)
// What the start recovers from: nothing, a launch that did not finish, a loop of crashed starts.
KORVEL_ENUM(BootRecovery, none, interruptedLaunch, crashLoop)
KORVEL_ENUM(InputIssueKind, invalidUrl, invalidValue, keyTooLong, missingValue, valueTooLong)
KORVEL_ENUM(CustomImportIssue, entry, ruleType, unreadable)

// ---- traffic inspection, IP quality and service probes ----

// Listed alphabetically: nothing depends on their positions.
KORVEL_ENUM(MitmBodyKind, binary, image, text)
KORVEL_ENUM(MitmBodyFormat, plain, protobuf)
KORVEL_ENUM(MitmModuleArgumentType, input, select, toggle)
KORVEL_ENUM(MitmModuleSkipReason, conditional, disabled, event, jq, jsonBody, notDownloaded, policy, rawHeader,
            relativeData, rule, scriptType, section, setting, unreadable)

KORVEL_ENUM(IpType, residential, mobile, business, hosting)
KORVEL_ENUM(IpQualityLevel, good, normal, risky)
KORVEL_ENUM(IpQualitySource, identMe, ipApiCom, ipQuery, ipLocate, proxyCheck, ipApiIs)
KORVEL_ENUM(IpQualitySourceStatus, failed, ipMismatch, noType, rateLimited, timeout)
// The wire name is the service's identifier: sent to the core, answered by it and kept in
// the settings' service order.
KORVEL_ENUM(ServiceTarget, google, github, youtube, chatgpt, claude, gemini, netflix, disneyPlus, primeVideo, spotify,
            tiktok, discord, bilibili)
KORVEL_ENUM_WIRE(ServiceTarget, "google", "github", "youtube", "chatgpt", "claude", "gemini", "netflix", "disney-plus",
                 "prime-video", "spotify", "tiktok", "discord", "bilibili")
// The wire name is the identifier under which probe results name the status.
KORVEL_ENUM(ServiceProbeStatus, available, unavailable, restricted, disallowedIsp, blocked, unsupportedRegion,
            originalsOnly, comingSoon, timeout, failed)
KORVEL_ENUM_WIRE(ServiceProbeStatus, "available", "unavailable", "restricted", "disallowed-isp", "blocked",
                 "unsupported-region", "originals-only", "coming-soon", "timeout", "failed")
KORVEL_ENUM(ProbePhase, empty, failed, fresh, probing)

// ---- views and editors ----

KORVEL_ENUM(ViewMode, mobile, laptop, desktop)
KORVEL_ENUM(NavigationItemMode, desktop, mobile, more, moreFull)
KORVEL_ENUM(PageLabel, dashboard, proxies, profiles, tools, logs, requests, resources, dns)
KORVEL_ENUM(RecordTone, neutral, warning, error)
KORVEL_ENUM(RecordFacetKind, app, cache, initiator, level, mitm, network, proxy, rcode, rule, type)
KORVEL_ENUM(RecordGrouping, app, host, rule, exit)
KORVEL_ENUM(TrafficUnit, B, KB, MB, GB, TB)
KORVEL_ENUM(TrafficDirection, upload, download)
KORVEL_ENUM(DashboardDensity, standard, compact, mobile)
KORVEL_ENUM(DashboardChipTone, idle, ok, warn)
KORVEL_ENUM(DashboardFeed, connections, requests, dns)
KORVEL_ENUM(TakeoverSwitch, systemProxy, tun)
KORVEL_ENUM(NullStatusIllustration, connections, data, dns, error, fonts, icons, logs, ntp, profile, proxies, requests,
            rules, scripts, sniffer, tun, wifi)
KORVEL_ENUM(Language, ini, javaScript, json, text, xml, yaml)
KORVEL_ENUM(YamlKind, list, map, scalar)
KORVEL_ENUM(YamlScalar, outbound, plain, policy, proxyProvider, rule, rulePayload, ruleProvider, subRule)
KORVEL_ENUM(EditorSchema, config, dns, ntp, provider, proxyGroup, rules, shareLinks, sniffer)

// ---- panel ----

KORVEL_ENUM(XbLocale, zhCN, en)
KORVEL_ENUM(XbPlanPeriod, monthly, quarterly, halfYearly, yearly, twoYearly, threeYearly, onetime, resetTraffic)
KORVEL_ENUM(XbOrderStatus, pending, processing, cancelled, completed, discounted)
KORVEL_ENUM(XbConnState, booting, disconnected, connecting, connected, paused)
KORVEL_ENUM(XbMode, smart, global)
KORVEL_ENUM(XbGroupKind, fallback, loadBalance, relay, selector, urlTest)
KORVEL_ENUM(XbConnectBlock, noNodes, notLoggedIn, preparing)
KORVEL_ENUM(XbSyncOutcome, authExpired, failed, noSubscription, ok, skipped, subscriptionExpired, trafficExhausted)
KORVEL_ENUM(XbToastTone, error, info, neutral, success, warning)
KORVEL_ENUM(XbSkeletonKind, invite, list)
KORVEL_ENUM(BootstrapRegion, cn, overseas, unknown)
KORVEL_ENUM(BootstrapDecryptFailure, decryptError, malformedCiphertext, noKey, payloadEmpty, payloadParseError,
            schemaIncompatible)
// When several panel subscriptions fail, the first failure in this order is the one shown:
// what the user can act on (sign in, buy, renew) before what only the service can fix.
KORVEL_ENUM(EncryptedSubscriptionFailure, unauthorized, noActivePlan, subscriptionExpired, trafficExhausted,
            noSubscribeUrl, serverNotConfigured, decryptFailed, network, unknown)
KORVEL_ENUM(ProfileRecoveryWarning, invalidIdentity, malformedMetadata, unsupportedSchema)
KORVEL_ENUM(NodeReadPhase, failed, idle, loading)
KORVEL_ENUM(ConfirmedOrderStage, awaitingConfirmation, cancelling, checking, checkingCancellation, creating, verifying)
KORVEL_ENUM(TutorialPackage, windowsX64, windowsArm, macIntel, macApple, android64, android32, linuxX64, linuxArm,
            debX64, debArm, rpm)
KORVEL_ENUM(DownloadResult, busy, installFailed, networkError)
KORVEL_ENUM(SentryReportingChangeResult, busy, persistenceFailed, restartRequired, runtimeFailed, success, unavailable)
KORVEL_ENUM(CrispChatFailure, cancelled, closeFailed, notConfigured, profileUnavailable, resetFailed,
            sessionDataFailed, sessionNotReady, startupFailed, startupTimeout, webView2Unavailable, webViewUnavailable,
            windowClosed)
KORVEL_ENUM(CrispNavigation, blocked, external, internal)
KORVEL_ENUM(CrispRecovery, browser, retry, runtime)

}  // namespace korvel::models

