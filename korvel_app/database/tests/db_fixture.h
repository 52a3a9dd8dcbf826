#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/database/database.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::database::testing {

using korvel::testing::runUntilComplete;

// The rows of a query on a connection of its own to `file` (cells as text, "NULL" for NULL).
std::vector<std::vector<std::string>> queryFile(const std::string& file, const std::string& sql,
                                                const std::vector<std::string>& args = {});

// A database on a fresh temporary file, with a clock the test sets.
class DbTest : public ::testing::Test {
 public:
  // Marks fixtures built on a database.
  using DatabaseFixture = DbTest;

 protected:
  DbTest();
  ~DbTest() override;

  Database& db();
  std::string path() const;
  void setNow(DateTime now) { *_now = now; }

  template <class T>
  T await(QCoro::Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  // Runs SQL on a connection of the test's own, outside the database under test (bound
  // arguments given as texts; "NULL" cells read back as that text).
  std::vector<std::vector<std::string>> raw(const std::string& sql) const;
  std::string rawOne(const std::string& sql) const;
  void rawExec(const std::string& sql) const;

  // Waits until every statement sent so far, and the reads of watchers it triggered, ran.
  void settle();

  // Small rows for the tests.
  models::Profile profile(std::int64_t id, models::ProfileType type = models::ProfileType::custom) const;
  QCoro::Task<void> insertProfile(std::int64_t id, models::ProfileType type = models::ProfileType::custom);
  QCoro::Task<void> insertRule(std::int64_t id, std::optional<std::int64_t> profileId,
                               models::RuleAction action = models::RuleAction::DOMAIN, std::string content = "a.com",
                               std::optional<std::string> target = std::string("DIRECT"));

 private:
  korvel::testing::TempDir _dir;
  std::shared_ptr<DateTime> _now = std::make_shared<DateTime>(DateTime::fromSecondsSinceEpoch(1'700'000'000));
  std::unique_ptr<Database> _db;
};

// Collects what a stream delivers.
template <class T>
class Recorder {
 public:
  explicit Recorder(const async::Stream<T>& stream) {
    _subscription = stream.listen({[this](T value) { values.push_back(std::move(value)); },
                                   [this](std::exception_ptr) { ++errors; }, [this] { done = true; }});
  }
  void cancel() { _subscription.cancel(); }
  // Waits for at least `count` values.
  bool waitFor(std::size_t count) {
    return korvel::testing::processEventsUntil([&] { return values.size() >= count; }, korvel::testing::kSafetyTimeout);
  }

  std::vector<T> values;
  int errors = 0;
  bool done = false;

 private:
  Subscription _subscription;
};

// Lines of the log sink that contain `text`.
std::vector<std::string> linesWith(const common::testing::LogCapture& log, const std::string& text);

}  // namespace korvel::database::testing
