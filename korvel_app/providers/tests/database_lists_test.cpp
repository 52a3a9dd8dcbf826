#include "korvel_app/providers/database_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/database.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using database::testing::DbTest;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;

class DatabaseListsTest : public DbTest {
 protected:
  DatabaseListsTest()
      : container({databaseBindingProvider.overrideWithBuild(
            [this](Ref) { return DatabaseBinding{.db = &db(), .showErrorBanner = {}}; })}) {}

  void putGroups(std::int64_t profileId, std::vector<std::string> names) {
    std::vector<models::ProxyGroup> groups;
    for (const auto& name : names) {
      models::ProxyGroup group;
      group.id = ++_lastId;
      group.name = name;
      groups.push_back(group);
    }
    await(db().batch([&](database::Batch& batch) {
      for (const auto& group : groups)
        batch.insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group, profileId));
    }));
  }
  template <class P, class V>
  void waitFor(const P& provider, const V& expected) {
    processEventsUntil(
        [&] {
          const auto state = container.read(provider);
          return state.valueOrNull() && *state.valueOrNull() == expected;
        },
        kSafetyTimeout);
    const auto state = container.read(provider);
    ASSERT_TRUE(state.valueOrNull());
    EXPECT_EQ(*state.valueOrNull(), expected);
  }

  ProviderContainer container;

 private:
  std::int64_t _lastId = 0;
};

TEST_F(DatabaseListsTest, GroupNamesAndCountsFollowTheTable) {
  await(insertProfile(1));
  await(insertProfile(2));
  putGroups(1, {"Out", "Auto"});
  auto names = container.listen(customGroupNamesProvider, [](const auto&) {});
  auto counts = container.listen(profileGroupsCountProvider(1), [](const auto&) {});
  auto none = container.listen(profileGroupsCountProvider(2), [](const auto&) {});
  waitFor(customGroupNamesProvider, Set<std::string>{"Out", "Auto"});
  waitFor(profileGroupsCountProvider(1), std::int64_t{2});
  waitFor(profileGroupsCountProvider(2), std::int64_t{0});

  putGroups(2, {"Out", "Media"});
  waitFor(customGroupNamesProvider, Set<std::string>{"Out", "Auto", "Media"});
  waitFor(profileGroupsCountProvider(2), std::int64_t{2});
}

TEST_F(DatabaseListsTest, EachProfileHasItsOwnRules) {
  await(insertProfile(1));
  await(insertProfile(2));
  await(insertRule(10, 1));
  await(insertRule(11, 2, models::RuleAction::DOMAIN, "b.com"));
  auto first = container.listen(profileRulesProvider(1), [](const auto&) {});
  auto second = container.listen(profileRulesProvider(2), [](const auto&) {});
  processEventsUntil([&] { return container.read(profileRulesProvider(2)).hasValue(); }, kSafetyTimeout);
  processEventsUntil([&] { return container.read(profileRulesProvider(1)).hasValue(); }, kSafetyTimeout);
  const auto rules1 = container.read(profileRulesProvider(1));
  const auto rules2 = container.read(profileRulesProvider(2));
  ASSERT_EQ(rules1.valueOrNull()->size(), 1u);
  EXPECT_EQ(rules1.valueOrNull()->front().id, 10);
  ASSERT_EQ(rules2.valueOrNull()->size(), 1u);
  EXPECT_EQ(rules2.valueOrNull()->front().content, "b.com");
}

}  // namespace
}  // namespace korvel::providers
