#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/models/loop_analysis.h"

namespace korvel::models {
namespace {

using Names = std::vector<std::string>;

Names names(const std::optional<List<std::string>>& path) {
  return path ? Names(path->begin(), path->end()) : Names{};
}

LoopGroup loopGroup(std::int64_t id, std::string name, Names members, bool openAll = false) {
  return LoopGroup{.id = id, .name = std::move(name), .proxies = members, .includesAllProxiesUnfiltered = openAll};
}

Memberships membershipsOf(const std::vector<LoopGroup>& groups) {
  std::vector<std::pair<std::string, List<std::string>>> entries;
  for (const auto& g : groups) entries.emplace_back(g.name, g.proxies);
  return entries;
}

Names closing(const DialLoops& loops) { return Names(loops.closingProxies.begin(), loops.closingProxies.end()); }

TEST(StronglyConnectedComponents, NumbersComponentsInCompletionOrder) {
  EXPECT_TRUE(stronglyConnectedComponents({}).empty());
  // 0 -> 1 -> 2 -> 1, 3 alone, 2 -> 3
  const auto comp = stronglyConnectedComponents({{1}, {2}, {1, 3}, {}});
  EXPECT_EQ(comp[1], comp[2]);
  EXPECT_NE(comp[0], comp[1]);
  EXPECT_LT(comp[3], comp[1]);  // what a component reaches completes first
  EXPECT_LT(comp[1], comp[0]);
}

TEST(GroupLoops, Paths) {
  struct Case {
    std::vector<LoopGroup> groups;
    const char* start;
    Names path;
  };
  const Case cases[] = {
      {{loopGroup(1, "A", {"B"}), loopGroup(2, "B", {"A"})}, "A", {"A", "B", "A"}},
      {{loopGroup(1, "A", {"B"}), loopGroup(2, "B", {"A"})}, "B", {"B", "A", "B"}},
      {{loopGroup(1, "A", {"DIRECT", "A"})}, "A", {"A", "A"}},
      {{loopGroup(1, "A", {"B"}), loopGroup(2, "B", {"C"}), loopGroup(3, "C", {"B"})}, "A", {}},
      {{loopGroup(1, "A", {"B"}), loopGroup(2, "B", {"C"}), loopGroup(3, "C", {"B"})}, "B", {"B", "C", "B"}},
      // member order decides which loop is found first
      {{loopGroup(1, "A", {"p", "C", "B"}), loopGroup(2, "B", {"A"}), loopGroup(3, "C", {"A"})}, "A", {"A", "C", "A"}},
      {{loopGroup(1, "A", {"x"})}, "missing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(findLoopPath(c.start, membershipsOf(c.groups))), c.path) << c.start;

  const auto looping = loopingGroupNames(membershipsOf({loopGroup(1, "A", {"B"}), loopGroup(2, "B", {"C"}),
                                                        loopGroup(3, "C", {"B"}), loopGroup(4, "D", {"D"}),
                                                        loopGroup(5, "E", {"A", "p"})}));
  EXPECT_EQ(looping, (Set<std::string>{"B", "C", "D"}));
}

TEST(GroupLoops, AnEditedGroupReplacesItsStoredSelf) {
  const std::vector<LoopGroup> stored{loopGroup(1, "A", {"B"}), loopGroup(2, "B", {"A"})};
  EXPECT_EQ(names(groupLoopPath(stored[0], stored)), (Names{"A", "B", "A"}));
  EXPECT_EQ(names(groupLoopPath(loopGroup(1, "A", {"p"}), stored)), Names{});
  // A renamed group no longer hides the stored one's name.
  EXPECT_EQ(names(groupLoopPath(loopGroup(1, "A2", {"B"}), stored)), Names{});
  EXPECT_EQ(names(groupLoopPath(loopGroup(3, "C", {"A"}), stored)), Names{});
}

TEST(GroupLoops, LongChainsDoNotExhaustTheStack) {
  constexpr int kGroups = 100'000;
  std::vector<std::pair<std::string, List<std::string>>> entries;
  entries.reserve(kGroups);
  for (int i = 0; i < kGroups; ++i)
    entries.emplace_back("g" + std::to_string(i), List<std::string>{"g" + std::to_string((i + 1) % kGroups)});
  const Memberships chain(std::move(entries));
  const auto path = findLoopPath("g0", chain);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->size(), std::size_t(kGroups) + 1);
  EXPECT_EQ(loopingGroupNames(chain).size(), std::size_t(kGroups));

  // A dialer link that closes a cycle through the whole chain.
  std::vector<LoopGroup> groups;
  groups.reserve(kGroups);
  for (int i = 0; i < kGroups; ++i)
    groups.push_back(loopGroup(i, "g" + std::to_string(i), {i + 1 < kGroups ? "g" + std::to_string(i + 1) : "P"}));
  EXPECT_EQ(closing(analyzeDialerLoops(groups, {{"P", "g0"}})), Names{"P"});
  EXPECT_TRUE(dialerLinkLoops(groups, {}, "P", "g0"));

  std::vector<std::vector<int>> line(kGroups);
  for (int i = 0; i + 1 < kGroups; ++i) line[i] = {i + 1};
  const auto comp = stronglyConnectedComponents(line);
  EXPECT_EQ(comp[kGroups - 1], 0);
  EXPECT_EQ(comp[0], kGroups - 1);
}


std::vector<std::string> issuesOf(const DialLoops& loops, const std::string& group) {
  std::vector<std::string> out;
  if (const auto* issues = loops.issuesByGroup.find(group))
    for (const auto& i : *issues) out.push_back(i.proxy + ">" + i.target);
  return out;
}

TEST(DialerLoops, Cases) {
  // P is a member of G and dials through G.
  auto loops = analyzeDialerLoops({loopGroup(1, "G", {"P"})}, {{"P", "G"}});
  EXPECT_EQ(closing(loops), Names{"P"});
  EXPECT_EQ(issuesOf(loops, "G"), Names{"P>G"});

  // P and Q dial through each other: both close, no cycle passes through the group.
  loops = analyzeDialerLoops({loopGroup(1, "G", {"P", "Q"})}, {{"P", "Q"}, {"Q", "P"}});
  EXPECT_EQ(closing(loops), (Names{"P", "Q"}));
  EXPECT_TRUE(loops.issuesByGroup.empty());

  // A proxy dialing itself closes; only a group of its own name lists the link.
  loops = analyzeDialerLoops({loopGroup(1, "G", {"P"})}, {{"P", "P"}});
  EXPECT_EQ(closing(loops), Names{"P"});
  EXPECT_TRUE(loops.issuesByGroup.empty());
  loops = analyzeDialerLoops({loopGroup(1, "G", {"P"}), loopGroup(2, "P", {"x"})}, {{"P", "P"}});
  EXPECT_EQ(issuesOf(loops, "P"), Names{"P>P"});

  // A proxy that no group lists is left out.
  loops = analyzeDialerLoops({loopGroup(1, "G", {"P"})}, {{"X", "G"}});
  EXPECT_TRUE(closing(loops).empty());
  EXPECT_EQ(analyzeDialerLoops({loopGroup(1, "G", {"P"})}, {}), DialLoops{});

  // An open group gains every linked proxy as a member; with a filter it does not.
  loops = analyzeDialerLoops({loopGroup(1, "All", {}, true), loopGroup(2, "G", {"P"})}, {{"P", "All"}});
  EXPECT_EQ(closing(loops), Names{"P"});
  EXPECT_EQ(issuesOf(loops, "All"), Names{"P>All"});
  loops = analyzeDialerLoops({loopGroup(1, "All", {}, false), loopGroup(2, "G", {"P"})}, {{"P", "All"}});
  EXPECT_TRUE(closing(loops).empty());

  // A longer cycle through two groups: P -> H -> G -> P.
  loops = analyzeDialerLoops({loopGroup(1, "G", {"P"}), loopGroup(2, "H", {"G"}), loopGroup(3, "K", {"P"})}, {{"P", "H"}});
  EXPECT_EQ(closing(loops), Names{"P"});
  EXPECT_EQ(issuesOf(loops, "G"), Names{"P>H"});
  EXPECT_EQ(issuesOf(loops, "H"), Names{"P>H"});
  EXPECT_TRUE(issuesOf(loops, "K").empty());
}

TEST(DialerLoops, ManyLinksUseSeveralWords) {
  // 33 links: the proxies p0..p32 each dial through the group that lists them.
  std::vector<LoopGroup> groups;
  std::vector<std::pair<std::string, std::string>> dialers;
  for (int i = 0; i < 33; ++i) {
    groups.push_back(loopGroup(i, "g" + std::to_string(i), {"p" + std::to_string(i)}));
    dialers.emplace_back("p" + std::to_string(i), i == 32 ? "g32" : "DIRECT");
  }
  const auto loops = analyzeDialerLoops(groups, dialers);
  EXPECT_EQ(closing(loops), Names{"p32"});
  EXPECT_EQ(issuesOf(loops, "g32"), Names{"p32>g32"});
  EXPECT_TRUE(issuesOf(loops, "g0").empty());
}

TEST(DialerLoops, EditedTargets) {
  const std::vector<LoopGroup> groups{loopGroup(1, "G", {"P", "Q"}), loopGroup(2, "H", {"G"}), loopGroup(3, "Other", {"R"})};
  const Map<std::string, std::string> dialers{{"Q", "DIRECT"}};
  struct Case {
    const char* proxy;
    const char* target;
    bool loops;
  };
  const Case cases[] = {
      {"P", "P", true},     {"P", "G", true},      {"P", "H", true},  {"P", "Other", false},
      {"P", "DIRECT", false}, {"P", "Q", false},   {"Q", "G", true},  {"Unlisted", "G", false},
      {"R", "Other", true}, {"R", "G", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dialerLinkLoops(groups, dialers, c.proxy, c.target), c.loops) << c.proxy << " via " << c.target;

  // An open group will list a proxy once it has a dialer.
  const std::vector<LoopGroup> open{loopGroup(1, "All", {}, true), loopGroup(2, "G", {"P"})};
  EXPECT_TRUE(dialerLinkLoops(open, {}, "P", "All"));
  EXPECT_FALSE(dialerLinkLoops({loopGroup(1, "All", {}, false), loopGroup(2, "G", {"P"})}, {}, "P", "All"));
}

TEST(DialerLoops, LoopingTargetsAreThoseEveryEditedTargetCheckRefuses) {
  // Q dials through P, and K lists Q: from P, choosing Q or K leads back through Q's dialer.
  const std::vector<LoopGroup> groups{loopGroup(1, "G", {"P", "Q"}), loopGroup(2, "H", {"G"}),
                                      loopGroup(3, "Other", {"R"}), loopGroup(4, "K", {"Q"}),
                                      loopGroup(5, "All", {}, true)};
  const Map<std::string, std::string> dialers{{"Q", "P"}, {"R", "DIRECT"}};
  struct Case {
    const char* proxy;
    Names looping;
  };
  const Case cases[] = {
      {"P", {"P", "G", "H", "Q", "K", "All"}},
      {"R", {"R", "Other", "All"}},
      {"Unlisted", {"Unlisted"}},
  };
  const Names candidates{"P", "Q", "R", "G", "H", "K", "Other", "All", "DIRECT", "Unlisted", "nowhere"};
  for (const auto& c : cases) {
    const Set<std::string> looping = loopingDialerTargets(groups, dialers, c.proxy);
    EXPECT_EQ(looping, Set<std::string>(c.looping)) << c.proxy;
    for (const auto& target : candidates)
      EXPECT_EQ(looping.contains(target), dialerLinkLoops(groups, dialers, c.proxy, target))
          << c.proxy << " via " << target;
  }
}

}  // namespace
}  // namespace korvel::models
