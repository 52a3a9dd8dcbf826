#pragma once

// Reading a configuration document into a custom profile: the proxy providers (which become
// subscription profiles), the rule providers, the proxies, dialer links, proxy groups, rules
// and overrides it describes, every new name made unique against what the application holds
// and every reference pointed at the final names. Pure functions of plain data, so the reader
// runs in a background worker.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/references.h"
#include "korvel_app/models/rule.h"
#include "platform/records/record.h"

namespace korvel::common {

using ProxyMap = Map<std::string, AnyValue>;

// Where a provider comes from: its URL and, for a subscription, its age secret key.
struct ImportSource {
  Secret<std::string> ageSecretKey;
  std::string url;
  KORVEL_RECORD(ImportSource, ageSecretKey, url)
};

// A provider to create: empty texts stand for what the document did not give.
struct ImportedProvider {
  Secret<std::string> ageSecretKey;
  std::string content;
  std::string label;
  std::string url;
  KORVEL_RECORD(ImportedProvider, ageSecretKey, content, label, url)
};

// What the application already holds, as the reader sees it.
struct CustomImportContext {
  Set<std::string> groupNames;     // groups of every other profile
  Set<std::string> profileLabels;  // label and shown name of every profile
  Map<ImportSource, std::string> profileSources;  // of every subscription profile, to its shown name
  List<ProxyMap> proxies;          // every custom proxy's definition
  Set<std::string> ruleProviderLabels;
  Map<ImportSource, std::string> ruleProviderSources;  // no secret key; of providers with a URL
  KORVEL_RECORD(CustomImportContext, groupNames, profileLabels, profileSources, proxies, ruleProviderLabels,
                ruleProviderSources)
};

struct CustomImportInput {
  CustomImportContext app;
  std::string bytes;
  KORVEL_RECORD(CustomImportInput, app, bytes)
};

struct CustomProfileImport {
  List<ImportedProvider> proxyProviders;
  List<ImportedProvider> ruleProviders;
  List<ProxyMap> proxies;
  Map<std::string, std::string> dialers;  // proxy's final name -> dialer name
  List<models::ProxyGroup> groups;        // ids 0
  List<models::Rule> rules;               // ids 0, no SUB-RULE rule
  models::ProfileOverrides overrides;
  std::int64_t droppedSubRules = 0;
  KORVEL_RECORD(CustomProfileImport, proxyProviders, ruleProviders, proxies, dialers, groups, rules, overrides,
                droppedSubRules)
};

// Why an import failed: the document is not a configuration (`unreadable`), a rule line
// names no supported type (`ruleType`, `item` is the line), or one entry could not be read
// (`entry`, `item` names it and `message` holds the failure's text).
class CustomImportException : public std::runtime_error {
 public:
  CustomImportException(models::CustomImportIssue issue, std::string item, std::string message);
  models::CustomImportIssue issue() const { return _issue; }
  const std::string& item() const { return _item; }
  const std::string& message() const { return _message; }

 private:
  models::CustomImportIssue _issue;
  std::string _item;
  std::string _message;
};

// Throws CustomImportException; any failure other than a reading or conversion one passes on.
CustomProfileImport readCustomProfileImport(CustomImportInput input);

// ---- the steps ----

struct ImportedProviders {
  List<ImportedProvider> created;
  models::Renames names;  // entry key -> final label
};

// One providers section ("proxy-providers" or "rule-providers"). A URL counts for type
// "http"; an entry whose source is known maps to its name and creates nothing; any other gets
// a unique label from its key, with inline content under `inlineKey` for type "inline".
ImportedProviders importProviderEntries(const Json& section, const Set<std::string>& usedLabels,
                                        std::string_view inlineKey, bool readAgeSecretKeys,
                                        const Map<ImportSource, std::string>& knownSources);

struct MergedProxies {
  List<ProxyMap> added;                   // with final names, without dialers
  Map<std::string, std::string> dialers;  // final name -> dialer's final name
  List<std::string> groupNames;           // of the imported groups, in order
  models::Renames names;                  // imported proxy and group names -> final names
};

// The imported proxies against the held ones: one equal in its options (or in its identity:
// name, type, server, port and credentials) reuses the held name; taken, reserved or repeated
// names get "-01", "-02" ... after them.
MergedProxies mergeImportedProxies(const std::vector<Json>& proxies, const List<ProxyMap>& held,
                                   const Set<std::string>& heldGroupNames, const std::vector<Json>& groups);

// CustomImportException ruleType for a line whose type is no rule keyword.
models::Rule importRule(const std::string& line, const models::Renames& names, const models::Renames& ruleProviders);

// CustomImportException entry (the group's name) when the map is no group.
models::ProxyGroup importProxyGroup(const Json& group, const std::string& finalName, const models::Renames& names,
                                    const models::Renames& proxyProviders);

// The DNS, NTP, sniffer and TUN sections and the options of the imported proxy providers.
// CustomImportException entry ("DNS", "NTP", "Sniffer", "TUN" or a provider's key).
models::ProfileOverrides importOverrides(const Json& document, const models::Renames& names,
                                         const models::Renames& proxyProviders,
                                         const models::Renames& ruleProviders);

}  // namespace korvel::common
