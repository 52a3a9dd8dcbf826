// The export text and name, the background build and the hand-over to the save dialog (a
// stub here), and what a cancelled dialog leaves behind.

#include <gtest/gtest.h>

#include <QFile>

#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/records/logs/log_export.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace {

using korvel::testing::runUntilComplete;

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LogExport, EncodesEveryLineWithoutATrailingLineFeed) {
  const std::vector<models::Log> logs{{.logLevel = models::LogLevel::warning, .payload = "[TCP] a:1 --> b:2 using X", .dateTime = "2026-01-02 10:00:00"},
                                      {.logLevel = models::LogLevel::debug, .payload = "two\nlines", .dateTime = "t"}};
  EXPECT_EQ(encodeLogs(logs),
            "Log(logLevel: LogLevel.warning, payload: [TCP] a:1 --> b:2 using X, dateTime: 2026-01-02 10:00:00)\n"
            "Log(logLevel: LogLevel.debug, payload: two\nlines, dateTime: t)");
  EXPECT_EQ(encodeLogs({}), "");
  EXPECT_EQ(logExportFileName(QDate(2026, 1, 2)), "Vornix_2026-01-02.log");
}

TEST(LogExport, HandsTheWrittenTextToTheSaveDialogAndAnswersWhetherItWasSaved) {
  const korvel::testing::TempDir temp;
  const std::vector<models::Log> logs{{.logLevel = models::LogLevel::error, .payload = "é", .dateTime = "d"}};
  for (const bool saves : {true, false}) {
    QString name;
    QByteArray offered;
    const bool saved = runUntilComplete(exportLogs(
        logs, temp.path(), QDate(2026, 12, 31), [&](QString suggested, QString source) -> QCoro::Task<std::optional<QString>> {
          name = suggested;
          offered = contentsOf(source);
          EXPECT_TRUE(source.startsWith(temp.path()));
          QFile::remove(source);
          co_return saves ? std::optional<QString>("/chosen.log") : std::nullopt;
        }));
    EXPECT_EQ(saved, saves);
    EXPECT_EQ(name, "Vornix_2026-12-31.log");
    EXPECT_EQ(offered, QByteArray("Log(logLevel: LogLevel.error, payload: \xC3\xA9, dateTime: d)"));
  }
  // An empty buffer still offers a file, an empty one.
  QByteArray offered = "not called";
  runUntilComplete(exportLogs({}, temp.path(), QDate(2026, 1, 1), [&](QString, QString source) -> QCoro::Task<std::optional<QString>> {
    offered = contentsOf(source);
    co_return std::nullopt;
  }));
  EXPECT_EQ(offered, QByteArray());
}

TEST(LogExport, TheSaveRoutineWritesOnlyWhenAPlaceIsChosenAndAlwaysDeletesTheSource) {
  const korvel::testing::TempDir temp;
  const QString target = temp.filePath("out/Vornix_2026-01-02.log");
  for (const bool choose : {false, true}) {
    const QString source = temp.filePath("temp-source");
    {
      QFile file(source);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("line one\nline two");
    }
    QString suggestedName;
    const std::optional<QString> saved = runUntilComplete(saveFileWithDialog(
        nullptr, "Vornix_2026-01-02.log", source,
        [&](QPointer<QWidget>, QString suggested, QString) -> QCoro::Task<std::optional<QString>> {
          suggestedName = suggested;
          co_return choose ? std::optional(target) : std::nullopt;
        }));
    EXPECT_EQ(suggestedName, "Vornix_2026-01-02.log");
    EXPECT_FALSE(QFile::exists(source));
    if (choose) {
      EXPECT_EQ(saved, target);
      EXPECT_EQ(contentsOf(target), QByteArray("line one\nline two"));
    } else {
      EXPECT_EQ(saved, std::nullopt);
      EXPECT_FALSE(QFile::exists(target));
    }
  }
}

}  // namespace
}  // namespace korvel::screens
