#include "korvel_app/models/custom_issue.h"

#include <vector>

namespace korvel::models {

KORVEL_RECORD_IMPL(EmptyNameIssue)
KORVEL_RECORD_IMPL(ReservedNameIssue)
KORVEL_RECORD_IMPL(DuplicateNameIssue)
KORVEL_RECORD_IMPL(CoreRejectedIssue)
KORVEL_RECORD_IMPL(MissingProxiesIssue)
KORVEL_RECORD_IMPL(MissingProvidersIssue)
KORVEL_RECORD_IMPL(NoProxySourceIssue)
KORVEL_RECORD_IMPL(GroupLoopIssue)
KORVEL_RECORD_IMPL(InvalidEmptyFallbackIssue)
KORVEL_RECORD_IMPL(InvalidFilterIssue)
KORVEL_RECORD_IMPL(InvalidPayloadIssue)
KORVEL_RECORD_IMPL(MissingRuleSetIssue)
KORVEL_RECORD_IMPL(MissingSubRuleIssue)
KORVEL_RECORD_IMPL(MissingTargetIssue)
KORVEL_RECORD_IMPL(MissingDialerIssue)
KORVEL_RECORD_IMPL(DialerLoopIssue)
KORVEL_RECORD_IMPL(CustomProfileIssues)
KORVEL_RECORD_IMPL(LocalizedText)

namespace {

std::string joined(const List<std::string>& names, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
  return out;
}

LocalizedText text(std::string key, std::vector<std::string> args, std::string fallback) {
  return LocalizedText{.key = std::move(key), .args = std::move(args), .fallback = std::move(fallback)};
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::size_t CustomIssue::contentHash() const {
  return std::visit([](const auto& issue) { return records::hashOf(issue); }, _kind);
}

std::string CustomIssue::toString() const {
  return std::visit([](const auto& issue) { return issue.toString(); }, _kind);
}

LocalizedText describeRulePayloadError(RulePayloadError error) {
  switch (error) {
    case RulePayloadError::network: return text("invalidNetworkContent", {}, "Only tcp or udp is supported");
    case RulePayloadError::numberRange:
      return text("invalidRangeContent", {}, "Enter numbers or ranges such as 80 or 8000-9000, separated by /");
    case RulePayloadError::dscpRange: return text("invalidDscpContent", {}, "A DSCP mark cannot exceed 63");
  }
  return {};
}

LocalizedText describeCustomIssue(const CustomIssue& issue) {
  return std::visit(
      Overloaded{
          [](const DialerLoopIssue& i) {
            return text("customIssueDialerLoop", {i.proxy, i.target},
                        i.proxy + " dials through " + i.target + ", which leads back to " + i.proxy +
                            ", so the dial loops");
          },
          [](const MissingDialerIssue& i) {
            return text("customIssueMissingDialer", {i.name}, "The dialer proxy " + i.name + " does not exist");
          },
          [](const MissingTargetIssue& i) { return text("invalidPolicy", {i.name}, i.name + " is an invalid policy"); },
          [](const MissingSubRuleIssue& i) {
            return text("invalidSubRule", {i.name}, i.name + " is an invalid SUB_RULE");
          },
          [](const MissingRuleSetIssue& i) {
            return text("invalidRuleSet", {i.name}, i.name + " is an invalid rule set");
          },
          [](const InvalidPayloadIssue& i) { return describeRulePayloadError(i.error); },
          [](const InvalidFilterIssue& i) {
            return text("customIssueInvalidFilter", {i.name, i.message}, i.name + " is not a valid regex: " + i.message);
          },
          [](const InvalidEmptyFallbackIssue& i) {
            return text("customIssueInvalidEmptyFallback", {i.name},
                        "The empty fallback must be a proxy, but " + i.name + " does not exist or is a proxy group");
          },
          [](const GroupLoopIssue& i) {
            const std::string names = joined(i.names, " \u203a ");
            return text("customIssueGroupLoop", {names}, "Proxy groups reference each other in a loop: " + names);
          },
          [](const NoProxySourceIssue&) {
            return text("customIssueNoProxySource", {},
                        "No proxies or proxy providers are selected, so the core rejects this group");
          },
          [](const MissingProvidersIssue& i) {
            const std::string names = joined(i.names, ", ");
            return text("customIssueMissingProviders", {names}, "These proxy providers do not exist: " + names);
          },
          [](const MissingProxiesIssue& i) {
            const std::string names = joined(i.names, ", ");
            return text("customIssueMissingProxies", {names}, "These proxies or policies do not exist: " + names);
          },
          [](const CoreRejectedIssue& i) {
            return text("customIssueCoreRejected", {i.message}, "The core cannot parse this proxy: " + i.message);
          },
          [](const DuplicateNameIssue& i) {
            return text("customIssueDuplicateName", {i.name},
                        "The name " + i.name + " is already used by another proxy or proxy group");
          },
          [](const ReservedNameIssue& i) {
            return text("customIssueReservedName", {i.name},
                        i.name + " is a built-in policy name and cannot be used here");
          },
          [](const EmptyNameIssue&) { return text("customIssueEmptyName", {}, "The name is empty"); },
      },
      issue.kind());
}

LocalizedText describeRuleAction(RuleAction action) {
  struct Entry {
    const char* key;
    const char* english;
  };
  // In the order of the rule actions.
  static constexpr Entry kEntries[] = {
      {"ruleActionDomainDesc", "Match the full domain"},
      {"ruleActionDomainSuffixDesc", "Match a domain suffix"},
      {"ruleActionDomainKeywordDesc", "Match a domain keyword"},
      {"ruleActionDomainRegexDesc", "Match a domain regex"},
      {"ruleActionDomainWildcardDesc", "Wildcard match; only * and ? are supported"},
      {"ruleActionGeositeDesc", "Match domains in Geosite"},
      {"ruleActionIpCidrDesc", "Match an IP address range"},
      {"ruleActionIpCidr6Desc", "Match an IP address range; IP-CIDR6 is just an alias"},
      {"ruleActionIpSuffixDesc", "Match an IP suffix range"},
      {"ruleActionIpAsnDesc", "Match the IP's ASN"},
      {"ruleActionGeoipDesc", "Match the IP's country code"},
      {"ruleActionSrcGeoipDesc", "Match the source IP's country code"},
      {"ruleActionSrcIpAsnDesc", "Match the source IP's ASN"},
      {"ruleActionSrcIpCidrDesc", "Match a source IP address range"},
      {"ruleActionSrcIpSuffixDesc", "Match a source IP suffix range"},
      {"ruleActionDstPortDesc", "Match the destination port range"},
      {"ruleActionSrcPortDesc", "Match the source port range"},
      {"ruleActionInPortDesc", "Match the inbound port"},
      {"ruleActionInTypeDesc", "Match the inbound type"},
      {"ruleActionInUserDesc", "Match the inbound username; separate multiple usernames with /"},
      {"ruleActionInNameDesc", "Match the inbound name"},
      {"ruleActionRematchNameDesc", "Match the rematch name; separate multiple names with /"},
      {"ruleActionProcessPathDesc", "Match by the full process path"},
      {"ruleActionProcessPathRegexDesc", "Match by process path regex"},
      {"ruleActionProcessPathWildcardDesc", "Match by process path wildcard; only * and ? are supported"},
      {"ruleActionProcessNameDesc", "Match by process name; matches the package name on Android"},
      {"ruleActionProcessNameRegexDesc", "Match by process name regex; matches the package name on Android"},
      {"ruleActionProcessNameWildcardDesc", "Match by process name wildcard; only * and ? are supported"},
      {"ruleActionUidDesc", "Match the Linux user ID"},
      {"ruleActionNetworkDesc", "Match TCP or UDP"},
      {"ruleActionDscpDesc", "Match the DSCP mark (tproxy UDP inbound only)"},
      {"ruleActionRuleSetDesc", "Reference a rule set; requires rule-providers"},
      {"ruleActionAndDesc", "Logical rule AND"},
      {"ruleActionOrDesc", "Logical rule OR"},
      {"ruleActionNotDesc", "Logical rule NOT"},
      {"ruleActionSubRuleDesc", "Match into a sub-rule; mind the parentheses"},
      {"ruleActionMatchDesc", "Match all requests, no conditions needed"},
  };
  static_assert(std::size(kEntries) == records::enumValues<RuleAction>().size());
  const auto& entry = kEntries[records::enumIndex(action)];
  return text(entry.key, {}, entry.english);
}

}  // namespace korvel::models
