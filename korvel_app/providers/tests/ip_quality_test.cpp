#include "korvel_app/providers/ip_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/database/database.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;
using models::IpQuality;
using models::IpQualitySource;
using models::IpQualitySourceStatus;

constexpr Duration kMaxAge = std::chrono::hours(72);
constexpr Duration kCooldown = std::chrono::minutes(5);
const DateTime kStart = DateTime::fromSecondsSinceEpoch(1'700'000'000);

IpQuality quality(std::string ip, IpQualitySource source) {
  return IpQuality{.ip = std::move(ip), .source = source, .type = models::IpType::hosting};
}

std::vector<std::string> linesWith(const common::testing::LogCapture& log, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& line : log.lines())
    if (line.text.find(text) != std::string::npos && line.level == common::LogLevel::warning)
      found.push_back(line.text);
  return found;
}

// The provider over a real database file, a clock the test moves (the database's wall
// clock follows it) and a network lookup that answers from `source`, or fails with `failure`.
class IpQualityProviderTest : public ::testing::Test {
 protected:
  ~IpQualityProviderTest() override {
    _subscriptions.clear();
    _container.reset();
    runUntilComplete(_db.close());
  }

  DateTime now() const {
    return kStart.add(std::chrono::duration_cast<Duration>(_clock.now() - _clockStart));
  }
  void advance(Duration by) {
    _clock.advance(by);
    async::drainMicrotasks();
  }

  void storeRow(const std::string& ip, DateTime checkedAt) {
    runUntilComplete(_db.insert(_db.ipQualities(), database::IpQualitiesCompanion::insert(
                                                       ip, quality(ip, IpQualitySource::ipQuery), checkedAt)));
  }
  std::optional<database::IpQualityRecord> storedRow(const std::string& ip) {
    return runUntilComplete(_db.ipQualitiesDao().freshRecord(ip, kMaxAge));
  }

  // Watches the address (the watch lasts until forget()) and waits for its value.
  IpQuality watch(const std::string& ip) {
    listenTo(ip);
    return current(ip);
  }
  void listenTo(const std::string& ip) {
    _subscriptions.push_back(_container->listen(ipQualityProvider(ip), [](const auto&) {}));
  }
  void forget() {
    _subscriptions.clear();
    async::drainMicrotasks();
  }
  bool held(const std::string& ip) const { return _container->exists(ipQualityProvider(ip)); }
  IpQuality current(const std::string& ip) {
    return runUntilComplete(_container->read(ipQualityProvider(ip).future()));
  }

  korvel::testing::TempDir _dir;
  korvel::testing::ManualClock _clock;
  const async::Clock::TimePoint _clockStart = _clock.now();
  database::Database _db{database::databaseExecutor([file = _dir.filePath("database.sqlite").toStdString()] {
                           return file;
                         }),
                         [this] { return now(); }};
  IpQualitySource source = IpQualitySource::ipApiIs;
  std::exception_ptr failure;
  std::vector<std::string> lookedUp;
  // The tokens the lookups were given, and, while set, a lookup that never answers.
  std::vector<http::CancelToken> tokens;
  bool answerNever = false;

 private:
  QCoro::Task<IpQuality> lookUp(std::string ip, http::CancelToken cancel) {
    lookedUp.push_back(ip);
    tokens.push_back(cancel);
    if (answerNever) {
      // Ends only when cancelled, as a request would.
      async::Completer<void> ended;
      const Subscription stop = cancel.onCancel(
          [ended]() mutable { ended.completeError(std::make_exception_ptr(std::runtime_error("cancelled"))); });
      auto wait = ended.future();
      co_await std::move(wait);
    }
    if (failure) std::rethrow_exception(failure);
    co_return quality(std::move(ip), source);
  }

  std::unique_ptr<container::ProviderContainer> _container = std::make_unique<container::ProviderContainer>(
      std::vector<container::Override>{
          ipQualityDatabaseProvider.overrideWithBuild([this](container::Ref) { return &_db; }),
          ipQualityLookupProvider.overrideWithBuild([this](container::Ref) -> IpQualityLookup {
            return [this](std::string ip, http::CancelToken cancel) { return lookUp(std::move(ip), std::move(cancel)); };
          })},
      nullptr, &_clock);
  std::vector<Subscription> _subscriptions;
};

TEST_F(IpQualityProviderTest, ServesOnlyAStoredResultYoungerThanTheMaximumAge) {
  struct Case {
    std::string ip;
    std::optional<Duration> age;  // none: nothing stored
    bool fromCache;
  };
  const Case cases[] = {
      {"1.0.0.1", 24h, true},
      {"1.0.0.2", std::chrono::hours(72) - 1s, true},
      {"1.0.0.3", std::chrono::hours(72) + 1s, false},
      {"1.0.0.4", -1h, false},  // stamped in the future
      {"1.0.0.5", std::nullopt, false},
  };
  for (const auto& c : cases) {
    if (c.age) storeRow(c.ip, now().add(-*c.age));
    const IpQuality got = watch(c.ip);
    EXPECT_EQ(got.source, c.fromCache ? IpQualitySource::ipQuery : IpQualitySource::ipApiIs) << c.ip;
    const bool asked = std::find(lookedUp.begin(), lookedUp.end(), c.ip) != lookedUp.end();
    EXPECT_EQ(asked, !c.fromCache) << c.ip;
    const auto row = storedRow(c.ip);
    ASSERT_TRUE(row) << c.ip;
    EXPECT_EQ(row->quality, got) << c.ip;
    if (!c.fromCache) {
      EXPECT_EQ(row->checkedAt.secondsSinceEpoch(), now().secondsSinceEpoch()) << c.ip;
    }
  }
}

