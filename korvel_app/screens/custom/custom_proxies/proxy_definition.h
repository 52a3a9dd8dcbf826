#pragma once

// Reading and writing inside a custom proxy's definition by key path, and the naming of new
// proxies. Keys match exactly first, then ignoring letter case; a write keeps the case of the
// stored key, and writing none, "" or an empty map removes the key with every map it empties.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"
#include "platform/records/any_value.h"

namespace korvel::screens::custom {

using Definition = Map<std::string, AnyValue>;

// The definition as one JSON map, and back (a non-map gives the empty definition).
Json definitionJson(const Definition& definition);
Definition definitionOf(const Json& map);

// "server" as text, none when absent.
std::optional<std::string> proxyServer(const models::CustomProxy& proxy);
// "port" when it is an integer, else its text read as a decimal integer; none otherwise.
std::optional<std::int64_t> proxyPort(const models::CustomProxy& proxy);

// `key` when the map holds it, else its first key equal to `key` ignoring case, else none.
std::optional<std::string> findKeyIgnoringCase(const Json& map, std::string_view key);
std::optional<std::string> findKeyIgnoringCase(const Definition& map, std::string_view key);

// The value at the path, none when a key is missing or a value on the way is no map.
std::optional<Json> valueAt(const models::CustomProxy& proxy, const KeyPath& path);
// The value as texts: a list's elements, a one-item list for a non-empty text, else none.
std::vector<std::string> valuesAt(const models::CustomProxy& proxy, const KeyPath& path);

Json setAtPath(const Json& map, const KeyPath& path, const std::optional<Json>& value);
Definition setAtPath(const Definition& map, const KeyPath& path, const std::optional<Json>& value);
// The proxy with the value written at the path; nothing else changes.
models::CustomProxy setKey(const models::CustomProxy& proxy, const KeyPath& path, const std::optional<Json>& value);

// New proxies for the definitions, each named `proxyDisplayName` of it, or that name with
// "-01", "-02" … when the reserved names, the group names, the existing proxies or an earlier
// definition took it; each with a fresh id and no empty options.
List<models::CustomProxy> uniqueNamedProxies(const std::vector<Definition>& definitions,
                                             const std::vector<models::CustomProxy>& existing,
                                             const Set<std::string>& groupNames);

// Copies of the proxies with no empty options kept: the lists as far as they are stored in the
// configuration, so that two lists differing only in rows kept empty on screen compare equal.
std::vector<models::CustomProxy> withoutEmptyOptions(std::vector<models::CustomProxy> proxies);

// `next` with what a share link could not carry kept from `old`: every key of `old` that
// `oldDecoded` (the old definition's own link read back) lacks, unless `next` has it; maps in
// all three merge the same way inside.
Definition mergeRetainedFields(const Definition& next, const Definition& old, const Definition& oldDecoded);

}  // namespace korvel::screens::custom
