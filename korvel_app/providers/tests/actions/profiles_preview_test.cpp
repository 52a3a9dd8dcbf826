// The configuration preview and the applied counts, over a fake core and a fake build.

#include <QDir>
#include <QFile>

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
  EXPECT_EQ(finish(readAppliedCounts(environment())), std::nullopt);  // no config.yaml yet

  writeData("config.yaml", "proxies: [{name: a}, {name: b}]\nproxy-groups: [{name: G}]\nrules: [\"MATCH,G\"]\n");
  state.appliedConfigMd5 = "a";
  const common::ConfigCounts counted{.groups = 1, .proxies = 2, .rules = 1};
  EXPECT_EQ(finish(readAppliedCounts(environment())), counted);
  // Kept for that MD5: the file is not read again.
  writeData("config.yaml", "proxies: []\n");
  EXPECT_EQ(finish(readAppliedCounts(environment())), counted);
  state.appliedConfigMd5 = "b";
  EXPECT_EQ(finish(readAppliedCounts(environment())), (common::ConfigCounts{}));
  writeData("config.yaml", "- a list\n");
  state.appliedConfigMd5 = "c";
  EXPECT_EQ(finish(readAppliedCounts(environment())), (common::ConfigCounts{}));

  state.appliedConfigCounts = common::ConfigCounts{.groups = 9};
  EXPECT_EQ(finish(readAppliedCounts(environment())), state.appliedConfigCounts);
  state.appliedConfigCounts.reset();

  state.appliedConfigMd5 = "d";
  writeData("config.yaml", QByteArray("rules:\n") + QByteArray(8 * 1024 * 1024, '#'));
  EXPECT_EQ(finish(readAppliedCounts(environment())), std::nullopt);
}

TEST_F(ProfilesPreviewTest, ACountsLoadOfAViewThatWentChangesNothing) {
  writeData("config.yaml", "rules: [\"MATCH,DIRECT\"]\n");
  bool shown = true;
  int rebuilds = 0;
  ConfigCountsWatch watch([&] { return shown; }, [&] { ++rebuilds; });
  finish(watch.loadCounts(environment()));
  EXPECT_EQ(watch.counts(), (common::ConfigCounts{.rules = 1}));
  EXPECT_EQ(rebuilds, 1);

  writeData("config.yaml", "rules: [a, b]\n");
  state.appliedConfigMd5 = "e";
  shown = false;
  finish(watch.loadCounts(environment()));
  EXPECT_EQ(watch.counts(), (common::ConfigCounts{.rules = 1}));
  EXPECT_EQ(rebuilds, 1);

  writeData("config.yaml", "rules: {a: [\n");
  state.appliedConfigMd5 = "f";
  shown = true;
  finish(watch.loadCounts(environment()));
  EXPECT_TRUE(watch.failed());
}

}  // namespace
}  // namespace korvel::providers::testing
