// The question before custom proxies are deleted, over a database with custom profiles that
// use a proxy's name in different ways.

#include "korvel_app/screens/custom/custom_proxies/delete_text.h"

#include <gtest/gtest.h>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace delete_text_test {

using database::testing::DbTest;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;

class CustomProxiesDeleteTextTest : public DbTest {
 protected:
  CustomProxiesDeleteTextTest()
      : container({providers::databaseBindingProvider.overrideWithBuild(
            [this](container::Ref) { return providers::DatabaseBinding{.db = &db(), .showErrorBanner = {}}; })}) {}

  void group(std::int64_t profileId, std::string name, std::vector<std::string> members) {
    models::ProxyGroup group;
    group.id = ++_lastId;
    group.name = std::move(name);
    group.proxies = List<std::string>(std::move(members));
    await(db().batch([&](database::Batch& batch) {
      batch.insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group, profileId));
    }));
  }
  void proxy(std::int64_t id, const std::string& name) {
    container.read(providers::customProxiesProvider.notifier())
        ->put(models::CustomProxy{.id = id, .definition = definitionOf({{"name", name}, {"type", "socks5"}})});
  }
  // Waits for the lists the question reads.
  void loaded(std::size_t profiles, std::size_t proxies) {
    processEventsUntil(
        [&] {
          const auto stored = container.read(providers::customProxiesProvider);
          return container.read(providers::profilesProvider).size() == profiles && stored.valueOrNull() &&
                 stored.valueOrNull()->size() == proxies;
        },
        kSafetyTimeout);
  }
  QString ask(std::set<std::int64_t> ids) {
    return await(customProxiesDeleteText(container, std::move(ids), QStringLiteral("Delete?")));
  }

  container::ProviderContainer container;

 private:
  std::int64_t _lastId = 0;
};

TEST_F(CustomProxiesDeleteTextTest, NamesTheCustomProfilesThatStillUseTheProxiesInListOrder) {
  auto keepProfiles = container.listen(providers::profilesProvider, [](const auto&) {});
  auto keepProxies = container.listen(providers::customProxiesProvider, [](const auto&) {});
  // 1: a rule sends traffic to tokyo. 2: its own group is called tokyo, so its rule means
  // that group. 3: not custom. 4: a group lists tokyo and osaka. 5: uses nothing.
  for (std::int64_t id : {1, 2, 4, 5}) await(insertProfile(id));
  await(insertProfile(3, models::ProfileType::url));
  await(insertRule(10, 1, models::RuleAction::DOMAIN, "a.com", std::string("tokyo")));
  group(2, "tokyo", {"DIRECT"});
  await(insertRule(11, 2, models::RuleAction::DOMAIN, "b.com", std::string("tokyo")));
  await(insertRule(12, 3, models::RuleAction::DOMAIN, "c.com", std::string("tokyo")));
  group(4, "Out", {"osaka", "tokyo"});
  group(5, "Idle", {"DIRECT"});
  proxy(100, "tokyo");
  proxy(101, "osaka");
  proxy(102, "kyoto");
  loaded(5, 3);

  EXPECT_EQ(ask({100}).toStdString(),
            "tokyo is still used by profile 1, profile 4, which will not work properly once it is deleted. Are you "
            "sure you want to delete it?");
  EXPECT_EQ(ask({100, 101}).toStdString(),
            "tokyo, osaka is still used by profile 1, profile 4, which will not work properly once it is deleted. "
            "Are you sure you want to delete it?");
  EXPECT_EQ(ask({102}), QStringLiteral("Delete?")) << "no profile uses it";
  EXPECT_EQ(ask({999}), QStringLiteral("Delete?")) << "no such proxy";
}

}  // namespace delete_text_test
}  // namespace korvel::screens::custom
