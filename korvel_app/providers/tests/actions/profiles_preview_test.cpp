// The configuration preview and the applied counts, over a fake core and a fake build.

#include <QDir>
#include <QFile>

#include <algorithm>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

class ProfilesPreviewTest : public ActionsTest {
 protected:
  void writeData(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(dataDir.filePath(name)).absolutePath());
    QFile file(dataDir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::shared_ptr<const ActionEnvironment> environment() { return container().read(actionEnvironmentProvider); }
};

TEST_F(ProfilesPreviewTest, ThePreviewIsTheBuildOrTheCoresMergeAndNeverFails) {
  changePatch([](models::PatchClashConfig& patch) { patch.tun.enable = true; });
  EXPECT_EQ(finish(previewConfig(container(), 3)), "mode: rule\n");
  // The patch as stored: no safe mode or authorisation takes TUN away.
  ASSERT_FALSE(builtPatches.empty());
  EXPECT_TRUE(builtPatches.back().tun.enable);

  nextBuild.base = models::SetupBase{.path = "/profiles/3.yaml", .overlay = "mode: rule\n"};
  writeData("responses/merged.yaml", "mixed-port: 7890\nmode: rule\n");
  const std::string spilled = dataDir.filePath("responses/merged.yaml").toStdString();
  core->answer(CoreMethod::profileBuild, ("\"" + spilled + "\"").c_str());
  EXPECT_EQ(finish(previewConfig(container(), 3)), "mixed-port: 7890\nmode: rule\n");
  EXPECT_EQ(core->last(CoreMethod::profileBuild)->arguments.at("path"), "/profiles/3.yaml");

  core->fail(CoreMethod::profileBuild, coreFailure(core::CoreErrorCode::configRejected, "bad overlay"));
  banners.clear();
  EXPECT_EQ(finish(previewConfig(container(), 3)), "");
  EXPECT_EQ(banners.size(), 1u);
}

TEST_F(ProfilesPreviewTest, AppliedCountsComeFromTheStateTheCacheOrTheFile) {
  // No config.yaml yet: its length cannot be read.
  try {
    const auto counted = finish(readAppliedCounts(environment()));
    ADD_FAILURE() << "a missing file was counted: " << (counted ? counted->toString() : "none") << " "
                  << QFile::exists(configFile());
  } catch (const std::exception& failure) {
    EXPECT_STREQ(failure.what(), "Cannot retrieve length of file");
  }

  writeData("config.yaml", "proxies: [{name: a}, {name: b}]\nproxy-groups: [{name: G}]\nrules: [\"MATCH,G\"]\n");
  state.appliedConfigMd5 = "counts-a";
  EXPECT_EQ(cachedAppliedCounts(state), std::nullopt);
  const common::ConfigCounts counted{.groups = 1, .proxies = 2, .rules = 1};
  EXPECT_EQ(finish(readAppliedCounts(environment())), counted);
  // Kept for that MD5: the file is not read again.
  EXPECT_EQ(cachedAppliedCounts(state), counted);
  writeData("config.yaml", "proxies: []\n");
  EXPECT_EQ(finish(readAppliedCounts(environment())), counted);
  state.appliedConfigMd5 = "counts-b";
  EXPECT_EQ(cachedAppliedCounts(state), std::nullopt) << "another configuration was applied";
  EXPECT_EQ(finish(readAppliedCounts(environment())), (common::ConfigCounts{}));
  writeData("config.yaml", "- a list\n- of rules\n");
  state.appliedConfigMd5 = "counts-c";
  EXPECT_EQ(finish(readAppliedCounts(environment())), (common::ConfigCounts{})) << "a document that is no map";

  state.appliedConfigCounts = common::ConfigCounts{.groups = 9};
  EXPECT_EQ(finish(readAppliedCounts(environment())), state.appliedConfigCounts);
  state.appliedConfigCounts.reset();

  // 8 MiB and a byte over it: not parsed. Exactly 8 MiB still is.
  state.appliedConfigMd5 = "counts-d";
  const QByteArray head("rules: [a, b]\n");
  writeData("config.yaml", head + QByteArray(8 * 1024 * 1024 - head.size(), '#'));
  EXPECT_EQ(finish(readAppliedCounts(environment())), (common::ConfigCounts{.rules = 2}));
  state.appliedConfigMd5 = "counts-e";
  writeData("config.yaml", head + QByteArray(8 * 1024 * 1024 - head.size() + 1, '#'));
  EXPECT_EQ(finish(readAppliedCounts(environment())), std::nullopt);
}

TEST_F(ProfilesPreviewTest, AWatchLoadsWhatIsNotCachedAndKeepsCountsThroughAFailure) {
  common::testing::LogCapture log;
  state.appliedConfigMd5 = "watch-a";
  writeData("config.yaml", "rules: [\"MATCH,DIRECT\"]\n");
  int rebuilds = 0;
  ConfigCountsWatch watch(environment(), [] { return true; }, [&] { ++rebuilds; });
  EXPECT_EQ(watch.counts(), std::nullopt);
  finish(watch.loadCounts());
  EXPECT_EQ(watch.counts(), (common::ConfigCounts{.rules = 1}));
  EXPECT_FALSE(watch.unavailable());
  EXPECT_EQ(rebuilds, 1);

  // A new watch for the same checksum starts with the cached counts and reads nothing.
  writeData("config.yaml", "rules: [a, b, c]\n");
  ConfigCountsWatch second(environment(), [] { return true; }, [] {});
  EXPECT_EQ(second.counts(), (common::ConfigCounts{.rules = 1}));
  second.start();
  EXPECT_EQ(second.generation(), 0u) << "counts known: no load";

  // A broken file: the counts known stay, marked unavailable, and the failure is logged.
  state.appliedConfigMd5 = "watch-b";
  writeData("config.yaml", "rules: {a: [\n");
  finish(watch.loadCounts());
  EXPECT_EQ(watch.counts(), (common::ConfigCounts{.rules = 1}));
  EXPECT_TRUE(watch.unavailable());
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
    return line.text.find("read applied config error: ") != std::string::npos;
  }));
  // Too large: nothing found, unavailable too.
  state.appliedConfigMd5 = "watch-c";
  writeData("config.yaml", QByteArray(8 * 1024 * 1024 + 1, '#'));
  finish(watch.loadCounts());
  EXPECT_TRUE(watch.unavailable());
  EXPECT_EQ(watch.counts(), (common::ConfigCounts{.rules = 1}));
}

