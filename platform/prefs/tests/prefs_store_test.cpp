#include "platform/prefs/prefs_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/testsupport/file_size_limit.h"
#include "platform/testsupport/nesting.h"
#include "platform/testsupport/temp_dir.h"

namespace {

using korvel::prefs::PrefsStore;
using nlohmann::json;
namespace prefs = korvel::prefs;

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

unsigned mode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

using korvel::testing::FileSizeLimit;
using korvel::testing::mapOfNestedLists;

class PrefsStoreTest : public ::testing::Test {
 protected:
  QString path(const QString& name = QStringLiteral("prefs.json")) const { return dir.filePath(name); }
  QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  korvel::testing::TempDir dir;
};

TEST_F(PrefsStoreTest, RoundTripsEveryTypeAcrossReopen) {
  const std::string text = "h\xc3\xa9llo \"quoted\"\n\ttab";
  const json raw = {{"nested", {1, 2.5, "three"}}, {"none", nullptr}};
  {
    PrefsStore store(path());
    ASSERT_TRUE(store.available());
    EXPECT_FALSE(store.openError().has_value());
    // Opening alone writes nothing.
    EXPECT_FALSE(QFileInfo::exists(path()));

    ASSERT_TRUE(store.setBool("flag", true).ok());
    ASSERT_TRUE(store.setInt("min", std::numeric_limits<std::int64_t>::min()).ok());
    ASSERT_TRUE(store.setInt("max", std::numeric_limits<std::int64_t>::max()).ok());
    ASSERT_TRUE(store.setDouble("ratio", 0.1).ok());
    ASSERT_TRUE(store.setDouble("whole", 2.0).ok());
    ASSERT_TRUE(store.setString("text", text).ok());
    ASSERT_TRUE(store.setString("blank", "").ok());
    ASSERT_TRUE(store.setStringList("list", {"a", "", "c"}).ok());
    ASSERT_TRUE(store.setStringList("none", {}).ok());
    ASSERT_TRUE(store.setJson("raw", raw).ok());
    ASSERT_TRUE(store.setInt("flag", 5).ok());  // replaces, type and all
  }

  PrefsStore store(path());
  ASSERT_TRUE(store.available());
  EXPECT_FALSE(store.openError().has_value());
  EXPECT_EQ(store.getInt("flag"), 5);
  EXPECT_EQ(store.getBool("flag"), std::nullopt);
  EXPECT_EQ(store.getInt("min"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(store.getInt("max"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(store.getDouble("ratio"), 0.1);
  EXPECT_EQ(store.getDouble("whole"), 2.0);
  EXPECT_EQ(store.getInt("whole"), std::nullopt);
  EXPECT_EQ(store.getString("text"), text);
  EXPECT_EQ(store.getString("blank"), "");
  EXPECT_EQ(store.getStringList("list"), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(store.getStringList("none"), std::vector<std::string>{});
  EXPECT_EQ(store.getJson("raw"), raw);
  EXPECT_EQ(store.keys(), (std::vector<std::string>{"blank", "flag", "list", "max", "min", "none", "ratio",
                                                    "raw", "text", "whole"}));
  EXPECT_TRUE(store.contains("blank"));
  EXPECT_FALSE(store.contains("missing"));
}

TEST_F(PrefsStoreTest, GettersGiveNothingForOtherTypes) {
  struct Case {
    const char* stored;
    bool isBool, isInt, isDouble, isString, isList;
  };
  const Case cases[] = {
      {"true", true, false, false, false, false},
      {"42", false, true, true, false, false},
      {"-7", false, true, true, false, false},
      {"18446744073709551615", false, false, true, false, false},  // beyond a signed 64-bit integer
      {"2.5", false, false, true, false, false},
      {"3.0", false, false, true, false, false},
      {"\"true\"", false, false, false, true, false},
      {"[\"a\", \"b\"]", false, false, false, false, true},
      {"[]", false, false, false, false, true},
      {"[\"a\", 1]", false, false, false, false, false},
      {"{\"a\": 1}", false, false, false, false, false},
      {"null", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    writeFile(path(), QByteArray("{\"k\": ") + c.stored + "}");
    const PrefsStore store(path());
    ASSERT_TRUE(store.available());
    EXPECT_EQ(store.getBool("k").has_value(), c.isBool);
    EXPECT_EQ(store.getInt("k").has_value(), c.isInt);
    EXPECT_EQ(store.getDouble("k").has_value(), c.isDouble);
    EXPECT_EQ(store.getString("k").has_value(), c.isString);
    EXPECT_EQ(store.getStringList("k").has_value(), c.isList);
    EXPECT_EQ(store.getJson("k"), json::parse(c.stored));
    EXPECT_TRUE(store.contains("k"));

    EXPECT_FALSE(store.getBool("other") || store.getInt("other") || store.getDouble("other") ||
                 store.getString("other") || store.getStringList("other") || store.getJson("other"));
  }
}

TEST_F(PrefsStoreTest, RejectsValuesThatWouldNotReadBackTheSame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::pair<const char*, std::function<korvel::Result<void>(PrefsStore&)>> cases[] = {
      {"NaN", [&](PrefsStore& s) { return s.setDouble("kept", nan); }},
      {"infinity", [&](PrefsStore& s) { return s.setDouble("new", -infinity); }},
      {"text not UTF-8", [](PrefsStore& s) { return s.setString("kept", "a\xff"); }},
      {"list item not UTF-8", [](PrefsStore& s) { return s.setStringList("new", {"ok", "\xc3"}); }},
      {"NaN inside JSON", [&](PrefsStore& s) { return s.setJson("kept", json{{"x", {1, nan}}}); }},
      {"key not UTF-8", [](PrefsStore& s) { return s.setBool("\xfe", true); }},
      {"JSON nested too deep to read",
       [](PrefsStore& s) { return s.setJson("new", json::parse(mapOfNestedLists("x", 512))); }},
  };
  PrefsStore store(path());
  ASSERT_TRUE(store.setString("kept", "value").ok());
  const QByteArray before = readFile(path());
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    const auto result = write(store);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, prefs::PrefsError::invalidValue);
    EXPECT_EQ(store.keys(), std::vector<std::string>{"kept"});
    EXPECT_EQ(store.getString("kept"), "value");
    EXPECT_EQ(readFile(path()), before);
  }
}

TEST_F(PrefsStoreTest, RemoveAndClearPersist) {
  {
    PrefsStore store(path());
    ASSERT_TRUE(store.setInt("a", 1).ok());
    ASSERT_TRUE(store.setInt("b", 2).ok());
    ASSERT_TRUE(store.remove("a").ok());
    EXPECT_TRUE(store.remove("never there").ok());
  }
  {
    PrefsStore store(path());
    EXPECT_EQ(store.keys(), std::vector<std::string>{"b"});
    ASSERT_TRUE(store.clear().ok());
    EXPECT_TRUE(store.keys().empty());
  }
  PrefsStore store(path());
  EXPECT_TRUE(store.available());
  EXPECT_TRUE(store.keys().empty());
  EXPECT_EQ(json::parse(readFile(path()).toStdString()), json::object());
}

TEST_F(PrefsStoreTest, FilesAndFoldersAreUserOnly) {
  // A permissive umask must not widen what we create.
  const struct UmaskGuard {
    mode_t previous = ::umask(0);
    ~UmaskGuard() { ::umask(previous); }
  } permissive;
  const QString nested = path(QStringLiteral("a/b/prefs.json"));
  {
    PrefsStore store(nested);
    ASSERT_TRUE(store.available());
    EXPECT_EQ(mode(path("a")), 0700u);
    EXPECT_EQ(mode(path("a/b")), 0700u);
    ASSERT_TRUE(store.setBool("x", true).ok());
  }
  EXPECT_EQ(mode(nested), 0600u);

  // A file left readable by others is narrowed on the next save.
  writeFile(path(), "{}");
  ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
  PrefsStore store(path());
  ASSERT_TRUE(store.setBool("x", true).ok());
  EXPECT_EQ(mode(path()), 0600u);
}

TEST_F(PrefsStoreTest, FailedWriteKeepsTheFileAndTheValuesAsTheyWere) {
  PrefsStore store(path());
  ASSERT_TRUE(store.setString("keep", "old").ok());
  const QByteArray before = readFile(path());
  // Small documents go through a write buffer, large ones do not; both must fail whole.
  for (const std::size_t size : {std::size_t{2} * 1024, std::size_t{64} * 1024}) {
    SCOPED_TRACE(size);
    const std::string big(size, 'x');
    {
      FileSizeLimit limit(before.size() + 64);
      if (!limit.active()) GTEST_SKIP() << "cannot limit the file size here";

      const auto added = store.setString("big", big);
      ASSERT_FALSE(added.ok());
      EXPECT_EQ(added.error().code, prefs::PrefsError::writeFailed);
      EXPECT_FALSE(store.contains("big"));

      const auto replaced = store.setString("keep", big);
      ASSERT_FALSE(replaced.ok());
      EXPECT_EQ(store.getString("keep"), "old");
    }
    EXPECT_EQ(readFile(path()), before);
    // No half-written temporary is left behind.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("prefs.json")});
  }

  const std::string big(64 * 1024, 'x');
  ASSERT_TRUE(store.setString("big", big).ok());
  EXPECT_EQ(PrefsStore(path()).getString("big"), big);
}

TEST_F(PrefsStoreTest, FailedWriteUndoesEveryKindOfChange) {
  PrefsStore store(path());
  ASSERT_TRUE(store.setInt("a", 1).ok());
  // The target turning into a folder fails every save, for root as well.
  ASSERT_TRUE(QFile::remove(path()));
  ASSERT_TRUE(QDir().mkdir(path()));

  const std::pair<const char*, std::function<korvel::Result<void>()>> changes[] = {
      {"replace", [&] { return store.setInt("a", 2); }},
      {"add", [&] { return store.setBool("b", true); }},
      {"remove", [&] { return store.remove("a"); }},
      {"clear", [&] { return store.clear(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const auto result = change();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, prefs::PrefsError::writeFailed);
    EXPECT_EQ(store.keys(), std::vector<std::string>{"a"});
    EXPECT_EQ(store.getInt("a"), 1);
  }
  EXPECT_TRUE(QFileInfo(path()).isDir());

  ASSERT_TRUE(QDir(path()).removeRecursively());
  ASSERT_TRUE(store.setInt("a", 3).ok());
  EXPECT_EQ(PrefsStore(path()).getInt("a"), 3);
}

TEST_F(PrefsStoreTest, DamagedDocumentIsCopiedAsideBeforeStartingEmpty) {
  const QByteArray damaged[] = {"not json", "{\"a\": 1", "[1, 2]", "\"text\"", "", "{\"a\": \"\xff\"}",
                                QByteArray::fromStdString(mapOfNestedLists("a", 512)),
                                QByteArray::fromStdString(mapOfNestedLists("a", 100'000))};
  for (const QByteArray& bytes : damaged) {
    SCOPED_TRACE(bytes.toStdString());
    QFile::remove(path("prefs.json.damaged"));
    writeFile(path(), bytes);
    {
      PrefsStore store(path());
      ASSERT_TRUE(store.available());
      ASSERT_TRUE(store.openError().has_value());
      EXPECT_EQ(store.openError()->code, prefs::PrefsError::damaged);
      EXPECT_EQ(store.damagedCopy(), path("prefs.json.damaged"));
      EXPECT_TRUE(store.keys().empty());
      EXPECT_EQ(readFile(path("prefs.json.damaged")), bytes);
      EXPECT_EQ(mode(path("prefs.json.damaged")), 0600u);
      EXPECT_EQ(readFile(path()), bytes);  // untouched until the first change

      ASSERT_TRUE(store.setBool("fresh", true).ok());
    }
    PrefsStore reopened(path());
    EXPECT_FALSE(reopened.openError().has_value());
    EXPECT_EQ(reopened.damagedCopy(), std::nullopt);
    EXPECT_EQ(reopened.keys(), std::vector<std::string>{"fresh"});
  }
}

TEST_F(PrefsStoreTest, DocumentNestedToTheLimitReads) {
  writeFile(path(), QByteArray::fromStdString(mapOfNestedLists("a", 511)));
  PrefsStore store(path());
  EXPECT_FALSE(store.openError().has_value());
  EXPECT_EQ(store.getJson("a"), json::parse(mapOfNestedLists("a", 511))["a"]);
}

TEST_F(PrefsStoreTest, DamagedCopiesAreNeverOverwritten) {
  writeFile(path(), "first damage");
  { const PrefsStore first(path()); }
  { const PrefsStore again(path()); }  // the same bytes again: no second copy
  writeFile(path(), "second damage");
  const PrefsStore store(path());
  ASSERT_TRUE(store.openError().has_value());
  EXPECT_NE(store.openError()->message.find("prefs.json.damaged.1"), std::string::npos);

  EXPECT_EQ(readFile(path("prefs.json.damaged")), "first damage");
  EXPECT_EQ(readFile(path("prefs.json.damaged.1")), "second damage");
  EXPECT_EQ(entries(), (QStringList{"prefs.json", "prefs.json.damaged", "prefs.json.damaged.1"}));
}

TEST_F(PrefsStoreTest, DamagedDocumentThatCannotBeCopiedIsLeftAlone) {
  const QByteArray bytes(8 * 1024, '!');
  writeFile(path(), bytes);
  FileSizeLimit limit(1024);
  if (!limit.active()) GTEST_SKIP() << "cannot limit the file size here";

  PrefsStore store(path());
  EXPECT_FALSE(store.available());
  ASSERT_TRUE(store.openError().has_value());
  EXPECT_EQ(store.openError()->code, prefs::PrefsError::openFailed);
  EXPECT_EQ(store.setBool("x", true).error().code, prefs::PrefsError::unavailable);
  EXPECT_EQ(readFile(path()), bytes);
}

TEST_F(PrefsStoreTest, UnavailableStoreReadsNothingAndTouchesNothing) {
  const std::pair<const char*, std::function<QString()>> setups[] = {
      {"target is a folder",
       [&] {
         QDir().mkdir(path());
         writeFile(path("prefs.json/inside"), "inside");
         return path();
       }},
      {"folder is a file",
       [&] {
         writeFile(path("blocker"), "blocker");
         return path("blocker/prefs.json");
       }},
  };
  for (const auto& [name, setup] : setups) {
    SCOPED_TRACE(name);
    const QString storePath = setup();
    const QStringList before = entries();

    PrefsStore store(storePath);
    EXPECT_FALSE(store.available());
    ASSERT_TRUE(store.openError().has_value());
    EXPECT_EQ(store.openError()->code, prefs::PrefsError::openFailed);
    EXPECT_FALSE(store.contains("k"));
    EXPECT_FALSE(store.getBool("k") || store.getInt("k") || store.getString("k") || store.getJson("k"));
    EXPECT_TRUE(store.keys().empty());

    for (const auto& result : {store.setBool("k", true), store.setInt("k", 1), store.setDouble("k", 1.5),
                               store.setString("k", "v"), store.setStringList("k", {"v"}),
                               store.setJson("k", json::object()), store.remove("k"), store.clear()}) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, prefs::PrefsError::unavailable);
    }
    EXPECT_FALSE(store.contains("k"));
    EXPECT_EQ(entries(), before);
  }
  EXPECT_EQ(readFile(path("prefs.json/inside")), "inside");
  EXPECT_EQ(readFile(path("blocker")), "blocker");
}

}  // namespace
