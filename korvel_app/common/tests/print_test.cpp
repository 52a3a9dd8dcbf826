#include "korvel_app/common/print.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <stdexcept>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "platform/base/log.h"
#include "platform/base/result.h"
#include "platform/prefs/prefs_store.h"
#include "platform/records/json.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

struct Printed {
  LogLevel level;
  std::string line;
  bool operator==(const Printed&) const = default;
};

struct HistoryEntry {
  LogLevel level;
  std::string line;
  std::string dateTime;
  QThread* thread;
};

class CommonPrintTest : public ::testing::Test {
 protected:
  CommonPrint sink{[this](LogLevel level, std::string_view line) { console.push_back({level, std::string(line)}); }};
  std::vector<Printed> console;
  std::vector<HistoryEntry> history;

  void keepHistory() {
    sink.setHistoryConsumer([this](LogLevel level, const std::string& line, const std::string& dateTime) {
      history.push_back({level, line, dateTime, QThread::currentThread()});
    });
  }
};

TEST_F(CommonPrintTest, EveryLevelIsPrintedWithThePrefixAndKeptWithoutFilter) {
  keepHistory();
  const LogLevel levels[] = {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::silent};
  for (LogLevel level : levels) sink.log("core started", level);
  sink.log("default level");

  ASSERT_EQ(console.size(), 6u);
  ASSERT_EQ(history.size(), 6u);
  for (std::size_t i = 0; i < std::size(levels); ++i) {
    SCOPED_TRACE(std::string(records::enumName(levels[i])));
    EXPECT_EQ(console[i], (Printed{levels[i], "[APP] core started"}));
    EXPECT_EQ(history[i].level, levels[i]);
    EXPECT_EQ(history[i].line, "[APP] core started");
  }
  EXPECT_EQ(console.back(), (Printed{LogLevel::info, "[APP] default level"}));
  EXPECT_EQ(history.back().level, LogLevel::info);
}

TEST_F(CommonPrintTest, LinesBeforeTheHistoryIsWiredReachTheConsoleOnly) {
  sink.log("during start-up", LogLevel::warning);
  keepHistory();
  sink.log("after bootstrap");
  const auto detached = sink.setHistoryConsumer(nullptr);
  EXPECT_TRUE(detached);
  sink.log("after the state went away");

  EXPECT_EQ(console.size(), 3u);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].line, "[APP] after bootstrap");
  const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
  EXPECT_TRUE(stamp.match(QString::fromStdString(history[0].dateTime)).hasMatch()) << history[0].dateTime;
}

TEST_F(CommonPrintTest, LinesFromWorkersReachTheHistoryOnTheEventLoop) {
  keepHistory();
  std::thread worker([this] { sink.log("from a worker", LogLevel::error); });
  worker.join();
  ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return !history.empty(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(history[0].line, "[APP] from a worker");
  EXPECT_EQ(history[0].level, LogLevel::error);
  EXPECT_EQ(history[0].thread, QThread::currentThread());
}

TEST_F(CommonPrintTest, NeverFailsItsCaller) {
  sink.setHistoryConsumer([](LogLevel, const std::string&, const std::string&) { throw std::runtime_error("gone"); });
  sink.setConsoleWriter([](LogLevel, std::string_view) { throw std::runtime_error("closed"); });
  EXPECT_NO_THROW(sink.log("still fine"));
}

// Lines of the platform layers (soft asserts, the container, secure storage) reach the one
// sink at their own level from the moment the program is loaded.
TEST(CommonPrintSink, TakesThePlatformLinesAtTheirLevel) {
  testing::LogCapture capture;
  const std::pair<LogSeverity, LogLevel> levels[] = {{LogSeverity::debug, LogLevel::debug},
                                                     {LogSeverity::info, LogLevel::info},
                                                     {LogSeverity::warning, LogLevel::warning},
                                                     {LogSeverity::error, LogLevel::error}};
  for (const auto& [severity, level] : levels) platformLog(severity, "from the platform");
  std::vector<testing::LogCapture::Line> expected;
  for (const auto& [severity, level] : levels) expected.push_back({level, "[APP] from the platform"});
  EXPECT_EQ(capture.lines(), expected);
}

TEST(LogDateTimeText, IsLocalTimeToTheSecond) {
  const QDateTime time(QDate(2024, 5, 1), QTime(9, 3, 7, 456), Qt::LocalTime);
  EXPECT_EQ(logDateTimeText(time), "2024-05-01 09:03:07");
  EXPECT_EQ(logDateTimeText(time.toUTC()), "2024-05-01 09:03:07");
}

struct HttpFailure : std::runtime_error {
  HttpFailure(std::string kind, std::optional<int> status) : std::runtime_error("http"), kind(std::move(kind)), status(status) {}
  std::string kind;
  std::optional<int> status;
};

TEST(DescribeError, UsesTheHttpFormOnlyForHttpFailures) {
  const auto previous = setHttpErrorDescriber([](const std::exception_ptr& error) -> std::optional<std::string> {
    try {
      std::rethrow_exception(error);
    } catch (const HttpFailure& e) {
      std::string text = "HttpFailure(" + e.kind;
      if (e.status) text += ", HTTP " + std::to_string(*e.status);
      return text + ")";
    } catch (...) {
      return std::nullopt;
    }
  });

  const std::pair<std::exception_ptr, std::string> cases[] = {
      {std::make_exception_ptr(HttpFailure("badResponse", 503)), "HttpFailure(badResponse, HTTP 503)"},
      {std::make_exception_ptr(HttpFailure("connectionTimeout", std::nullopt)), "HttpFailure(connectionTimeout)"},
      {std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
      {std::make_exception_ptr(records::DecodeError("type 'int' is not a subtype of type 'List'", "networkProps.bypassDomain")),
       "networkProps.bypassDomain: type 'int' is not a subtype of type 'List'"},
      {std::make_exception_ptr(records::DecodeError("missing")), "missing"},
      {std::make_exception_ptr(
           Error{.code = prefs::PrefsError::writeFailed, .message = "no space", .context = "/p.json"}),
       "prefs.write_failed: no space (/p.json)"},
      {std::make_exception_ptr(42), "unknown error"},
      {nullptr, "unknown error"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(describeError(error), expected);

  setHttpErrorDescriber(previous);
  EXPECT_EQ(describeError(std::make_exception_ptr(HttpFailure("badResponse", 503))), "http");
}

}  // namespace
}  // namespace korvel::common
