#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "korvel_app/xboard/services/container_profile_host.h"

namespace korvel::xboard {
namespace {

using core::CoreMethod;
using korvel::testing::TaskProbe;

const ProfileRecoveryOwner kRecoveryOwner{"brand_a", "abcd1234"};

// The port over the application's container: a real database, the fake core, a manual clock.
class ContainerPortTest : public providers::testing::ActionsTestOn<database::testing::DbTest> {
 protected:
  ContainerPortTest() {
    core->answer(CoreMethod::configValidate, "null");
    setInitialized();
  }
  // The profile list's reads of the database end before the container goes.
  void TearDown() override { database::testing::DbTest::settle(); }
  std::shared_ptr<ContainerProfileHost> host = std::make_shared<ContainerProfileHost>(container(), nullptr);
  MarletProfileSyncPort port{host, clock};

  std::int64_t put(std::optional<std::int64_t> id = std::nullopt) {
    TaskProbe<std::int64_t> probe(port.putProfile([](std::int64_t) -> QCoro::Task<void> { co_return; },
                                                  [] { return true; }, "我的套餐", id, kRecoveryOwner, "proxies: []\n"));
    settle([&] { return probe.done(); });
    return probe.get();
  }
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

  // Removed: no file, no row, no selection.
  TaskProbe<void> removing(port.removeProfile(id, kRecoveryOwner));
  settle([&] { return removing.done(); });
  removing.get();
  EXPECT_TRUE(container().read(providers::profilesProvider).empty());
  EXPECT_FALSE(container().read(providers::currentProfileIdProvider));
  EXPECT_FALSE(std::filesystem::exists(host->profilePath(id)));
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

}  // namespace
}  // namespace korvel::xboard
