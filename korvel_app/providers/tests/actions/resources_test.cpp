#include "korvel_app/providers/actions/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/feed.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

using models::ClashProvider;
using models::IconSet;
using models::Script;
using models::UpdatingMessage;

TEST(ResourceDue, NeverUpdatedOrOlderThanTheInterval) {
  const DateTime now = DateTime::fromSecondsSinceEpoch(1'800'000'000);
  const auto hoursAgo = [&](int h) { return now.add(-std::chrono::hours(h)); };
  EXPECT_TRUE(resourceIsDue(std::nullopt, std::chrono::hours(24), now));
  EXPECT_FALSE(resourceIsDue(hoursAgo(23), std::chrono::hours(24), now));
  EXPECT_FALSE(resourceIsDue(hoursAgo(24), std::chrono::hours(24), now));  // strictly before now
  EXPECT_TRUE(resourceIsDue(hoursAgo(25), std::chrono::hours(24), now));
  EXPECT_TRUE(resourceIsDue(hoursAgo(2), std::chrono::hours(1), now));
}

// The resources action over a database, with download routines of the test's own for icon
// sets and scripts.
class ResourcesActionTest : public ActionsTestOn<database::testing::DbTest> {
 protected:
  ResourcesActionTest()
      : ActionsTestOn({resourceUpdatersProvider.overrideWithBuild([this](container::Ref) {
          return ResourceUpdaters{
              .iconSet = [this](IconSet set) -> QCoro::Task<> {
                iconSetUpdates.push_back(set.name);
                async::Completer<void> gate = iconSetGate;
                co_await gate;
                if (set.name == failingIconSet) throw std::runtime_error("the icon host is offline");
              },
              .script = [this](Script script) -> QCoro::Task<> {
                scriptUpdates.push_back(script.label);
                co_return;
              },
          };
        })}) {
    iconSetGate.complete();
  }

  void SetUp() override {
    core->answer(CoreMethod::ruleSetCompile, R"({"behavior": "classical", "format": "yaml"})");
    const DateTime now = DateTime::now();
    const auto hoursAgo = [&](int h) { return now.add(-std::chrono::hours(h)); };
    await(db().batch([&](database::Batch& b) {
      for (const auto& set : {IconSet{.id = 1, .name = "stale", .url = "https://icons.example/a", .lastUpdateTime = hoursAgo(25), .order = 0},
                              IconSet{.id = 2, .name = "fresh", .url = "https://icons.example/b", .lastUpdateTime = hoursAgo(1), .order = 1},
                              IconSet{.id = 3, .name = "local", .order = 2}})
        b.insertOnConflictUpdate(db().iconSets(), database::toCompanion(set));
      for (const auto& script : {Script{.id = 4, .label = "remote", .lastUpdateTime = hoursAgo(30), .url = std::string("https://s.example/x.js"), .order = 0},
                                 Script{.id = 5, .label = "written", .lastUpdateTime = hoursAgo(30), .order = 1}})
        b.insertOnConflictUpdate(db().scripts(), database::toCompanion(script));
      for (const auto& provider : {withFile, withoutFile, local})
        b.insertOnConflictUpdate(db().clashProviders(), database::toCompanion(provider));
    }));
    const std::string file = withFile.filePath(dataDir.path().toStdString());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "payload: []";
  }

  std::shared_ptr<ResourcesAction> action() { return container().read(resourcesActionProvider.notifier()); }
  void connect(bool connected) {
    container().read(coreStatusProvider.notifier())->setValue(connected ? models::CoreStatus::connected
                                                                        : models::CoreStatus::disconnected);
  }
  std::vector<std::string> compiled() {
    std::vector<std::string> names;
    for (const auto& call : core->calls)
      if (call.method == CoreMethod::ruleSetCompile) names.push_back(call.arguments["name"].get<std::string>());
    return names;
  }

  ClashProvider withFile{.id = 7, .label = "kept", .url = "https://rules.example/kept.yaml", .order = 0};
  ClashProvider withoutFile{.id = 8, .label = "lost", .url = "https://rules.example/lost.yaml", .order = 1};
  ClashProvider local{.id = 9, .label = "mine", .order = 2};
  std::vector<std::string> iconSetUpdates;
  std::vector<std::string> scriptUpdates;
  std::string failingIconSet;
  async::Completer<void> iconSetGate;
};

TEST_F(ResourcesActionTest, UpdateAllRunsEverySourceOnceAndSkipsWhatIsStillUpdating) {
  failingIconSet = "fresh";
  iconSetGate = {};
  core->hold(CoreMethod::ruleSetCompile);
  korvel::testing::TaskProbe<List<UpdatingMessage>> first(action()->updateAll());
  settle([&] { return iconSetUpdates.size() == 2 && core->count(CoreMethod::ruleSetCompile) == 2; });
  EXPECT_EQ(iconSetUpdates, (std::vector<std::string>{"stale", "fresh"}));  // not the one without URL
  EXPECT_EQ(scriptUpdates, std::vector<std::string>{"remote"});
  EXPECT_EQ(core->count(CoreMethod::geoUpdate), 4u);
  EXPECT_EQ(container().read(updatingKeysProvider),
            (Set<std::string>{"geo_resource_MMDB", "geo_resource_ASN", "geo_resource_GEOIP", "geo_resource_GEOSITE",
                              "icon_set_1", "icon_set_2", "rule_provider_7", "rule_provider_8"}));

  // Pressed again: everything with a source is still updating.
  EXPECT_TRUE(finish(action()->updateAll()).empty());
  EXPECT_EQ(iconSetUpdates.size(), 2u);
  EXPECT_EQ(core->count(CoreMethod::geoUpdate), 4u);
  EXPECT_EQ(scriptUpdates.size(), 2u);  // scripts mark themselves, and this one did not

  iconSetGate.complete();
  core->release(CoreMethod::ruleSetCompile);
  settle([&] { return first.done(); });
  EXPECT_EQ(first.get(), (List<UpdatingMessage>{{.label = "fresh", .message = "the icon host is offline"}}));
  EXPECT_EQ(compiled(), (std::vector<std::string>{withFile.fileName(), withoutFile.fileName()}));
  // The geo databases stay marked until the core reports their end.
  EXPECT_EQ(container().read(updatingKeysProvider),
            (Set<std::string>{"geo_resource_MMDB", "geo_resource_ASN", "geo_resource_GEOIP", "geo_resource_GEOSITE"}));
  connect(false);
  EXPECT_TRUE(container().read(updatingKeysProvider).empty());
}

TEST_F(ResourcesActionTest, AutoUpdateTakesWhatIsDueAndProvidersOnlyWhileConnected) {
  finish(action()->autoUpdate());  // automatic updates are off
  EXPECT_TRUE(iconSetUpdates.empty());

  changePatch([](models::PatchClashConfig& patch) { patch.geoAutoUpdate = true; });
  connect(false);
  finish(action()->autoUpdate());
  EXPECT_EQ(iconSetUpdates, std::vector<std::string>{"stale"});
  EXPECT_EQ(scriptUpdates, std::vector<std::string>{"remote"});
  EXPECT_TRUE(compiled().empty());

  connect(true);
  finish(action()->autoUpdate());
  // The provider whose file is missing is due; the one just written is not.
  EXPECT_EQ(compiled(), std::vector<std::string>{withoutFile.fileName()});

  // A longer interval: nothing is due but what was never fetched.
  changePatch([](models::PatchClashConfig& patch) { patch.geoUpdateInterval = 48; });
  iconSetUpdates.clear();
  finish(action()->autoUpdate());
  EXPECT_TRUE(iconSetUpdates.empty());
  EXPECT_EQ(compiled().size(), 2u);
}

TEST_F(ResourcesActionTest, TheGeoActionForgetsItsUpdatesWhenTheCoreDisconnects) {
  connect(true);
  auto geo = container().read(geoResourceActionProvider.notifier());
  finish(geo->update(models::GeoResource::GEOIP));
  EXPECT_TRUE(container().read(updatingKeysProvider).contains("geo_resource_GEOIP"));
  connect(false);
  EXPECT_TRUE(container().read(updatingKeysProvider).empty());
  // The end the core reports after a reconnect announces nothing: the announcement is gone.
  connect(true);
  geo->onGeoUpdate("geoip", false, false, std::nullopt);
  EXPECT_TRUE(banners.empty());
  finish(geo->update(models::GeoResource::GEOIP));
  // The core's events reach it through the application's feed.
  common::Throttler throttler(clock);
  CoreStateFeed feed(container(), throttler, debouncer, {});
  feed.onGeoUpdate("geo-ip", true, false, std::nullopt);
  feed.onGeoUpdate("geoip", false, false, std::string("checksum mismatch"));
  EXPECT_EQ(banners, std::vector<std::string>{"checksum mismatch"});
  EXPECT_TRUE(container().read(updatingKeysProvider).empty());
}

TEST_F(ResourcesActionTest, ABatchRunsFourLoadsAtATimeAndShowsItsFailuresTogether) {
  std::vector<async::Completer<void>> gates(6);
  int running = 0;
  int most = 0;
  std::vector<BatchUpdateItem> items;
  for (int i = 0; i < 6; ++i) {
    items.push_back(BatchUpdateItem{.label = "item " + std::to_string(i), .load = [&, i]() -> QCoro::Task<> {
      most = std::max(most, ++running);
      async::Completer<void> gate = gates[i];
      co_await gate;
      --running;
      if (i % 2 == 1) throw std::runtime_error("no answer");
    }});
  }
  korvel::testing::TaskProbe<void> batch(state.runBatchUpdate(models::LoadingTag::profiles, items));
  settle([&] { return running == 4; });
  EXPECT_TRUE(container().read(loadingProvider(models::LoadingTag::profiles)));
  for (auto& gate : gates) gate.complete();
  settle([&] { return batch.done(); });
  EXPECT_EQ(most, 4);
  EXPECT_EQ(banners, std::vector<std::string>{"3 items failed. Tap to view"});

  banners.clear();
  finish(state.runBatchUpdate(std::nullopt, {items[1]}));
  EXPECT_EQ(banners, std::vector<std::string>{"item 1: no answer"});
}

}  // namespace
}  // namespace korvel::providers::testing
