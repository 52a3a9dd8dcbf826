#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/custom_checks.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using models::CustomCheckInput;
using models::CustomProfileIssues;

// One group "G" of `members` entries, the last of which names nothing.
CustomCheckInput inputOf(int members, const std::string& missing, int rules = 0) {
  std::vector<std::string> names(static_cast<std::size_t>(members - 1), "DIRECT");
  names.push_back(missing);
  std::vector<models::Rule> ruleList;
  for (int i = 0; i < rules; ++i)
    ruleList.push_back(models::Rule{.id = i, .ruleAction = models::RuleAction::MATCH, .ruleTarget = "G"});
  return CustomCheckInput{
      .data = {.proxyGroups = {models::ProxyGroup{.id = 1, .name = "G", .proxies = List<std::string>(names)}},
               .ruleTargets = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "G"}},
      .rules = ruleList};
}

CustomProfileIssues issuesMissing(const std::string& name) {
  return {.proxyGroups = {{1, {models::MissingProxiesIssue{.names = {name}}}}}};
}

bool settle(const CustomProfileIssuesChecker& checker) {
  return korvel::testing::processEventsUntil([&] { return !checker.checking(); }, korvel::testing::kSafetyTimeout);
}

TEST(CustomProfileIssuesChecker, SmallChecksRunAtOnceLargeOnesInTheBackground) {
  std::vector<CustomProfileIssues> heard;
  CustomProfileIssuesChecker checker([&](const CustomProfileIssues& issues) { heard.push_back(issues); });

  checker.recheck(inputOf(1999, "first"));
  EXPECT_FALSE(checker.checking());
  EXPECT_EQ(checker.issues(), issuesMissing("first"));

  // 2000 work units: the previous issues stand until the background result arrives.
  checker.recheck(inputOf(2000, "second"));
  EXPECT_TRUE(checker.checking());
  EXPECT_EQ(checker.issues(), issuesMissing("first"));
  ASSERT_TRUE(settle(checker));
  EXPECT_EQ(checker.issues(), issuesMissing("second"));

  // Rules count too: 1999 members and one rule reach the limit.
  checker.recheck(inputOf(1999, "third", 1));
  EXPECT_TRUE(checker.checking());
  ASSERT_TRUE(settle(checker));
  EXPECT_EQ(checker.issues(), issuesMissing("third"));

  EXPECT_EQ(heard, (std::vector<CustomProfileIssues>{issuesMissing("first"), issuesMissing("second"),
                                                     issuesMissing("third")}));

  checker.recheck(std::nullopt);  // data still loading
  EXPECT_TRUE(checker.issues().empty());
}

TEST(CustomProfileIssuesChecker, TheNewestInputWins) {
  std::vector<CustomProfileIssues> heard;
  CustomProfileIssuesChecker checker([&](const CustomProfileIssues& issues) { heard.push_back(issues); });
  checker.recheck(inputOf(20000, "older"));
  checker.recheck(inputOf(20000, "middle"));
  checker.recheck(inputOf(20000, "newest"));
  ASSERT_TRUE(settle(checker));
  EXPECT_EQ(heard, std::vector<CustomProfileIssues>{issuesMissing("newest")});

  // A small check made while a large one runs is the one that stays.
  heard.clear();
  checker.recheck(inputOf(20000, "large"));
  checker.recheck(inputOf(10, "small"));
  EXPECT_EQ(checker.issues(), issuesMissing("small"));
  ASSERT_TRUE(settle(checker));
  EXPECT_EQ(checker.issues(), issuesMissing("small"));
  EXPECT_EQ(heard, std::vector<CustomProfileIssues>{issuesMissing("small")});
}

TEST(CustomProfileIssuesChecker, ADestroyedCheckerHearsNothing) {
  int heard = 0;
  {
    CustomProfileIssuesChecker checker([&](const CustomProfileIssues&) { ++heard; });
    checker.recheck(inputOf(20000, "late"));
  }
  // Let the worker finish and its continuation run.
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(heard, 0);
}

TEST(CheckGroupIssues, AtOnceBelowTheLimitElseInTheBackground) {
  const auto small = inputOf(1999, "ghost");
  korvel::testing::TaskProbe<models::CustomIssues> now(checkGroupIssues(small.data.proxyGroups[0], small.data));
  ASSERT_TRUE(now.done());  // no event loop turn needed
  EXPECT_EQ(now.get(), models::CustomIssues{models::MissingProxiesIssue{.names = {"ghost"}}});

  const auto large = inputOf(2000, "ghost");
  korvel::testing::TaskProbe<models::CustomIssues> later(checkGroupIssues(large.data.proxyGroups[0], large.data));
  EXPECT_FALSE(later.done());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return later.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(later.get(), models::CustomIssues{models::MissingProxiesIssue{.names = {"ghost"}}});
}

// The edited group "G" named `name`, against a profile whose one stored group has `members`
// entries.
struct GroupCheckCase {
  models::ProxyGroup group;
  models::CustomProfileData data;
};
GroupCheckCase editedGroup(int members, const std::string& name) {
  const CustomCheckInput input = inputOf(members, "ghost");
  models::ProxyGroup group = input.data.proxyGroups[0];
  group.name = name;
  return {group, input.data};
}

models::CustomIssues issuesOfName(const std::string& name) {
  models::CustomIssues issues = {models::MissingProxiesIssue{.names = {"ghost"}}};
  if (name.empty()) issues = {models::EmptyNameIssue{}, models::MissingProxiesIssue{.names = {"ghost"}}};
  if (name == "REJECT") issues = {models::ReservedNameIssue{.name = "REJECT"}, models::MissingProxiesIssue{.names = {"ghost"}}};
  return issues;
}

TEST(ProxyGroupIssueCheck, AtOnceBelowTheLimitAndOnlyTheNewestFromIt) {
  std::vector<models::CustomIssues> heard;
  ProxyGroupIssueCheck check([&](models::CustomIssues issues) { heard.push_back(std::move(issues)); });

  auto small = editedGroup(1999, "");
  check.schedule(small.group, small.data);
  EXPECT_FALSE(check.checking());
  EXPECT_EQ(heard, std::vector<models::CustomIssues>{issuesOfName("")});

  // Typing in a large profile: the edits made while a check runs collapse into the newest.
  heard.clear();
  for (const std::string name : {"", "R", "RE", "REJECT"}) {
    auto large = editedGroup(2000, name);
    check.schedule(large.group, large.data);
  }
  EXPECT_TRUE(check.checking());
  EXPECT_TRUE(heard.empty());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !check.checking(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(heard, std::vector<models::CustomIssues>{issuesOfName("REJECT")});

  // A small check while a large one runs wins: the large result never arrives after it.
  heard.clear();
  auto large = editedGroup(2000, "");
  check.schedule(large.group, large.data);
  check.schedule(small.group, small.data);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !check.checking(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(heard, std::vector<models::CustomIssues>{issuesOfName("")});

  // Cancelled: nothing scheduled before arrives.
  heard.clear();
  check.schedule(large.group, large.data);
  check.cancel();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !check.checking(); }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace korvel::common
