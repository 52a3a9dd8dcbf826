#pragma once

// The database notifiers' container over the test's temporary database, a secure store in
// memory and a fake core, with the error banners recorded; the profile list on it; and a
// custom profile whose proxy and group names are referenced wherever a rename must reach.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers::testing {

using container::ProviderContainer;
using container::Ref;
using database::testing::DbTest;
using korvel::testing::processEventsUntil;
using models::Profile;

// A container whose notifiers work on the test's temporary database and record banners.
class NotifierTest : public DbTest {
 protected:
  NotifierTest()
      : container({databaseBindingProvider.overrideWithBuild([this](Ref) {
                     return DatabaseBinding{.db = &db(),
                                            .showErrorBanner = [this](const std::string& text) {
                                              banners.push_back(text);
                                            },
                                            .secrets = &secrets};
                   }),
                   coreHandlerProvider.overrideWithBuild(
                       [core = core](Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}) {}

  // Refuses every write of `table` whose row has this id.
  void refuseWrites(const std::string& table, std::int64_t id) {
    for (const char* event : {"INSERT", "UPDATE"}) {
      rawExec("CREATE TRIGGER refuse_" + std::string(event) + "_" + table + " BEFORE " + event + " ON " + table +
              " WHEN NEW.id = " + std::to_string(id) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
  }

  template <class P>
  auto waitForData(const P& provider) {
    processEventsUntil([&] { return container.read(provider).hasValue(); }, korvel::testing::kSafetyTimeout);
    return *container.read(provider).valueOrNull();
  }

  // Waits until every write and read-back has run.
  void drain() {
    for (int i = 0; i < 3; ++i) settle();
  }

  std::vector<std::int64_t> ids(const List<Profile>& profiles) {
    std::vector<std::int64_t> out;
    for (const auto& p : profiles) out.push_back(p.id);
    return out;
  }

  std::vector<std::string> banners;
  common::testing::LogCapture log;
  securestore::MemorySecureStore secrets;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  ProviderContainer container;
};

class ProfilesTest : public NotifierTest {
 protected:
  Profiles& profiles() { return *container.read(profilesProvider.notifier()); }
  List<Profile> state() { return container.read(profilesProvider); }
  void load(std::vector<std::int64_t> idsToInsert) {
    for (auto id : idsToInsert) await(insertProfile(id));
    container.read(profilesProvider);
    processEventsUntil([&] { return state().size() == idsToInsert.size(); }, korvel::testing::kSafetyTimeout);
  }
};

// A custom profile whose group G lists proxy "p1", whose rule and dialer target "p1", and
// which remembers "p1" as G's selection.
class RenameTest : public NotifierTest {
 protected:
  void SetUp() override {
    for (std::int64_t id : {1, 2}) await(insertProfile(id));
    for (std::int64_t id : {4, 5}) {
      models::CustomProxy proxy{.id = id, .definition = {{"name", AnyValue(std::string("p") + std::to_string(id - 3))}}};
      await(db().customProxiesDao().upsertProxy("a" + std::to_string(id), proxy));
    }
    putGroup(1, 10, "G", {"p1", "DIRECT"});
    putGroup(1, 12, "H", {"G"});
    putGroup(2, 11, "p1", {"DIRECT"});  // profile 2 means its own group by "p1"
    await(insertRule(20, 1, models::RuleAction::DOMAIN, "a.com", "p1"));
    await(insertRule(21, 2, models::RuleAction::DOMAIN, "a.com", "p1"));
    await(insertRule(22, 1, models::RuleAction::DOMAIN, "b.com", "G"));
    await(db().proxyDialersDao().setDialer(1, 5, "p1"));
    keepProfiles = container.listen(profilesProvider, [](const auto&) {});
    processEventsUntil([&] { return container.read(profilesProvider).size() == 2; }, korvel::testing::kSafetyTimeout);
    container.read(profilesProvider.notifier())->updateProfile(1, [](Profile p) {
      p.selectedMap = Map<std::string, std::string>{{"G", "p1"}, {"H", "G"}};
      p.currentGroupName = "G";
      p.unfoldSet = Set<std::string>{"G"};
      return p;
    });
    drain();
  }

  void putGroup(std::int64_t profileId, std::int64_t id, std::string name, std::vector<std::string> members) {
    models::ProxyGroup group;
    group.profileId = profileId;
    group.id = id;
    group.name = std::move(name);
    group.proxies = List<std::string>(std::move(members));
    group.order = "a" + std::to_string(id);
    await(db().insertOnConflictUpdate(db().proxyGroups(), database::toCompanion(group)));
  }

  std::string column(const std::string& sql) { return rawOne(sql); }
  Profile profileOne() { return *container.read(profileProvider(1)); }

  Subscription keepProfiles;
};

}  // namespace korvel::providers::testing
