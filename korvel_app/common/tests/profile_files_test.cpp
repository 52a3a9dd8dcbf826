#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "korvel_app/common/profile_files.h"
#include "korvel_app/common/subscription.h"
#include "korvel_app/models/profile.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& content = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths relative to `root`, sorted, so listing order does not matter.
std::vector<std::string> relative(const List<std::string>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(fs::path(p).lexically_relative(root).string());
  std::sort(out.begin(), out.end());
  return out;
}

class ShakingProfile : public ::testing::Test {
 private:
  korvel::testing::TempDir _dir;  // first: the paths below are made from it

 protected:
  fs::path root{_dir.path().toStdString()};
  fs::path profiles = root / "profiles";
  fs::path providers = root / "profiles" / "providers";
  fs::path homeProviders = root / "providers";
  fs::path scripts = root / "scripts";

  ShakingProfileInput input(ShakingArgs args) const {
    return {.args = std::move(args),
            .directories = {.profilesPath = profiles.string(),
                            .providersPath = providers.string(),
                            .homeProvidersPath = homeProviders.string(),
                            .scriptsPath = scripts.string()}};
  }
};

TEST_F(ShakingProfile, ReportsWhatNothingRefersTo) {
  writeFile(profiles / "17.yaml");
  writeFile(profiles / "18.yaml");
  writeFile(profiles / "notes.txt");
  writeFile(profiles / " +17 .yaml");  // still the id 17
  writeFile(profiles / "0x11.yaml");   // 17 in hexadecimal
  writeFile(profiles / ".17");         // a leading dot starts no extension: name ".17"
  fs::create_directories(profiles / "18-dir");
  fs::create_symlink(profiles / "notes.txt", profiles / "99.yaml");
  fs::create_directory_symlink(root / "scripts", profiles / "98");
  writeFile(providers / "17" / "sub.yaml");
  writeFile(providers / "18" / "sub.yaml");
  writeFile(providers / "5.yaml");
  writeFile(homeProviders / "rules" / "geo.mrs");
  writeFile(homeProviders / "rules" / "old.yaml");
  writeFile(homeProviders / "stray.yaml");  // outside "rules": not looked at
  writeFile(scripts / "3.js");
  writeFile(scripts / "4.js");
  writeFile(scripts / "3.5.js");

  const List<std::string> found = detail::shakingProfileTask(
      input({.profileIds = {17}, .providerFileNames = {"geo"}, .scriptIds = {3}}));
  EXPECT_EQ(relative(found, root), (std::vector<std::string>{
                                       "profiles/.17",
                                       "profiles/18.yaml",
                                       "profiles/notes.txt",
                                       "profiles/providers/18",
                                       "profiles/providers/5.yaml",
                                       "providers/rules/old.yaml",
                                       "scripts/3.5.js",
                                       "scripts/4.js",
                                   }));
  // Nothing was deleted.
  EXPECT_TRUE(fs::exists(profiles / "18.yaml"));
}

// A subscription being checked and a write of another process are no left-overs: their
// temporary files are moved into place or removed when they end.
TEST_F(ShakingProfile, LeavesTheFilesOfWritesInProgressAlone) {
  writeFile(profiles / "19.yaml.4242.tmp");
  writeFile(scripts / "5.js.4242.tmp");
  writeFile(profiles / "tempnotes.yaml");  // no temporary name
  models::Profile profile = models::Profile::create();
  profile.id = 17;
  std::string checked;
  std::vector<std::string> listedWhileChecking;
  ProfileFileValidator validator = [&](std::string path, std::string) -> QCoro::Task<std::optional<std::string>> {
    checked = path;
    listedWhileChecking = relative(detail::shakingProfileTask(input({.profileIds = {17}})), root);
    co_return std::nullopt;
  };
  korvel::testing::runUntilComplete(saveFile(profile, "proxies: []\n", validator, {.dataDir = root.string()}));
  ASSERT_FALSE(checked.empty());
  EXPECT_EQ(fs::path(checked).parent_path(), profiles);
  EXPECT_EQ(listedWhileChecking, std::vector<std::string>{"profiles/tempnotes.yaml"});
  EXPECT_EQ(readFile(profiles / "17.yaml"), "proxies: []\n");
}

TEST_F(ShakingProfile, MissingOrLinkedDirectoriesYieldNothing) {
  EXPECT_TRUE(detail::shakingProfileTask(input({})).empty());

  writeFile(root / "elsewhere" / "1.js");
  fs::create_directory_symlink(root / "elsewhere", scripts);
  EXPECT_TRUE(detail::shakingProfileTask(input({})).empty());
}

TEST_F(ShakingProfile, RunsInTheBackground) {
  writeFile(scripts / "4.js");
  const List<std::string> found = korvel::testing::runUntilComplete(findUnreferencedFiles(input({.scriptIds = {3}})));
  EXPECT_EQ(relative(found, root), (std::vector<std::string>{"scripts/4.js"}));
}

TEST(RelocateProviderFile, MovesOnlyWhenTheNewNameIsFree) {
  korvel::testing::TempDir dir;
  const fs::path root = dir.path().toStdString();
  struct Case {
    const char* what;
    bool legacyExists;
    bool newExists;
    bool samePath;
    std::string expectLegacy;  // content left, "" when gone
    std::string expectNew;
  };
  const Case cases[] = {
      {"moved", true, false, false, "", "legacy"},
      {"new name taken: both stay", true, true, false, "legacy", "current"},
      {"nothing to move", false, false, false, "", ""},
      {"same path", true, false, true, "legacy", "legacy"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path base = root / std::to_string(n++);
    const fs::path legacy = base / "abc.yaml";
    const fs::path current = c.samePath ? legacy : base / "nested" / "dir" / "name_abc.yaml";
    if (c.legacyExists) writeFile(legacy, "legacy");
    if (c.newExists) writeFile(current, "current");
    relocateProviderFile(legacy.string(), current.string());
    EXPECT_EQ(fs::exists(legacy) ? readFile(legacy) : "", c.expectLegacy) << c.what;
    EXPECT_EQ(fs::exists(current) ? readFile(current) : "", c.expectNew) << c.what;
  }

  // A failure to make the directory is swallowed and the legacy file stays.
  const fs::path legacy = root / "blocked" / "abc.yaml";
  writeFile(legacy, "legacy");
  writeFile(root / "blocked" / "file");
  EXPECT_NO_THROW(relocateProviderFile(legacy.string(), (root / "blocked" / "file" / "abc.yaml").string()));
  EXPECT_EQ(readFile(legacy), "legacy");
}

}  // namespace
}  // namespace korvel::common
