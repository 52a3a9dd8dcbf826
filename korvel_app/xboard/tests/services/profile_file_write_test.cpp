#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "korvel_app/xboard/services/profile_file_write.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

namespace fs = std::filesystem;

const ProfileRecoveryOwner kOwner{"brand_a", "abcd1234"};

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FileWriteFixture : ::testing::Test {
  korvel::testing::TempDir temp;
  fs::path dir = fs::path(temp.path().toStdString()) / "profiles";
  fs::path target = dir / "7.yaml";

  std::vector<std::string> recoveryDirs() const {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with(kRecoveryPrefix)) out.push_back(e.path().filename().string());
    return out;
  }
  fs::path stray(const std::string& suffix, const std::string& marker, const char* name = "owner.json") {
    const fs::path d = dir / (std::string(kRecoveryPrefix) + suffix);
    put(d / name, marker);
    put(d / "candidate.yaml", "c");
    return d;
  }
  static std::string marker(const std::string& owner, const std::string& profile, const std::string& flavor = "brand_a") {
    return R"({"schema":1,"flavor":")" + flavor + R"(","owner":")" + owner + R"(","profile":")" + profile + "\"}";
  }
};

TEST_F(FileWriteFixture, PrepareStagesAUserOnlyDirectoryWithMarkerAndCandidate) {
  auto write = XbProfileFileWrite::prepare("new", [] {}, kOwner, target);
  ASSERT_EQ(recoveryDirs().size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(write.directory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(get(write.directory() / "owner.json"),
            R"({"schema":1,"flavor":"brand_a","owner":"abcd1234","profile":"7.yaml"})");
  EXPECT_FALSE(fs::exists(write.directory() / "owner.pending"));
  EXPECT_EQ(get(write.directory() / "candidate.yaml"), "new");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(write.cleanup());
  EXPECT_TRUE(recoveryDirs().empty());
}

TEST_F(FileWriteFixture, ACommitReplacesTheTargetAndARollbackPutsItBack) {
  put(target, "old");
  auto write = XbProfileFileWrite::prepare("new", [] {}, kOwner, target);
  write.commit();
  EXPECT_EQ(get(target), "new");
  EXPECT_EQ(get(write.directory() / "previous.yaml"), "old");
  write.rollback();
  EXPECT_EQ(get(target), "old");
  EXPECT_FALSE(write.cleanup());
  EXPECT_TRUE(recoveryDirs().empty());
}

TEST_F(FileWriteFixture, AFirstWriteHasNoPreviousAndItsRollbackDeletesTheTarget) {
  auto write = XbProfileFileWrite::prepare("new", [] {}, kOwner, target);
  write.commit();
  EXPECT_FALSE(fs::exists(write.directory() / "previous.yaml"));
  write.rollback();
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FileWriteFixture, ATargetChangedDuringTheWriteIsNotOverwritten) {
  put(target, "old");
  int checks = 0;
  // The second currentness check of commit lies between the backup and the replacement.
  auto write = XbProfileFileWrite::prepare("new", [&] {
    if (++checks == 6) put(target, "someone else's");
  }, kOwner, target);
  try {
    write.commit();
    FAIL() << "committed";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("Profile changed during write"), std::string::npos) << e.what();
  }
  EXPECT_EQ(get(target), "someone else's");
  EXPECT_FALSE(write.replaced());
}

TEST_F(FileWriteFixture, ARollbackAfterAFurtherChangeKeepsTheBackup) {
  put(target, "old");
  auto write = XbProfileFileWrite::prepare("new", [] {}, kOwner, target);
  write.commit();
  put(target, "changed again");
  try {
    write.rollback();
    FAIL() << "rolled back";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("Profile changed before recovery; backup retained"), std::string::npos);
  }
  EXPECT_EQ(get(target), "changed again");
  EXPECT_FALSE(write.cleanup());  // nothing removed while the backup is needed
  EXPECT_EQ(get(write.directory() / "previous.yaml"), "old");
}

