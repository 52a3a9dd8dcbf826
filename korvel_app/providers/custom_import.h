#pragma once

// Filling a custom profile from a core configuration document: its proxies, proxy groups,
// proxy and rule providers, rules and its DNS, NTP, sniffer and TUN sections become records
// ready to be stored. Every new name is made unique against what exists, proxies and
// providers that exist already are reused, and every reference is rewritten to match. Pure
// functions of plain values, so that the editor can run them in a background worker.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/references.h"
#include "korvel_app/models/rule.h"
#include "platform/records/record.h"

namespace korvel::providers {

// Where a provider comes from: an age secret key ("" for none) and a URL.
struct ProviderSource {
  std::string ageSecretKey;
  std::string url;
  KORVEL_RECORD(ProviderSource, ageSecretKey, url)
};

// What exists before the import. Proxy providers become URL profiles, so they are matched
// against the profiles' labels and sources; rule providers have no age secret key.
struct CustomImportApp {
  Set<std::string> groupNames;
  Set<std::string> profileLabels;
  Map<ProviderSource, std::string> profileSources;  // -> the label of the URL profile
  List<Map<std::string, AnyValue>> proxies;         // the custom proxies' definitions
  Set<std::string> ruleProviderLabels;
  Map<ProviderSource, std::string> ruleProviderSources;  // -> the rule provider's name
  KORVEL_RECORD(CustomImportApp, groupNames, profileLabels, profileSources, proxies, ruleProviderLabels,
                ruleProviderSources)
};

struct CustomImportInput {
  std::string document;  // UTF-8 bytes of YAML or JSON
  CustomImportApp app;
  KORVEL_RECORD(CustomImportInput, document, app)
};

// A provider to create; `content` holds the YAML of an inline provider's payload.
struct ImportedProvider {
  std::string ageSecretKey;
  std::string content;
  std::string label;
  std::string url;
  KORVEL_RECORD(ImportedProvider, ageSecretKey, content, label, url)
};

struct CustomProfileImport {
  List<ImportedProvider> proxyProviders;
  List<ImportedProvider> ruleProviders;
  List<Map<std::string, AnyValue>> proxies;  // the definitions of the proxies to add
  Map<std::string, std::string> dialers;     // proxy name -> dialer name
  List<models::ProxyGroup> proxyGroups;      // with id 0
  List<models::Rule> rules;                  // with id 0, without SUB-RULE rules
  models::ProfileOverrides overrides;
  std::int64_t subRulesLeftOut = 0;
  KORVEL_RECORD(CustomProfileImport, proxyProviders, ruleProviders, proxies, dialers, proxyGroups, rules, overrides,
                subRulesLeftOut)
};

// Why an import failed: the document is unreadable, a rule has an unknown type (`entry`: the
// rule), or an entry could not be read (`entry`: its label, `message`: the failure's text).
class CustomImportException : public std::runtime_error {
 public:
  explicit CustomImportException(models::CustomImportIssue issue, std::string entry = {}, std::string message = {});
  models::CustomImportIssue issue() const { return _issue; }
  const std::string& entry() const { return _entry; }
  const std::string& message() const { return _message; }
  // "CustomImportException(<issue>, <entry>, <message>)"
  std::string toString() const;

 private:
  models::CustomImportIssue _issue;
  std::string _entry;
  std::string _message;
};

// Imported proxies set beside the custom proxies held. `proxies`: the ones to add, each under
// its final name and without its dialer; `dialers`: final proxy name -> final dialer name;
// `groupNames`: the final name of each imported group, in order; `renames`: every imported
// proxy and group name -> its final name.
struct ImportedProxiesMerge {
  List<Map<std::string, AnyValue>> proxies;
  Map<std::string, std::string> dialers;
  List<std::string> groupNames;
  models::Renames renames;
  KORVEL_RECORD(ImportedProxiesMerge, proxies, dialers, groupNames, renames)
};

// A proxy equal in its options to a held one takes that one's name and is not added; a name
// that is taken (by a held proxy or by `groupNames`, the groups of the other profiles),
// reserved (DIRECT, REJECT, ...) or repeated gets the first free "-01", "-02" ...
ImportedProxiesMerge mergeImportedProxies(const List<Map<std::string, AnyValue>>& proxies,
                                          const List<Map<std::string, AnyValue>>& held,
                                          const Set<std::string>& groupNames,
                                          const List<Map<std::string, AnyValue>>& groups);

// Throws CustomImportException; entries that are not maps are skipped.
CustomProfileImport readCustomProfileImport(const CustomImportInput& input);

// Proxy maps added as custom proxies (share links, quick add): each gets a name unique against
// the built-in names, `existingNames`, the names of `proxies` and the names given before it,
// and a new id.
List<models::CustomProxy> customProxiesFromMaps(const List<Map<std::string, AnyValue>>& maps,
                                                const Set<std::string>& existingNames,
                                                const List<Map<std::string, AnyValue>>& proxies);

}  // namespace korvel::providers
