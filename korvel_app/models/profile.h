#pragma once

// Profiles and what a profile contains besides its rules and groups: custom proxies with
// their dialers, rule providers, the traffic figures of a subscription, and the summary of
// a configuration document.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/json_form.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/rule.h"
#include "platform/records/record.h"

namespace korvel::models {

// A subscription's traffic figures as its server reports them. Reading truncates numbers
// and takes 0 for absent ones.
struct SubscriptionInfo {
  std::int64_t upload = 0;
  std::int64_t download = 0;
  std::int64_t total = 0;
  std::int64_t expire = 0;
  KORVEL_JSON_RECORD(SubscriptionInfo, upload, download, total, expire)
};

// Where each proxy option sits in a definition: the keys from its top level to the field.
// The proxy editor owns this table.
using ProxyFieldPaths = std::function<std::vector<std::string>(ProxyField)>;

// The keys the editor models directly below a field: the last key of every field path that
// is one key longer than the field's and starts with it.
Set<std::string> knownFieldKeysAt(ProxyField field, const ProxyFieldPaths& paths);

// A proxy the user defined, held as the core's own "proxies" entry. Custom proxies are
// shared by all custom profiles.
struct CustomProxy {
  std::int64_t id = 0;
  Map<std::string, AnyValue> definition;
  std::optional<std::string> order;
  // Options the editor keeps on screen although the definition has no value for them.
  Set<ProxyField> emptyOptions;
  // Reading drops option names that are no ProxyField.
  KORVEL_JSON_RECORD(CustomProxy, id, definition, order, emptyOptions)
  KORVEL_REQUIRED(id)

  // The text form of the definition's "name" ("type"), or "" when it has none.
  std::string name() const;
  std::string type() const;

  // The entries of the map at the field's path that the editor does not model, as texts
  // (lists joined with ", "); empty when no map is there.
  Map<std::string, std::string> extraFieldsAt(ProxyField field, const ProxyFieldPaths& paths) const;
};

// Within one custom profile, the proxy or group through which a custom proxy dials.
struct ProxyDialer {
  std::int64_t profileId = 0;
  std::int64_t proxyId = 0;
  std::string target;
  KORVEL_RECORD(ProxyDialer, profileId, proxyId, target)
};

// A rule provider: a rule file downloaded from `url`, known by `label` to rules and
// references.
struct ClashProvider {
  std::int64_t id = 0;
  std::string label;
  std::string url;
  std::optional<RuleProviderBehavior> behavior;
  std::optional<RuleProviderFormat> format;
  std::optional<std::int64_t> order;
  KORVEL_RECORD(ClashProvider, id, label, url, behavior, format, order)

  // The provider's file name in the rule-provider folder: the lower-case hexadecimal MD5 of
  // "<id>@<url>". The name never holds a path separator, whatever the URL.
  std::string fileName() const;

  // Whether the core reads the provider converted to the mrs format (a known format other
  // than mrs, and a known behavior other than classical); its file then ends in ".mrs".
  bool storedConverted() const;

  // The provider's file: "providers/rules/" and fileName() below the data directory.
  std::string filePath(std::string_view dataDirectory) const;
  // The file the core is given: the compiled rule set when the provider is stored
  // converted, else its file.
  std::string corePath(std::string_view dataDirectory) const;

  // The provider's entry under "rule-providers" for the file the core reads. Throws
  // std::logic_error when the behavior, or the format of a provider that is not stored
  // converted, is not known yet.
  Json toRuleProviderMap(const std::string& path) const;
};

// The compiled rule set kept beside a rule provider's file: its path followed by ".mrs".
std::string compiledRuleSetPath(std::string_view filePath);

// What a profile's configuration document offers: its groups, rules, proxies and the names
// of its proxy providers, rule providers and sub-rule sets. Custom profiles have the empty
// summary.
struct ClashConfig {
  List<ProxyGroup> proxyGroups;
  List<Rule> rules;
  List<Proxy> proxies;
  List<std::string> proxyProviders;
  List<std::string> ruleProviders;
  List<std::string> subRules;
  static constexpr auto kJsonKeyStyle = records::KeyStyle::kebab;
  // Reading takes the core's summary: group and proxy maps, rule lines, and provider and
  // sub-rule maps of which only the keys count. Writing puts the three name lists as lists,
  // so the written form does not read back.
  KORVEL_JSON_RECORD(ClashConfig, proxyGroups, rules, proxies, proxyProviders, ruleProviders, subRules)
};

// A profile. The age secret key never shows in the text form, is written as "" in the JSON
// form and as NULL in the database row: the profile store keeps it in secure storage.
struct Profile {
  std::int64_t id = 0;
  ProfileType type = ProfileType::file;
  std::string label;
  std::optional<std::string> currentGroupName;
  std::string url;
  std::optional<Secret<std::string>> ageSecretKey;
  std::optional<DateTime> lastUpdateDate;
  Duration autoUpdateDuration{};
  std::optional<SubscriptionInfo> subscriptionInfo;
  bool autoUpdate = false;
  Map<std::string, std::string> selectedMap;
  Set<std::string> unfoldSet;
  ExtendType extendType = ExtendType::standard;
  std::optional<std::int64_t> scriptId;
  std::optional<std::string> matchTarget;
  std::optional<std::int64_t> order;
  ProfileOverrides overrides;
  KORVEL_JSON_RECORD(Profile, id, type, label, currentGroupName, url, ageSecretKey, lastUpdateDate,
                     autoUpdateDuration, subscriptionInfo, autoUpdate, selectedMap, unfoldSet, extendType, scriptId,
                     matchTarget, order, overrides)

  static constexpr std::chrono::seconds kDefaultAutoUpdateDuration{86400};

  // A new profile with a fresh id: a `url` profile when the URL is not empty, else a `file`
  // one; updated automatically once a day; everything else at its default.
  static Profile create(std::optional<std::string> label = std::nullopt, std::string url = {});

  // The name shown for the profile everywhere: the trimmed label, else the host of an http,
  // https or ftp URL, else the id.
  std::string displayLabel() const;
  // The key under which updates of the profile are marked: "profile_<id>".
  std::string updatingKey() const;

  // The profile's document, "profiles/<id>.yaml" below the data directory; with `create`,
  // made empty (with its folders) when missing. File-system failures are thrown.
  std::string file(std::string_view dataDirectory, bool create = true) const;
};

// The path Profile::file gives for a profile id, never touching the disk.
std::string profileFilePath(std::string_view dataDirectory, std::int64_t profileId);

// A copy of `list` in which the first item passing `test` is replaced by `item`; without one,
// `item` is put in front.
template <class T, class Test>
List<T> replaceOrInsertFirst(const List<T>& list, Test test, T item) {
  std::vector<T> items = list.toVector();
  for (auto& existing : items) {
    if (test(existing)) {
      existing = std::move(item);
      return List<T>(std::move(items));
    }
  }
  items.insert(items.begin(), std::move(item));
  return List<T>(std::move(items));
}

}  // namespace korvel::models

KORVEL_MODELS_DECLARE_OWN_JSON_FORM(CustomProxy)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(ClashConfig)
KORVEL_MODELS_DECLARE_OWN_JSON_FORM(Profile)
