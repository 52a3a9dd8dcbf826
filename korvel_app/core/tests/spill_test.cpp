#include "korvel_app/core/spill.h"

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::core {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SpillTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir().mkpath(dir); }

  std::string file(const std::string& name, const std::string& content) {
    const std::string path = dir.toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  korvel::testing::TempDir data;
  QString dir = QDir(data.path()).filePath(QStringLiteral("responses"));
};

TEST_F(SpillTest, OnlyFilesDirectlyInTheSpillDirectoryCount) {
  const std::string d = dir.toStdString();
  struct Case {
    std::string path;
    bool inside;
  };
  const Case cases[] = {
      {d + "/r.json", true},
      {d + "//r.json", false},
      {d + "/./r.json", false},
      {d + "/sub/../r.json", false},
      {d + "/r.json" + std::string(1, '\0'), false},
      {d + "/sub/r.json", false},
      {d + "/../r.json", false},
      {d, false},
      {d + "/", false},
      {"responses/r.json", false},
      {"", false},
      {"/elsewhere/r.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isInResponsesDir(c.path, dir), c.inside) << c.path;
  EXPECT_FALSE(isInResponsesDir(d + "/r.json", std::nullopt));
  EXPECT_TRUE(isInResponsesDir(d + "/r.json", dir + "/"));
}

TEST_F(SpillTest, ASpilledTextIsReadOnceAndDeleted) {
  const std::string path = file("built.yaml", "mode: rule\n");
  EXPECT_EQ(runUntilComplete(readSpilledText(path, dir)), "mode: rule\n");
  EXPECT_FALSE(fs::exists(path));

  const std::string broken = file("broken.yaml", "\xff\xfe");
  EXPECT_THROW(runUntilComplete(readSpilledText(broken, dir)), std::runtime_error);
  EXPECT_FALSE(fs::exists(broken));

  const std::string outside = data.filePath("outside.yaml").toStdString();
  std::ofstream(outside) << "x";
  try {
    runUntilComplete(readSpilledText(outside, dir));
    ADD_FAILURE() << "a path outside must be refused";
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.code(), CoreErrorCode::spillError);
    EXPECT_EQ(e.message(), "Core wrote a file outside its spill directory: " + outside);
  }
  EXPECT_TRUE(fs::exists(outside));
}

// The file system stops at a NUL byte while a textual check reads on: such a path must reach
// neither the reader nor the deleter.
TEST_F(SpillTest, APathWithANulByteReachesNoFile) {
  const std::string outside = data.filePath("important.txt").toStdString();
  std::ofstream(outside) << "keep";
  const std::string path = outside + std::string(1, '\0') + "/../responses/x";
  EXPECT_THROW(runUntilComplete(readSpilledText(path, dir)), CoreMethodException);
  runUntilComplete(discardSpilledFile(Json(path), dir));
  CoreMethodResponse named;
  named.id = "7";
  named.file = path;
  const auto resolved = runUntilComplete(resolveSpilledResponse(named, CoreMethod::connectionList, dir));
  ASSERT_TRUE(resolved.error.has_value());
  EXPECT_EQ(resolved.error->code, "spill_error");
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(SpillTest, DiscardingDeletesOnlySpillFilesNamedByText) {
  const std::string spilled = file("a.json", "{}");
  const std::string outside = data.filePath("b.json").toStdString();
  std::ofstream(outside) << "{}";
  runUntilComplete(discardSpilledFile(Json(42), dir));
  runUntilComplete(discardSpilledFile(Json{{"file", spilled}}, dir));
  runUntilComplete(discardSpilledFile(Json(outside), dir));
  EXPECT_TRUE(fs::exists(spilled));
  EXPECT_TRUE(fs::exists(outside));
  runUntilComplete(discardSpilledFile(Json(spilled), dir));
  EXPECT_FALSE(fs::exists(spilled));
  runUntilComplete(discardSpilledFile(Json(spilled), dir));  // already gone: nothing happens
}

TEST_F(SpillTest, OnlyAConnectionListWithoutErrorIsTurnedIntoRecords) {
  const std::string list = R"({"connections":[{"id":"c","start":"2024-01-02T03:04:05Z","metadata":{},
                               "chains":[],"rule":"","rulePayload":""}]})";
  struct Case {
    CoreMethod method;
    std::string body;
    bool decoded;
  };
  const Case cases[] = {
      {CoreMethod::connectionList, R"({"result":)" + list + "}", true},
      {CoreMethod::connectionList, R"({"result":)" + list + R"(,"error":{"code":"x","message":"y"}})", false},
      {CoreMethod::connectionList, R"({"result":)" + list + R"(,"error":null})", true},
      {CoreMethod::configRead, R"({"result":)" + list + "}", false},
  };
  for (const auto& c : cases) {
    const std::string path = file("list.json", c.body);
    const CoreMethodResponse response = readSpilledResponse(path, c.method);
    EXPECT_EQ(response.result.connections() != nullptr, c.decoded) << c.body;
    if (c.decoded) {
      EXPECT_EQ(response.result.connections()->at(0).id, "c");
    }
    EXPECT_FALSE(fs::exists(path));
  }
  const std::string notObject = file("array.json", "[1]");
  EXPECT_THROW(readSpilledResponse(notObject, CoreMethod::configRead), std::runtime_error);
  EXPECT_FALSE(fs::exists(notObject));
}

TEST_F(SpillTest, ResolvingNeverFailsAndKeepsTheId) {
  CoreMethodResponse named{.id = "5", .file = dir.toStdString() + "/missing.json"};
  const auto missing = runUntilComplete(resolveSpilledResponse(named, CoreMethod::configRead, dir));
  EXPECT_EQ(missing.id, "5");
  EXPECT_EQ(missing.error->code, "spill_error");
  EXPECT_TRUE(missing.error->message.starts_with("Cannot read spill file ")) << missing.error->message;

  named.file = data.filePath("x.json").toStdString();
  const auto outside = runUntilComplete(resolveSpilledResponse(named, CoreMethod::configRead, dir));
  EXPECT_EQ(outside.error->message, "Core answered with a file outside its spill directory: " + *named.file);
}

}  // namespace
}  // namespace korvel::core