TEST_F(FileWriteFixture, ACommitRefusesADestinationThatIsNoRegularFile) {
  fs::create_directories(target);
  auto write = XbProfileFileWrite::prepare("new", [] {}, kOwner, target);
  EXPECT_THROW(write.commit(), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(FileWriteFixture, ACancelledPrepareLeavesNoRecoveryDirectory) {
  int checks = 0;
  EXPECT_THROW((void)XbProfileFileWrite::prepare("new", [&] {
    if (++checks == 3) throw ProfileSyncCancelled();
  }, kOwner, target),
               ProfileSyncCancelled);
  EXPECT_TRUE(recoveryDirs().empty());
}

TEST_F(FileWriteFixture, TheSweepRemovesOnlyItsOwnOwnersAndProfilesMaterial) {
  put(target, "current");
  const fs::path mine = stray("mine", marker("abcd1234", "7.yaml"));
  const fs::path otherOwner = stray("other-owner", marker("ffff0000", "7.yaml"));
  const fs::path otherProfile = stray("other-profile", marker("abcd1234", "8.yaml"));
  const fs::path otherFlavor = stray("other-flavor", marker("abcd1234", "7.yaml", "brand_b"));
  const fs::path pending = stray("pending", marker("abcd1234", "7.yaml"), "owner.pending");
  const fs::path foreign = stray("foreign", marker("abcd1234", "7.yaml"));
  put(foreign / "notes.txt", "mine, not yours");
  const fs::path malformed = stray("malformed", "{not json");
  const fs::path malformedToo = stray("malformed-too", "\xff\xfe");
  const fs::path schema = stray("schema", R"({"schema":2,"flavor":"brand_a","owner":"abcd1234","profile":"7.yaml"})");
  const fs::path identity = stray("identity", R"({"schema":1,"flavor":"brand_a","owner":"","profile":"7.yaml"})");
  const fs::path excluded = stray("excluded", marker("abcd1234", "7.yaml"));
  put(dir / (std::string(kRecoveryPrefix) + "a-file"), "x");
  fs::create_directories(dir / "unrelated");

  std::vector<ProfileRecoveryWarning> warnings;
  ProfileRecoveryDiagnostics diagnostics{[&](ProfileRecoveryWarning w) { warnings.push_back(w); }};
  EXPECT_THROW(sweepRecoveryDirectories(diagnostics, kOwner, target, {}, excluded), fs::filesystem_error);
  // The foreign entry stops the sweep where it stands; without it the rest is swept.
  fs::remove(foreign / "notes.txt");
  sweepRecoveryDirectories(diagnostics, kOwner, target, {}, excluded);

  EXPECT_FALSE(fs::exists(mine));
  EXPECT_FALSE(fs::exists(foreign));
  for (const auto& kept : {otherOwner, otherProfile, otherFlavor, pending, malformed, malformedToo, schema, identity,
                           excluded}) {
    SCOPED_TRACE(kept.filename().string());
    EXPECT_TRUE(fs::exists(kept / "candidate.yaml"));
  }
  EXPECT_EQ(get(target), "current");
  // Each kind once, however often it was met.
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<ProfileRecoveryWarning>{ProfileRecoveryWarning::invalidIdentity,
                                                           ProfileRecoveryWarning::malformedMetadata,
                                                           ProfileRecoveryWarning::unsupportedSchema}));
}

// What a process stopped before staging leaves: at start only those go, whatever their owner.
TEST_F(FileWriteFixture, AStartRemovesOnlyTheRecoveryDirectoriesOfWritesStoppedBeforeTheyStaged) {
  put(target, "current");
  const fs::path empty = dir / (std::string(kRecoveryPrefix) + "empty");
  fs::create_directories(empty);
  const fs::path pendingOnly = dir / (std::string(kRecoveryPrefix) + "pending-only");
  put(pendingOnly / "owner.pending", "{\"schema\":1,\"fla");
  // Staged material of any owner, and anything not of a write, stays for the owner's sweep.
  const fs::path staged = stray("staged", marker("ffff0000", "7.yaml"));
  const fs::path stagedPending = stray("staged-pending", marker("abcd1234", "7.yaml"), "owner.pending");
  const fs::path markerOnly = dir / (std::string(kRecoveryPrefix) + "marker-only");
  put(markerOnly / "owner.json", marker("ffff0000", "7.yaml"));
  const fs::path foreign = dir / (std::string(kRecoveryPrefix) + "foreign");
  put(foreign / "owner.pending", "x");
  put(foreign / "notes.txt", "mine, not yours");
  const fs::path nested = dir / (std::string(kRecoveryPrefix) + "nested");
  fs::create_directories(nested / "owner.pending");
  put(dir / (std::string(kRecoveryPrefix) + "a-file"), "x");
  fs::create_directories(dir / "unrelated");
  fs::create_symlink(pendingOnly, dir / (std::string(kRecoveryPrefix) + "link"));

  EXPECT_EQ(removeUnstagedRecoveryDirectories(dir), 2);
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_FALSE(fs::exists(pendingOnly));
  for (const fs::path& kept : {staged, stagedPending, markerOnly, foreign, nested, dir / "unrelated",
                               dir / (std::string(kRecoveryPrefix) + "a-file")}) {
    SCOPED_TRACE(kept.filename().string());
    EXPECT_TRUE(fs::exists(kept));
  }
  EXPECT_TRUE(fs::is_symlink(dir / (std::string(kRecoveryPrefix) + "link")));
  EXPECT_EQ(get(target), "current");
  EXPECT_EQ(removeUnstagedRecoveryDirectories(dir / "none"), 0);
}

TEST_F(FileWriteFixture, ARecoveryDirectoryWithAForeignEntryIsNeverRemoved) {
  const fs::path d = stray("x", marker("abcd1234", "7.yaml"));
  put(d / "keep.me", "x");
  try {
    removeRecoveryDirectory(d);
    FAIL() << "removed";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("Unexpected recovery entry; marker retained"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(d / "owner.json"));
  EXPECT_TRUE(fs::exists(d / "keep.me"));
}

TEST_F(FileWriteFixture, EntryTypesDoNotFollowLinks) {
  put(dir / "file", "x");
  fs::create_directories(dir / "sub");
  fs::create_symlink(dir / "file", dir / "link-to-file");
  fs::create_symlink(dir / "sub", dir / "link-to-dir");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  struct Case {
    const char* name;
    EntryType type;
  };
  for (const Case& c : {Case{"file", EntryType::file}, Case{"sub", EntryType::directory},
                        Case{"link-to-file", EntryType::link}, Case{"link-to-dir", EntryType::link},
                        Case{"dangling", EntryType::link}, Case{"missing", EntryType::notFound}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entityTypeOf(dir / c.name), c.type);
  }
  EXPECT_EQ(entityTypeOf(dir / "missing-parent" / "x"), EntryType::notFound);
  // A link is deleted itself, never what it points at.
  deleteIfPresent(dir / "link-to-file");
  EXPECT_TRUE(fs::exists(dir / "file"));
  EXPECT_NO_THROW(deleteIfPresent(dir / "missing"));
}

}  // namespace
}  // namespace korvel::xboard
