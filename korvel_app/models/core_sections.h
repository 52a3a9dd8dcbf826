#pragma once

// Builders of the maps that the configuration build writes over a profile's core sections:
// override projections (a record restricted to the keys the user switched on), merges into
// a profile's DNS and sniffer sections, and the inspection section. Also the validation of
// an override section edited as YAML text. All of them are pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/resources.h"
#include "platform/records/record.h"

namespace korvel::models {

namespace detail {
struct PickKey {
  std::string_view wireKey;
  bool keepEmpty = false;
};
Json pickOverrideValues(const Json& source, const std::vector<PickKey>& chosen);

std::optional<std::vector<std::size_t>> normalizeOverrideSection(const std::vector<std::string_view>& wireKeys,
                                                                 std::string_view label, Json& base,
                                                                 std::string_view text,
                                                                 const FieldNormalizer& normalizeField);
}  // namespace detail

// The values of `source` at the wire keys of the chosen keys, in declaration order; a
// dotted key reads and writes the entry of a nested map. Empty texts, lists and maps are
// left out unless their key is in `keepEmpty`; other values (null included) are kept.
template <OverrideKey E, class J = Json>  // J: Json, named late so this header needs no JSON definition
J pickOverrideValues(const J& source, const Set<E>& chosen, const Set<E>& keepEmpty = {}) {
  std::vector<detail::PickKey> keys;
  for (E k : records::enumValues<E>())
    if (chosen.contains(k)) keys.push_back({wireKey(k), keepEmpty.contains(k)});
  return detail::pickOverrideValues(source, keys);
}

// A section's override map. For DNS, keepEmpty keeps the empty values of every overridden
// key but "nameserver" (an overridden empty "fallback" then clears the profile's).
Json overrideMap(const Dns& dns, const Set<DnsOverrideKey>& keys, bool keepEmpty = false);
Json overrideMap(const Ntp& ntp, const Set<NtpOverrideKey>& keys);
Json overrideMap(const Sniffer& sniffer, const Set<SnifferOverrideKey>& keys);
Json overrideMap(const ProfileTun& tun, const Set<TunOverrideKey>& keys);

// The patch's general-override section in the core's keys, to be laid over a profile's own
// values: only the overridden keys (the test URL travels in the core options instead), in
// declaration order, each unless its value is empty.
Json generalOverridesJson(const PatchClashConfig& patch);

// The URL map keyed by the geo databases' wire names, in the map's order.
Map<std::string, std::string> geoXUrlToJson(const Map<GeoResource, std::string>& urls);

// The profile's DNS map with the override map put over it; "fallback-filter" merges entry
// by entry.
Json mergeDnsOverrides(const Json& profileDns, const Json& overrides);

// The profile's sniffer map with the override map put over it; "sniff" merges protocol by
// protocol, names compared without regard to case.
Json mergeSnifferOverrides(const Json& profileSniffer, const Json& overrides);

// The protocol map of a profile's sniffer section: "sniff", or one built from the older
// "sniffing" and "port-whitelist" keys.
Json profileSniffMap(const Json& profileSniffer);

// The inspection lists of the patch's host names and the parsed modules, in their order, and
// the modules' rule lines (which go before the profile's rules).
std::pair<MitmRules, List<std::string>> collectMitmRules(const List<std::string>& hostnames,
                                                         const std::vector<MitmModuleContent>& modules);

// The core's "mitm" section.
Json buildMitmConfig(const Mitm& mitm, const MitmRules& rules);

// Applies an override section edited as YAML to `base` (the section's core form, changed
// in place) and returns the keys the text touched, in the order it names them; nothing when
// the text holds no document. Throws FormatError for a text that is no map of the
// section's keys, and YamlError for text that is not YAML.
template <OverrideKey E>
std::optional<Set<E>> normalizeOverrideSection(std::string_view label, Json& base, std::string_view text,
                                               const FieldNormalizer& normalizeField = {}) {
  std::vector<std::string_view> wires;
  for (E k : records::enumValues<E>()) wires.push_back(wireKey(k));
  auto touched = detail::normalizeOverrideSection(wires, label, base, text, normalizeField);
  if (!touched) return std::nullopt;
  std::vector<E> keys;
  keys.reserve(touched->size());
  for (std::size_t i : *touched) keys.push_back(records::enumValues<E>()[i]);
  return Set<E>(std::move(keys));
}

// The sniffer section after its YAML text was edited: the touched keys and the record with
// the text's values (the record unchanged and no keys for an empty text). Values of the
// wrong type fail in Sniffer::fromJson.
std::pair<Set<SnifferOverrideKey>, Sniffer> normalizeOverrides(const Sniffer& sniffer, std::string_view text);

// The same for the DNS section (label "DNS"); the two policy maps' values become texts, a
// list joined with ", ".
std::pair<Set<DnsOverrideKey>, Dns> normalizeOverrides(const Dns& dns, std::string_view text);
// The same for the NTP section (label "NTP").
std::pair<Set<NtpOverrideKey>, Ntp> normalizeOverrides(const Ntp& ntp, std::string_view text);

}  // namespace korvel::models
