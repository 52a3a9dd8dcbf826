#pragma once

// What the consistency checks of a custom profile find: sixteen kinds of issue, the issues
// of a whole profile, and the localized texts that explain issues and rule types.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

// An issue kind prints as "CustomIssue.<ctor>(<fields>)", e.g. CustomIssue.duplicateName(name: a).
#define KORVEL_DETAIL_ISSUE(Type, ctor, ...) \
  KORVEL_DETAIL_RECORD(KORVEL_DETAIL_OUT_OF_LINE, Type, "CustomIssue." #ctor, __VA_ARGS__)

namespace korvel::models {

// A group or custom proxy without a name.
struct EmptyNameIssue {
  KORVEL_DETAIL_ISSUE(EmptyNameIssue, emptyName)
};
// A group or custom proxy named like a built-in policy.
struct ReservedNameIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(ReservedNameIssue, reservedName, name)
};
// A name used by another group or custom proxy.
struct DuplicateNameIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(DuplicateNameIssue, duplicateName, name)
};
// A custom proxy the core's validation rejected, with the core's message.
struct CoreRejectedIssue {
  std::string message;
  KORVEL_DETAIL_ISSUE(CoreRejectedIssue, coreRejected, message)
};
// Group members, or proxies the DNS overrides refer to, that name nothing.
struct MissingProxiesIssue {
  List<std::string> names;
  KORVEL_DETAIL_ISSUE(MissingProxiesIssue, missingProxies, names)
};
// Names in a group's `use` list that are no proxy provider.
struct MissingProvidersIssue {
  List<std::string> names;
  KORVEL_DETAIL_ISSUE(MissingProvidersIssue, missingProviders, names)
};
// A group that can hold no proxy at all.
struct NoProxySourceIssue {
  KORVEL_DETAIL_ISSUE(NoProxySourceIssue, noProxySource)
};
// A group that reaches itself through memberships; `names` is the loop, start to start.
struct GroupLoopIssue {
  List<std::string> names;
  KORVEL_DETAIL_ISSUE(GroupLoopIssue, groupLoop, names)
};
// An empty fallback that is neither a built-in policy nor a listed custom proxy.
struct InvalidEmptyFallbackIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(InvalidEmptyFallbackIssue, invalidEmptyFallback, name)
};
// A filter pattern the core rejected; `name` is the field's label.
struct InvalidFilterIssue {
  std::string name;
  std::string message;
  KORVEL_DETAIL_ISSUE(InvalidFilterIssue, invalidFilter, name, message)
};
// A rule whose payload does not validate for its type.
struct InvalidPayloadIssue {
  RulePayloadError error = RulePayloadError::network;
  KORVEL_DETAIL_ISSUE(InvalidPayloadIssue, invalidPayload, error)
};
// A rule-set name that is no rule provider.
struct MissingRuleSetIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(MissingRuleSetIssue, missingRuleSet, name)
};
// A SUB_RULE rule: a custom profile has no sub-rule sets.
struct MissingSubRuleIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(MissingSubRuleIssue, missingSubRule, name)
};
// A rule whose target names nothing.
struct MissingTargetIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(MissingTargetIssue, missingTarget, name)
};
// A dialer target, or the NTP dialer proxy, that names nothing.
struct MissingDialerIssue {
  std::string name;
  KORVEL_DETAIL_ISSUE(MissingDialerIssue, missingDialer, name)
};
// A dialer link on a cycle: dialing `proxy` through `target` leads back to `proxy`.
struct DialerLoopIssue {
  std::string proxy;
  std::string target;
  KORVEL_DETAIL_ISSUE(DialerLoopIssue, dialerLoop, proxy, target)
};

// One finding of the checks: exactly one of the sixteen kinds, in declaration order.
class CustomIssue {
 public:
  using Kind = std::variant<EmptyNameIssue, ReservedNameIssue, DuplicateNameIssue, CoreRejectedIssue,
                            MissingProxiesIssue, MissingProvidersIssue, NoProxySourceIssue, GroupLoopIssue,
                            InvalidEmptyFallbackIssue, InvalidFilterIssue, InvalidPayloadIssue, MissingRuleSetIssue,
                            MissingSubRuleIssue, MissingTargetIssue, MissingDialerIssue, DialerLoopIssue>;

  template <class T>
    requires std::is_constructible_v<Kind, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CustomIssue>)
  CustomIssue(T&& issue) : _kind(std::forward<T>(issue)) {}  // NOLINT: every kind is an issue

  const Kind& kind() const { return _kind; }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&_kind);
  }

  friend bool operator==(const CustomIssue&, const CustomIssue&) = default;
  std::size_t contentHash() const;
  std::string toString() const;
  friend std::ostream& operator<<(std::ostream& os, const CustomIssue& issue) { return os << issue.toString(); }

 private:
  Kind _kind;
};

using CustomIssues = List<CustomIssue>;

// The issues of a whole custom profile. The maps hold only items that have issues.
struct CustomProfileIssues {
  Map<std::int64_t, CustomIssues> proxyGroups;  // by group id
  Map<std::int64_t, CustomIssues> rules;        // by rule id
  Map<std::int64_t, CustomIssues> dialers;      // by custom proxy id
  CustomIssues dns;
  CustomIssues ntp;
  KORVEL_RECORD(CustomProfileIssues, proxyGroups, rules, dialers, dns, ntp)

  bool empty() const {
    return proxyGroups.empty() && rules.empty() && dialers.empty() && dns.empty() && ntp.empty();
  }
};

// ---- texts ----

// A text looked up in the current language when it is shown: its message key, the ordered
// arguments, and the English text used when a table has no entry for the key.
struct LocalizedText {
  std::string key;
  List<std::string> args;
  std::string fallback;
  KORVEL_RECORD(LocalizedText, key, args, fallback)
};

LocalizedText describeCustomIssue(const CustomIssue& issue);
LocalizedText describeRulePayloadError(RulePayloadError error);
// The one-line explanation the rule editor shows under a rule type.
LocalizedText describeRuleAction(RuleAction action);

}  // namespace korvel::models
