#pragma once

// What one profile changes in the core's DNS, NTP, sniffer and TUN sections, and the
// options of the proxy providers a custom profile uses. Each section is a complete record
// plus the set of its override keys: only the listed settings take effect.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/references.h"
#include "platform/records/record.h"

namespace korvel::models {

// ---- provider options ----

struct ProviderHealthCheck {
  std::optional<std::string> url;
  std::optional<std::int64_t> interval;
  std::optional<std::int64_t> timeout;
  std::optional<bool> lazy;
  std::optional<std::string> expectedStatus;
  static constexpr auto kJsonKeyStyle = records::KeyStyle::kebab;
  KORVEL_JSON_RECORD(ProviderHealthCheck, url, interval, timeout, lazy, expectedStatus)
};

// The core's per-provider "override" options.
struct ProviderOverride {
  std::optional<std::string> additionalPrefix;
  std::optional<std::string> additionalSuffix;
  std::optional<bool> udp;
  std::optional<bool> skipCertVerify;
  std::optional<IpVersion> ipVersion;
  static constexpr auto kJsonKeyStyle = records::KeyStyle::kebab;
  KORVEL_JSON_RECORD(ProviderOverride, additionalPrefix, additionalSuffix, udp, skipCertVerify, ipVersion)
};

// What a custom profile sets for one provider profile it uses. `filter` and `excludeFilter`
// hold "`"-joined patterns; `memberLayout` is the editor's own and never reaches the core.
struct ProxyProviderOptions {
  ProviderHealthCheck healthCheck;
  std::optional<std::string> filter;
  std::optional<std::string> excludeFilter;
  ProviderOverride proxyOverride;
  std::optional<List<std::string>> memberLayout;
  static constexpr auto kJsonKeyStyle = records::KeyStyle::kebab;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"proxyOverride", "override"},
                                                                                  {"memberLayout", "memberLayout"}};
  KORVEL_JSON_RECORD(ProxyProviderOptions, healthCheck, filter, excludeFilter, proxyOverride, memberLayout)

  // The options part of the provider's core entry: "health-check" (enabled, with the
  // default test URL when it has none) and "override" only when they hold something (empty
  // texts count as absent there), "filter" and "exclude-filter" when set.
  Json toConfigMap() const;
};

namespace detail {
// The editor's member form of provider options: only the two filter kinds exist there, read
// and written like a group's. Other kinds give nothing, and writing them changes nothing.
std::vector<std::string> membersOf(const ProxyProviderOptions& options, MemberKind kind);
ProxyProviderOptions withMembers(const ProxyProviderOptions& options, MemberKind kind,
                                 const std::vector<std::string>& names);
}  // namespace detail

// ---- the overrides ----

struct ProfileOverrides {
  Dns dns;
  Set<DnsOverrideKey> dnsOverrideKeys;
  Ntp ntp;
  Set<NtpOverrideKey> ntpOverrideKeys;
  Sniffer sniffer;
  Set<SnifferOverrideKey> snifferOverrideKeys;
  ProfileTun tun;
  Set<TunOverrideKey> tunOverrideKeys;
  // Keyed by the name under which the custom profile uses another profile as a provider.
  Map<std::string, ProxyProviderOptions> proxyProviders;
  static constexpr auto kJsonKeyStyle = records::KeyStyle::kebab;
  // Reading drops key-list entries that name no key and reads each section leniently (its
  // damaged values dropped and logged); a section or list of the wrong JSON type, or a
  // malformed provider entry, fails.
  KORVEL_JSON_RECORD(ProfileOverrides, dns, dnsOverrideKeys, ntp, ntpOverrideKeys, sniffer, snifferOverrideKeys, tun,
                     tunOverrideKeys, proxyProviders)

  // Equal to the default overrides (structurally: section values count even without keys).
  bool isDefault() const;

  // The overrides that take effect for a profile that is not custom: the patch's DNS
  // (restricted to eleven keys) and TUN overrides.
  static ProfileOverrides fromPatch(const PatchClashConfig& patch);
  // A custom profile's overrides with the patch's TUN override underneath its own.
  ProfileOverrides withPatchTun(const PatchClashConfig& patch) const;

  // Whether a section is on: the record's `enable` when overridden, else the default
  // (DNS on, NTP and sniffer off).
  bool dnsEnabled() const;
  bool ntpEnabled() const;
  bool snifferEnabled() const;

  // Rule-set names the overridden settings refer to (DNS policy keys, the fake-IP filter,
  // the sniffer's address lists), in order.
  Set<std::string> ruleSetReferences() const;
  // Proxy names the overridden DNS server lists and policies refer to, in order.
  Set<std::string> dnsProxyReferences() const;
  // The NTP dialer proxy, when it is overridden and not empty.
  std::optional<std::string> ntpDialerProxy() const;

  // Copies with new names written in: provider option keys; rule-set names in DNS policy
  // keys, the fake-IP filter and the sniffer lists; proxy names in DNS servers, DNS
  // policies and the NTP dialer. Whether the settings are overridden does not matter.
  ProfileOverrides renameProxyProviders(const Renames& renames) const;
  ProfileOverrides renameRuleSets(const Renames& renames) const;
  ProfileOverrides renameProxies(const Renames& renames) const;
};

// ---- DNS server entries ----

// The servers a policy value names: its parts split at runs of ",", " " and ";" when there
// are two or more, else the whole value.
std::vector<std::string> policyServers(const std::string& value);

// The span of the host of a mesh-network server ("ts://", "tailscale://", "et://",
// "easytier://"), which names the outbound the query goes through.
std::optional<std::pair<std::size_t, std::size_t>> meshHostSpan(std::string_view text);

// The proxy names one DNS server entry refers to: its mesh host, then the last fragment
// parameter without "=" (percent-decoded).
List<std::string> nameserverProxyNames(const std::string& server);

std::string renameProxiesInNameserver(const std::string& server, const Renames& renames);
// The policy value with its servers renamed; the value itself, separators included, when
// nothing changes.
std::string renamePolicyServers(const std::string& value, const Renames& renames);

// ---- helpers of the profile import ----

// Turns a key written inside a nested map into its form in the wire key.
using FieldNormalizer = std::function<std::optional<std::string>(std::string_view)>;

// A copy of the value when it is a map.
std::optional<Json> asJsonMap(const Json& value);

// Only the renames whose new name differs from the old.
Renames changedRenames(const Renames& renames);

namespace detail {
Json selectOverrideKeys(const Json& source, const std::vector<std::string_view>& wireKeys,
                        const FieldNormalizer& normalizeField);
// Percent-decoding as a URI component; text that is not valid percent-encoding stays as it is.
std::string safeDecode(std::string_view text);
}  // namespace detail

// The part of `source` that the listed keys address; a nested map under a dotted key's
// parent keeps the entries whose normalized key the keys name (under their own key).
template <OverrideKey E, class J = Json>  // J: Json, named late so this header needs no JSON definition
J selectOverrideKeys(const J& source, const std::vector<E>& keys, const FieldNormalizer& normalizeField = {}) {
  std::vector<std::string_view> wires;
  wires.reserve(keys.size());
  for (E k : keys) wires.push_back(wireKey(k));
  return detail::selectOverrideKeys(source, wires, normalizeField);
}

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ProfileOverrides)
