#pragma once

// Cycles among the names of a custom profile: groups that reach themselves through their
// members, and dialer links (a custom proxy dialing out through another proxy or group)
// that lead back to their proxy. Every walk here is iterative, so chains of any length are
// safe for the stack.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/custom_issue.h"
#include "platform/records/record.h"

namespace korvel::models {

// What the analyses read of a proxy group.
struct LoopGroup {
  std::int64_t id = 0;
  std::string name;
  List<std::string> proxies;  // members; an absent list is empty
  // Includes all proxies with no filter, exclude filter or exclude type set.
  bool includesAllProxiesUnfiltered = false;
};

// The component number of every node of a graph given as adjacency lists (Tarjan). A
// component is numbered after every component it can reach.
std::vector<int> stronglyConnectedComponents(const std::vector<std::vector<int>>& adjacency);

// Group name -> member names.
using Memberships = Map<std::string, List<std::string>>;

// A chain of memberships from `start` back to `start` (both ends included), the first one
// found in member order; nothing when there is none. Members that are not keys (proxies,
// built-in policies) end a chain.
std::optional<List<std::string>> findLoopPath(const std::string& start, const Memberships& memberships);

// The loop path of `group` as if it replaced the group of the same id among `groups`.
std::optional<List<std::string>> groupLoopPath(const LoopGroup& group, const std::vector<LoopGroup>& groups);

// The names of the groups that lie on a membership cycle: their component holds another
// group, or they list themselves.
Set<std::string> loopingGroupNames(const Memberships& memberships);

// Which dialer links close a cycle, and which links lie on a cycle through each group.
struct DialLoops {
  Set<std::string> closingProxies;
  Map<std::string, List<DialerLoopIssue>> issuesByGroup;
  KORVEL_RECORD(DialLoops, closingProxies, issuesByGroup)
};

// `dialers`: custom proxy name -> dialer target. Proxies that no group lists are left out.
DialLoops analyzeDialerLoops(const std::vector<LoopGroup>& groups, const Map<std::string, std::string>& dialers);

// Whether dialing `proxy` through `target` (a target being edited, not the stored one) would
// lead back to `proxy`. Open groups count as listing `proxy` when it has no stored dialer
// yet; a proxy that no group lists never loops.
bool dialerLinkLoops(const std::vector<LoopGroup>& groups, const Map<std::string, std::string>& dialers,
                     const std::string& proxy, const std::string& target);

// Every target for which dialerLinkLoops answers true, for choosing among many at once:
// `proxy` itself and, when some group lists it, every name that leads back to it.
Set<std::string> loopingDialerTargets(const std::vector<LoopGroup>& groups,
                                      const Map<std::string, std::string>& dialers, const std::string& proxy);

}  // namespace korvel::models
