#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "platform/async/microtask.h"
#include "platform/async/stream.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using container::ProviderContainer;
using container::Ref;
using models::CustomProfileIssues;
using models::CustomProxy;
using models::ProxyGroup;

ProxyGroup group(std::int64_t id, std::string name, std::vector<std::string> members) {
  ProxyGroup g;
  g.id = id;
  g.name = std::move(name);
  g.proxies = List<std::string>(std::move(members));
  return g;
}

// A group of `members` entries, one of them naming the missing proxy `ghost`.
ProxyGroup groupWithGhost(std::size_t members, const std::string& ghost) {
  std::vector<std::string> names(members - 1, "DIRECT");
  names.push_back(ghost);
  return group(1, "Out", std::move(names));
}

CustomProxy proxy(std::int64_t id, const std::string& name, Json extra = Json::object()) {
  std::vector<std::pair<std::string, AnyValue>> definition{{"name", AnyValue(Json(name))},
                                                           {"type", AnyValue(Json("ss"))}};
  for (const auto& [key, value] : extra.items()) definition.emplace_back(key, AnyValue(value));
  return CustomProxy{.id = id, .definition = Map<std::string, AnyValue>(std::move(definition))};
}

// The ghost named by the group's missing-proxies issue, or "" without one.
std::string ghostOf(const CustomProfileIssues& issues) {
  const auto* group = issues.proxyGroups.find(1);
  if (!group) return "";
  for (const auto& issue : *group)
    if (const auto* missing = issue.as<models::MissingProxiesIssue>()) return missing->names.front();
  return "";
}

class CustomIssuesTest : public ::testing::Test {
 protected:
  CustomIssuesTest()
      : container({proxyGroupsProvider(7).overrideWithBuild([this](Ref, ProxyGroups&) { return groups.stream(); }),
                   customProxiesProvider.overrideWithBuild([this](Ref, CustomProxies&) { return proxies.stream(); }),
                   proxyDialersProvider(7).overrideWithBuild([this](Ref, ProxyDialers&) { return dialers.stream(); }),
                   clashProvidersProvider.overrideWithBuild([this](Ref, ClashProviders&) { return providers.stream(); }),
                   profileRulesProvider(7).overrideWithBuild([this](Ref, ProfileRules&) { return rules.stream(); }),
                   profilesProvider.overrideWithBuild([](Ref, Profiles&) { return List<models::Profile>{}; }),
                   coreHandlerProvider.overrideWithBuild(
                       [core = core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}) {
    subscription = container.listen(customProfileIssuesProvider(7),
                                    [this](const CustomProfileIssues& issues) { published.push_back(ghostOf(issues)); });
  }

  void load(ProxyGroup first, std::size_t ruleCount = 0) {
    groups.add(List<ProxyGroup>{std::move(first)});
    proxies.add(List<CustomProxy>{});
    dialers.add(DialerTargets{});
    providers.add(List<models::ClashProvider>{});
    setRules(ruleCount);
  }
  void setRules(std::size_t count) {
    std::vector<models::Rule> list;
    for (std::size_t i = 0; i < count; ++i)
      list.push_back(models::Rule{.id = static_cast<std::int64_t>(i + 1), .ruleAction = models::RuleAction::MATCH,
                                  .ruleTarget = "DIRECT"});
    rules.add(List<models::Rule>(std::move(list)));
    async::drainMicrotasks();
  }
  std::string shown() { return ghostOf(container.read(customProfileIssuesProvider(7))); }
  void waitForShown(const std::string& ghost) {
    EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return shown() == ghost; }, korvel::testing::kSafetyTimeout))
        << "still " << shown();
  }

  async::StreamController<List<ProxyGroup>> groups;
  async::StreamController<List<CustomProxy>> proxies;
  async::StreamController<DialerTargets> dialers;
  async::StreamController<List<models::ClashProvider>> providers;
  async::StreamController<List<models::Rule>> rules;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  ProviderContainer container;
  std::vector<std::string> published;
  Subscription subscription;
};

