#include "korvel_app/providers/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/providers/tests/database_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers::testing {
namespace {

models::Rule domainRule(std::int64_t id) {
  return models::Rule{.id = id, .ruleAction = models::RuleAction::DOMAIN, .content = "r" + std::to_string(id) + ".com",
                      .ruleTarget = std::string("DIRECT")};
}

struct GlobalSide {
  static auto provider() { return globalRulesProvider; }
  static std::string where() { return "profile_id IS NULL"; }
};
struct ProfileSide {
  static auto provider() { return profileRulesProvider(1); }
  static std::string where() { return "profile_id = 1"; }
};

template <class Side>
class RuleListTest : public NotifierTest {
 protected:
  void SetUp() override {
    await(insertProfile(1));
    keep = container.listen(Side::provider(), [](const auto&) {});
    waitForData(Side::provider());
  }
  auto& rules() { return *container.read(Side::provider().notifier()); }
  std::string tableOrder() {
    return rawOne("SELECT group_concat(id) FROM (SELECT id FROM rules WHERE " + Side::where() + " ORDER BY \"order\")");
  }
  std::string stateOrder() {
    std::string out;
    for (const auto& rule : rules().currentValue()) out += (out.empty() ? "" : ",") + std::to_string(rule.id);
    return out;
  }

  Subscription keep;
};

using RuleSides = ::testing::Types<GlobalSide, ProfileSide>;
TYPED_TEST_SUITE(RuleListTest, RuleSides);

TYPED_TEST(RuleListTest, EditsKeepTheListAndTheTableInOneOrder) {
  auto& rules = this->rules();
  rules.putRule(domainRule(1));
  rules.putAll({domainRule(2), domainRule(3)});  // before the first
  EXPECT_EQ(this->stateOrder(), "2,3,1");
  rules.putRule(domainRule(4));  // a new one goes to the top
  this->drain();
  EXPECT_EQ(this->tableOrder(), "4,2,3,1");

  this->rawExec("CREATE TABLE written (id INTEGER)");
  this->rawExec("CREATE TRIGGER count_writes AFTER UPDATE ON rules BEGIN INSERT INTO written VALUES (NEW.id); END");
  rules.order(0, 3);
  this->drain();
  EXPECT_EQ(this->rawOne("SELECT group_concat(id) FROM written"), "4");  // only the moved rule

  auto edited = domainRule(3);
  edited.content = "edited.com";
  rules.putRule(edited);  // keeps its place
  rules.deleteRules({2});
  EXPECT_EQ(this->stateOrder(), "3,1,4");
  this->drain();
  EXPECT_EQ(this->tableOrder(), "3,1,4");
  EXPECT_EQ(this->stateOrder(), "3,1,4");
  EXPECT_EQ(this->rawOne("SELECT content FROM rules WHERE id = 3"), "edited.com");
  EXPECT_TRUE(this->banners.empty());
}

TYPED_TEST(RuleListTest, ABatchWithARefusedRuleWritesNoneOfIt) {
  auto& rules = this->rules();
  rules.putAll({domainRule(1), domainRule(2)});
  this->drain();
  this->refuseWrites("rules", 7);
  rules.putAll({domainRule(6), domainRule(7)});
  EXPECT_EQ(this->stateOrder(), "6,7,1,2");
  this->drain();
  EXPECT_EQ(this->stateOrder(), "1,2");
  EXPECT_EQ(this->tableOrder(), "1,2");
  EXPECT_EQ(this->banners.size(), 1u);
}

TEST_F(NotifierTest, AProfilesRulesAreReplacedAsAWhole) {
  await(insertProfile(1));
  await(insertRule(1, 1));
  await(insertRule(2, 1));
  await(insertRule(3, std::nullopt));
  auto keep = container.listen(profileRulesProvider(1), [](const auto&) {});
  auto& rules = *container.read(profileRulesProvider(1).notifier());
  processEventsUntil([&] { return rules.currentValue().size() == 2; }, korvel::testing::kSafetyTimeout);
  rules.putAllOrdered({domainRule(5), domainRule(1)});
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM rules WHERE profile_id = 1 ORDER BY \"order\")"), "5,1");
  EXPECT_EQ(rawOne("SELECT count(*) FROM rules WHERE profile_id IS NULL"), "1");  // the global rule stays
  EXPECT_EQ(rules.currentValue().size(), 2u);
  EXPECT_EQ(rules.currentValue()[0].order, rawOne("SELECT \"order\" FROM rules WHERE id = 5"));
}

TEST_F(NotifierTest, DuplicatedRulesLandRightBelowTheirSources) {
  await(insertProfile(1));
  auto keep = container.listen(profileRulesProvider(1), [](const auto&) {});
  auto& rules = *container.read(profileRulesProvider(1).notifier());
  waitForData(profileRulesProvider(1));
  rules.putAll({domainRule(1), domainRule(2), domainRule(3)});
  drain();
  const auto before = rules.currentValue();

  auto copyOf = [](std::int64_t source, std::int64_t id) {
    auto copy = domainRule(source);
    copy.id = id;
    return copy;
  };
  rules.insertAfter({{1, copyOf(1, 11)}, {2, copyOf(2, 12)}, {3, copyOf(3, 13)}, {99, copyOf(1, 14)}});
  auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const auto& rule : rules.currentValue()) out.push_back(rule.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 11, 2, 12, 3, 13}));
  const auto after = rules.currentValue();
  EXPECT_LT(*before[0].order, *after[1].order);
  EXPECT_LT(*after[1].order, *before[1].order);
  EXPECT_LT(*before[2].order, *after[5].order);  // after the last one: an open bound
  drain();
  EXPECT_EQ(rawOne("SELECT group_concat(id) FROM (SELECT id FROM rules WHERE profile_id = 1 ORDER BY \"order\")"),
            "1,11,2,12,3,13");

  rules.insertAfter({{99, copyOf(1, 15)}});  // no source: nothing
  EXPECT_EQ(ids().size(), 6u);
  EXPECT_TRUE(banners.empty());
}

}  // namespace
}  // namespace korvel::providers::testing