TEST_F(ProfilesPreviewTest, AStaleOrLateLoadOfAWatchChangesNothing) {
  state.appliedConfigMd5 = "stale-a";
  writeData("config.yaml", "rules: [a, b]\n");
  bool shown = true;
  int rebuilds = 0;
  ConfigCountsWatch watch(environment(), [&] { return shown; }, [&] { ++rebuilds; });
  // The load starts reading the file; meanwhile an apply records its counts and the groups change.
  QCoro::Task<> stale = watch.loadCounts();
  state.appliedConfigCounts = common::ConfigCounts{.groups = 4, .proxies = 5, .rules = 6};
  watch.groupsChanged();
  EXPECT_EQ(watch.counts(), state.appliedConfigCounts);
  EXPECT_EQ(rebuilds, 1);
  finish(std::move(stale));
  EXPECT_EQ(watch.counts(), state.appliedConfigCounts) << "the older load's file counts are dropped";
  EXPECT_EQ(rebuilds, 1);
  // The same counts again: no rebuild.
  watch.groupsChanged();
  EXPECT_EQ(rebuilds, 1);

  // A load that ends after the view went changes nothing.
  state.appliedConfigCounts.reset();
  state.appliedConfigMd5 = "stale-b";
  shown = false;
  finish(watch.loadCounts());
  EXPECT_EQ(watch.counts(), (common::ConfigCounts{.groups = 4, .proxies = 5, .rules = 6}));
  EXPECT_EQ(rebuilds, 1);
}

}  // namespace
}  // namespace korvel::providers::testing