TEST_F(CustomIssuesTest, SmallProfilesAreCheckedAtOnceLargeOnesInTheBackground) {
  EXPECT_EQ(container.read(customProfileIssuesProvider(7)), CustomProfileIssues{});  // still loading

  load(groupWithGhost(1999, "first"));
  EXPECT_EQ(shown(), "first");

  // One rule more reaches 2,000 units: the previous issues stand until the worker answers.
  setRules(1);
  groups.add(List<ProxyGroup>{groupWithGhost(1999, "second")});
  async::drainMicrotasks();
  EXPECT_EQ(shown(), "first");
  waitForShown("second");
}

TEST_F(CustomIssuesTest, AnEditDuringABackgroundCheckPublishesOnlyTheNewestResult) {
  load(groupWithGhost(20000, "older"));
  groups.add(List<ProxyGroup>{groupWithGhost(20000, "middle")});
  async::drainMicrotasks();
  groups.add(List<ProxyGroup>{groupWithGhost(20000, "newest")});
  async::drainMicrotasks();
  waitForShown("newest");
  // Give a stale result every chance to arrive late.
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(published, (std::vector<std::string>{"newest"}));
}

// ---- the custom proxies of the applied configuration ----

ProxyGroup listing(std::string name, std::vector<std::string> members) { return group(0, std::move(name), members); }

TEST(BreakDialerLoops, OnlyListedProxiesAreEmittedWithTheirLoopFreeDialers) {
  common::testing::LogCapture log;
  const List<CustomProxy> proxies{
      proxy(1, "a"),
      proxy(2, "b", {{"dialer-proxy", "stale"}, {"port", 443}}),
      proxy(3, "c"),
      proxy(4, "unlisted"),
      proxy(5, "twin"),
      proxy(6, "twin", {{"udp", true}}),
  };
  const Map<std::int64_t, std::string> dialers{{1, "G"}, {3, "b"}, {4, "G"}, {5, "b"}};
  const List<ProxyGroup> groups{listing("G", {"a", "b", "c", "twin"})};
  const auto out = breakDialerLoops(proxies, dialers, groups);

  std::vector<Json> emitted;
  for (const auto& definition : out) {
    Json json = Json::object();
    for (const auto& [key, value] : definition) json[key] = value.json();
    emitted.push_back(json);
  }
  EXPECT_EQ(emitted, (std::vector<Json>{
                         Json::parse(R"({"name":"a","type":"ss"})"),
                         Json::parse(R"({"name":"b","type":"ss","port":443})"),
                         Json::parse(R"({"name":"c","type":"ss","dialer-proxy":"b"})"),
                         Json::parse(R"({"name":"twin","type":"ss","dialer-proxy":"b"})"),
                         Json::parse(R"({"name":"twin","type":"ss","udp":true,"dialer-proxy":"b"})"),
                     }));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], (common::testing::LogCapture::Line{common::LogLevel::warning,
                                                                "[APP] Dropped the dialer of a: G leads back to it"}));
  // The stored definitions stay as they were.
  EXPECT_EQ(proxies[1].definition.find("dialer-proxy")->json(), "stale");

  breakDialerLoops(proxies, dialers, groups);
  EXPECT_EQ(log.lines().size(), 2u);  // warned at every build
}

TEST(BreakDialerLoops, WithoutMemberListsNothingIsEmitted) {
  const List<CustomProxy> proxies{proxy(1, "a")};
  ProxyGroup open = listing("All", {});
  open.proxies.reset();
  open.includeAllProxies = true;
  EXPECT_TRUE(breakDialerLoops(proxies, {{1, "All"}}, {}).empty());
  EXPECT_TRUE(breakDialerLoops(proxies, {{1, "All"}}, {open}).empty());
}

}  // namespace
}  // namespace korvel::providers
