#include "korvel_app/screens/custom/group_members/member_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace korvel::models::detail {
void PrintTo(const Member& member, std::ostream* out) { *out << records::enumName(member.kind) << " " << member.name; }
}  // namespace korvel::models::detail

namespace korvel::screens::custom::detail {
namespace {

using models::ProxyGroup;
using models::ProxyProviderOptions;
using K = MemberKind;

Member proxy(const char* name) { return {K::proxy, name}; }
Member provider(const char* name) { return {K::provider, name}; }
Member filter(const char* pattern) { return {K::filter, pattern}; }
Member exclude(const char* pattern) { return {K::excludeFilter, pattern}; }
const Member kAllProxies{K::allProxies, "*"};

ProxyGroup groupOf(std::vector<std::string> proxies, std::vector<std::string> use = {}) {
  ProxyGroup group{.name = "g"};
  if (!proxies.empty()) group.proxies = List<std::string>(std::move(proxies));
  if (!use.empty()) group.use = List<std::string>(std::move(use));
  return group;
}

TEST(GroupMembers, AProviderStandsAtItsPositionAndLosesItAtTheEnd) {
  ProxyGroup group = groupOf({"A", "B"}, {"X"});
  group.usePosition = Map<std::string, std::int64_t>{{"X", 1}};
  EXPECT_EQ(readEntries<GroupMembers>(group), (std::vector<Member>{proxy("A"), provider("X"), proxy("B")}));

  const ProxyGroup moved = applyEntries<GroupMembers>(group, {proxy("A"), proxy("B"), provider("X")});
  EXPECT_EQ(moved.usePosition, std::nullopt);
  EXPECT_EQ(moved.memberLayout, std::nullopt);
  EXPECT_EQ(readEntries<GroupMembers>(moved), (std::vector<Member>{proxy("A"), proxy("B"), provider("X")}));
}

TEST(GroupMembers, OnlyAnOrderOutOfKindOrderIsLaidOut) {
  ProxyGroup group = groupOf({"A"}, {"X"});
  group.includeAllProxies = true;
  group.filter = "^HK`^JP";
  group.excludeFilter = "test";
  const std::vector<Member> inOrder = {proxy("A"),    provider("X"), kAllProxies,
                                       filter("^HK"), filter("^JP"), exclude("test")};
  EXPECT_EQ(readEntries<GroupMembers>(group), inOrder);
  EXPECT_EQ(applyEntries<GroupMembers>(group, inOrder), group) << "nothing changed, nothing written";

  // A filter moved to the top: the layout names only what comes before the ordered tail.
  const std::vector<Member> filterFirst = {filter("^JP"), proxy("A"),    provider("X"),
                                           kAllProxies,   filter("^HK"), exclude("test")};
  const ProxyGroup moved = applyEntries<GroupMembers>(group, filterFirst);
  EXPECT_EQ(moved.memberLayout, (List<std::string>{"filter"}));
  EXPECT_EQ(moved.filter, "^JP`^HK");
  EXPECT_EQ(readEntries<GroupMembers>(moved), filterFirst);
}

TEST(GroupMembers, EmptiedKindsClearTheirFields) {
  ProxyGroup group = groupOf({"A"});
  group.includeAllProxies = true;
  group.filter = "x";
  const ProxyGroup cleared = applyEntries<GroupMembers>(group, {});
  EXPECT_EQ(cleared.proxies, std::nullopt);
  EXPECT_EQ(cleared.includeAllProxies, std::nullopt);
  EXPECT_EQ(cleared.filter, std::nullopt);

  // An empty list that stays empty is no change.
  ProxyGroup empty = groupOf({});
  empty.proxies = List<std::string>();
  EXPECT_EQ(applyEntries<GroupMembers>(empty, {}), empty);
}

TEST(GroupMembers, WritingAndReadingBackKeepEveryOrder) {
  const ProxyGroup base = groupOf({});
  std::vector<Member> entries = {proxy("A"), provider("X"), proxy("B"), kAllProxies, filter("f"), exclude("e")};
  std::sort(entries.begin(), entries.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
  int orders = 0;
  do {
    const ProxyGroup written = applyEntries<GroupMembers>(base, entries);
    ASSERT_EQ(readEntries<GroupMembers>(written), entries) << "order " << orders;
    ++orders;
  } while (std::next_permutation(entries.begin(), entries.end(),
                                 [](const Member& a, const Member& b) { return a.name < b.name; }));
  EXPECT_EQ(orders, 720);
}

TEST(GroupMembers, AStoredLayoutSkipsWhatItCannotPlace) {
  ProxyGroup group = groupOf({"A", "B"});
  group.filter = "f";
  group.memberLayout = List<std::string>{"nonsense", "filter", "filter", "provider", "proxy"};
  EXPECT_EQ(readEntries<GroupMembers>(group), (std::vector<Member>{filter("f"), proxy("A"), proxy("B")}));
}

TEST(ProviderFilters, FiltersAreTheOnlyEntriesAndTheirOrderIsKept) {
  ProxyProviderOptions options;
  options.filter = "a`b";
  options.excludeFilter = "c";
  EXPECT_EQ(readEntries<ProviderFilters>(options), (std::vector<Member>{filter("a"), filter("b"), exclude("c")}));

  const std::vector<Member> excludeFirst = {exclude("c"), filter("b"), filter("a")};
  const ProxyProviderOptions moved = applyEntries<ProviderFilters>(options, excludeFirst);
  EXPECT_EQ(moved.filter, "b`a");
  EXPECT_EQ(moved.memberLayout, (List<std::string>{"excludeFilter"}));
  EXPECT_EQ(readEntries<ProviderFilters>(moved), excludeFirst);
}

}  // namespace
}  // namespace korvel::screens::custom::detail