TEST_F(IpQualityProviderTest, AHeldResultIsLookedUpAgainWhenItExpires) {
  storeRow("2.2.2.2", now().add(-24h));
  EXPECT_EQ(watch("2.2.2.2").source, IpQualitySource::ipQuery);
  forget();
  EXPECT_TRUE(held("2.2.2.2"));  // kept until it expires, even unwatched

  advance(std::chrono::hours(48) - 1s);
  EXPECT_TRUE(held("2.2.2.2"));
  EXPECT_TRUE(lookedUp.empty());
  advance(1s);
  EXPECT_FALSE(held("2.2.2.2"));  // nobody watches: let go, not looked up for nobody
  EXPECT_TRUE(lookedUp.empty());

  // A watched result is rebuilt at its expiry: the row at the very end of its window does
  // not count, so the network is asked.
  storeRow("3.3.3.3", now().add(-24h));
  EXPECT_EQ(watch("3.3.3.3").source, IpQualitySource::ipQuery);
  advance(std::chrono::hours(48));
  EXPECT_EQ(current("3.3.3.3").source, IpQualitySource::ipApiIs);
  EXPECT_EQ(lookedUp, std::vector<std::string>{"3.3.3.3"});
  EXPECT_EQ(storedRow("3.3.3.3")->checkedAt.secondsSinceEpoch(), now().secondsSinceEpoch());
}

TEST_F(IpQualityProviderTest, AFailedLookupIsLoggedAndHeldForTheCooldown) {
  common::testing::LogCapture log;
  failure = std::make_exception_ptr(IpQualityLookupException(
      {{IpQualitySource::ipApiCom, IpQualitySourceStatus::rateLimited}, {IpQualitySource::proxyCheck, IpQualitySourceStatus::timeout}}));

  EXPECT_THROW(watch("9.9.9.9"), IpQualityLookupException);
  EXPECT_EQ(linesWith(log, "ip quality lookup failed for "),
            std::vector<std::string>{"[APP] ip quality lookup failed for 9.9.9.9: ip-api.com rateLimited, proxycheck.io timeout"});
  forget();

  // Within the cooldown the failure stands and nobody asks again.
  advance(kCooldown - 1s);
  EXPECT_TRUE(held("9.9.9.9"));
  EXPECT_THROW(watch("9.9.9.9"), IpQualityLookupException);
  forget();
  EXPECT_EQ(lookedUp.size(), 1u);

  advance(1s);
  EXPECT_FALSE(held("9.9.9.9"));
  failure = nullptr;
  EXPECT_EQ(watch("9.9.9.9").source, IpQualitySource::ipApiIs);
  EXPECT_EQ(lookedUp.size(), 2u);
  EXPECT_EQ(linesWith(log, "ip quality lookup failed for ").size(), 1u);
}

TEST_F(IpQualityProviderTest, ReleasingTheProviderCancelsItsLookup) {
  answerNever = true;
  listenTo("5.5.5.5");
  // The cache is read first, on the database's thread.
  ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return !tokens.empty(); }, korvel::testing::kSafetyTimeout));
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_FALSE(tokens[0].isCancelled());
  forget();
  EXPECT_FALSE(held("5.5.5.5"));
  EXPECT_TRUE(tokens[0].isCancelled());
}

TEST_F(IpQualityProviderTest, AnyOtherLookupErrorPassesUnloggedAndUnheld) {
  common::testing::LogCapture log;
  failure = std::make_exception_ptr(std::runtime_error("socket closed"));
  EXPECT_THROW(watch("8.8.4.4"), std::runtime_error);
  forget();
  EXPECT_FALSE(held("8.8.4.4"));
  EXPECT_TRUE(linesWith(log, "ip quality").empty());
}

TEST_F(IpQualityProviderTest, CacheFailuresAreLoggedAndTheLookupStillAnswers) {
  common::testing::LogCapture log;
  runUntilComplete(_db.customStatement("DROP TABLE ip_qualities"));
  EXPECT_EQ(watch("4.4.4.4").source, IpQualitySource::ipApiIs);
  EXPECT_EQ(linesWith(log, "ip quality read failed: ").size(), 1u);
  EXPECT_EQ(linesWith(log, "ip quality write failed: ").size(), 1u);
  EXPECT_TRUE(held("4.4.4.4"));
}

}  // namespace
}  // namespace korvel::providers
