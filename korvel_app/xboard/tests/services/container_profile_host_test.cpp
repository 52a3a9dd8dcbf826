#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/xboard/services/container_profile_host.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using core::CoreMethod;
using korvel::testing::TaskProbe;

const ProfileRecoveryOwner kRecoveryOwner{"brand_a", "abcd1234"};

// The port over the application's container: a real database, the fake core, a manual clock.
class PortOverContainer : public providers::testing::ActionsTestOn<database::testing::DbTest> {
 protected:
  PortOverContainer() { core->answer(CoreMethod::configValidate, "null"); }
  // The profile list's reads of the database end before the container goes.
  void TearDown() override { database::testing::DbTest::settle(); }
  std::shared_ptr<ContainerProfileHost> host = std::make_shared<ContainerProfileHost>(container(), nullptr);
  MarletProfileSyncPort port{host, clock};

  std::int64_t put(std::optional<std::int64_t> id = std::nullopt, std::string content = "proxies: []\n") {
    TaskProbe<std::int64_t> probe(port.putProfile([](std::int64_t) -> QCoro::Task<void> { co_return; },
                                                  [] { return true; }, "我的套餐", id, kRecoveryOwner, content));
    settle([&] { return probe.done(); });
    return probe.get();
  }
};

class ContainerPortTest : public PortOverContainer {
 protected:
  ContainerPortTest() { setInitialized(); }
};

TEST_F(ContainerPortTest, AWrittenProfileIsStoredSelectedAndAppliedByTheCore) {
  const std::int64_t id = put();
  const auto listed = container().read(providers::profilesProvider);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, id);
  EXPECT_EQ(listed[0].label, "我的套餐");
  EXPECT_EQ(container().read(providers::currentProfileIdProvider), id);
  std::ifstream file(host->profilePath(id));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "proxies: []\n");
  EXPECT_EQ(core->count(CoreMethod::configValidate), 1u);
  // The debounced application reaches the core.
  clock.advance(std::chrono::seconds(3));
  settle([&] { return core->count(CoreMethod::configSetup) == 1; });
  const std::filesystem::path providers = host->profilePath(id).parent_path() / "providers" / std::to_string(id);
  EXPECT_TRUE(std::filesystem::is_directory(providers / "rules"));

  // Removed: no file, no providers' folders, no row, no selection.
  TaskProbe<void> removing(port.removeProfile(id, kRecoveryOwner));
  settle([&] { return removing.done(); });
  removing.get();
  EXPECT_TRUE(container().read(providers::profilesProvider).empty());
  EXPECT_FALSE(container().read(providers::currentProfileIdProvider));
  EXPECT_FALSE(std::filesystem::exists(host->profilePath(id)));
  EXPECT_FALSE(std::filesystem::exists(providers));
}

TEST_F(ContainerPortTest, TheCoresRefusalLeavesTheStoredDocumentAsItWas) {
  const std::int64_t id = put();
  core->answer(CoreMethod::configValidate, R"("proxies: not a list")");
  core->answer(CoreMethod::proxyConvert, "[]");
  TaskProbe<std::int64_t> probe(port.putProfile([](std::int64_t) -> QCoro::Task<void> { co_return; },
                                                [] { return true; }, "我的套餐", id, kRecoveryOwner, "proxies: 1\n"));
  settle([&] { return probe.done(); });
  EXPECT_THROW(probe.get(), common::MessageException);
  std::ifstream file(host->profilePath(id));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "proxies: []\n");
}

// A sync that lands before the start-up marked the application initialised, while its first
// setup ran.
struct StartupCase {
  const char* name;
  bool replaced;
  bool coreConnected;
  bool syncedEarlier;  // else the replacement follows within the second
  std::size_t setups;  // configuration setups the core sees in all
};

class StartupPortTest : public PortOverContainer, public ::testing::WithParamInterface<StartupCase> {
 protected:
  StartupPortTest() {
    core->answer(CoreMethod::configSetup, "null");
    // The applied setup goes stale with the stored profile's update time.
    editableEnvironment->readSetupState = [this](container::Ref,
                                                 std::optional<std::int64_t> id) -> QCoro::Task<models::SetupState> {
      co_return models::SetupState{.profileId = id, .profileLastUpdateDate = id ? storedUpdate(*id) : std::nullopt};
    };
  }
  std::optional<std::int64_t> storedUpdate(std::int64_t id) {
    for (const auto& p : container().read(providers::profilesProvider))
      if (p.id == id && p.lastUpdateDate) return p.lastUpdateDate->millisecondsSinceEpoch();
    return std::nullopt;
  }
};

TEST_P(StartupPortTest, AProfileReplacedDuringTheFirstSetupIsAppliedOnceTheStartUpEnds) {
  const StartupCase& c = GetParam();
  const std::int64_t id = put();
  if (c.syncedEarlier) {
    models::Profile earlier = container().read(providers::profilesProvider)[0];
    earlier.lastUpdateDate = DateTime::fromSecondsSinceEpoch(earlier.lastUpdateDate->secondsSinceEpoch() - 3600);
    TaskProbe<void> storing(host->upsertProfileRow(earlier));
    settle([&] { return storing.done(); });
    storing.get();
  }
  ASSERT_TRUE(finish(setup()->applyProfile({.force = true})));  // the start-up's first setup
  ASSERT_EQ(core->count(CoreMethod::configSetup), 1u);
  if (c.replaced) {
    ASSERT_EQ(put(id, "proxies: []\nrules: []\n"), id);
  }
  container().read(providers::coreStatusProvider.notifier())
      ->setValue(c.coreConnected ? models::CoreStatus::connected : models::CoreStatus::disconnected);
  setInitialized();
  for (auto frame = std::exchange(afterFrame, {}); auto& callback : frame) callback();
  settle([&] { return core->count(CoreMethod::configSetup) >= c.setups; });
  // Nothing further follows: no debounced or repeated application.
  clock.advance(std::chrono::seconds(11));
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(core->count(CoreMethod::configSetup), c.setups);
  if (c.replaced && c.coreConnected) {
    ASSERT_TRUE(setup()->lastAppliedSetup());
    EXPECT_EQ(setup()->lastAppliedSetup()->setupState.profileLastUpdateDate, storedUpdate(id));
  }
}

INSTANTIATE_TEST_SUITE_P(, StartupPortTest,
                         ::testing::Values(StartupCase{"Replaced", true, true, true, 2},
                                           StartupCase{"ReplacedWithinItsSecond", true, true, false, 2},
                                           StartupCase{"NotReplaced", false, true, true, 1},
                                           StartupCase{"NotReplacedWrittenThisSecond", false, true, false, 1},
                                           StartupCase{"ReplacedWithTheCoreDown", true, false, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::xboard
